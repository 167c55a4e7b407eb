/*
 * Sends the invoice commands through a router as JSON, so argument parsing, error statuses and
 * reply shapes are tested together with the service behind them. The fixture registers the
 * commands on its own router over the service and database it inherits. One test saves an invoice
 * and reads it back through the other commands; the second sends bad input and then counts rows to
 * prove that nothing was stored. Both start from the same valid cart line and save request, so a
 * refused case differs from an accepted one only in the field it names.
 */
#include "core/sales/invoice_commands.h"

#include <gtest/gtest.h>

#include "support/command_failure.h"

#include "ipc/router.h"
#include "sales_fixture.h"

namespace tradevane::sales {
namespace {

using ipc::CommandError;
using ipc::Json;

class InvoiceCommandsTest : public SalesTest {
 protected:
  // The base class is built first and router_ before this body runs, so both the service and the
  // router exist when the commands are registered.
  InvoiceCommandsTest() { registerInvoiceCommands(router_, service_); }

  Json call(const std::string& name, const Json& args) { return router_.call(name, args); }

  std::pair<int, std::string> failure(const std::string& name, const Json& args) {
    return test::failureOf(router_, name, args);
  }

  // A complete request for a new invoice without a customer. The payment is text while the
  // discount and tax are numbers, so the successful save also shows that both forms are accepted.
  Json saveArgs(Json cart) {
    return Json{{"cart", std::move(cart)}, {"customerId", nullptr}, {"branchId", kMain},
                {"editingInvoiceId", nullptr}, {"returnStage", "normal"}, {"label", "PAID"},
                {"payment", "0"}, {"discount", 0}, {"discountType", "%"}, {"finalTax", 0},
                {"billDate", "2026-03-01"}, {"isDelivery", false}, {"deliveryDate", ""}};
  }
  // Sells by SKU, with no product id. The quantity is Json rather than a number, so a caller can
  // pass any form the wire allows.
  Json teaLine(Json qty = 1) {
    return Json{{"productId", nullptr}, {"skuId", tea_}, {"name", "Tea"}, {"qty", qty}, {"price", "12.50"},
                {"tax", 0}, {"discount", 0}, {"isReturn", false}, {"isReplace", false}};
  }

  ipc::Router router_;
};

TEST_F(InvoiceCommandsTest, SaveOpenAndListOverTheWire) {
  const Json saved = call("invoice.save", saveArgs(Json::array({teaLine(2)})));
  EXPECT_EQ(saved["invoiceNumber"], "MB00001");
  EXPECT_EQ(saved["figures"]["netTotal"], 25.0);
  // Two are sold and 8 remain, so the fixture starts with 10 on hand. The SKU id is spliced in
  // because the fixture supplies it.
  EXPECT_EQ(saved["onHand"], Json::parse(R"([{"skuId":)" + std::to_string(tea_) + R"(,"branchId":1,"onHand":8.0}])"));

  const Json opened = call("invoice.open", {{"key", saved["id"]}});
  EXPECT_EQ(opened["invoiceNumber"], "MB00001");
  EXPECT_EQ(opened["customer"], Json::parse(R"({"id":null,"name":"Walking Customer","phone":"","address":""})"));
  // The stock left after the sale: the 2 already on this invoice are not added back.
  EXPECT_EQ(opened["lines"][0]["maxStock"], 8.0);
  // The key may be an id or an invoice number, and a number nobody has gives null instead of an
  // error.
  EXPECT_TRUE(call("invoice.open", {{"key", "MB404"}}).is_null());
  // MB00002 is not saved yet; stepping back from it must still land on MB00001.
  EXPECT_EQ(call("invoice.navigate", {{"number", "MB00002"}, {"direction", "prev"}})["id"], saved["id"]);
  EXPECT_EQ(call("invoice.previewNumber", {{"branchId", kMain}})["number"], "MB00002");

  const Json list = call("invoice.list", {{"branchId", kMain}, {"pageSize", 10}});
  EXPECT_EQ(list["total"], 1);
  EXPECT_EQ(list["rows"][0]["invoice_no"], "MB00001");
  EXPECT_EQ(list["rows"][0]["profit"], 13.0);  // 2 x (12.50 - 6)
}

// The caller's mistakes: each a 400 with its text, and nothing written.
TEST_F(InvoiceCommandsTest, BadInputIsRefusedWithNothingWritten) {
  // Gives the "no sku" case a product that exists but has nothing to sell by.
  db().execute("INSERT INTO products (id, name) VALUES (900, 'Loose item')");
  // Lays the changes over a valid request key by key. It can replace or add a key but not remove
  // one, which is why the "no cart" case writes its arguments out by hand.
  auto with = [&](Json cart, const Json& changes = Json::object()) {
    Json args = saveArgs(std::move(cart));
    for (auto it = changes.begin(); it != changes.end(); ++it) args[it.key()] = it.value();
    return args;
  };
  auto lineWith = [&](const Json& changes) {
    Json l = teaLine();
    for (auto it = changes.begin(); it != changes.end(); ++it) l[it.key()] = it.value();
    return Json::array({l});
  };
  struct Case {
    const char* name;
    Json args;
    std::string text;  // "" when only the status matters
  };
  const Case cases[] = {
      {"empty cart", with(Json::array()), "The cart is empty."},
      {"no cart", Json{{"branchId", kMain}}, "missing argument: cart"},
      {"unknown label", with(lineWith({}), {{"label", "DONE"}}), "Unknown status DONE."},
      {"zero quantity", with(lineWith({{"qty", 0}})), "Quantity must be a number other than 0."},
      {"negative sale", with(lineWith({{"qty", -1}})), "Only a return line can have a negative quantity."},
      {"huge quantity", with(lineWith({{"qty", 2e9}})), "Quantity must be at most 1000000000."},
      {"negative price", with(lineWith({{"price", -1}})), "Price must be between 0 and 1000000000000."},
      {"text price", with(lineWith({{"price", "12abc"}})), ""},
      {"tax over 100", with(lineWith({{"tax", 101}})), "Tax must be between 0 and 100."},
      {"discount under 0", with(lineWith({{"discount", -5}})), "Discount must be between 0 and 100."},
      {"sku id not an id", with(lineWith({{"skuId", "1; DROP TABLE invoices"}})), ""},
      {"unknown sku", with(lineWith({{"skuId", 9999}})), "Unknown SKU id 9999."},
      {"no sku", with(lineWith({{"skuId", nullptr}, {"productId", 900}})),
       "This product has no SKU to sell; add one in the catalogue first."},
      {"unknown branch", with(lineWith({}), {{"branchId", 77}}), "Unknown branch id 77."},
      {"unknown customer", with(lineWith({}), {{"customerId", 77}}), "Unknown customer id 77."},
      {"unknown invoice", with(lineWith({}), {{"editingInvoiceId", 77}}), "Unknown invoice id 77."},
      {"bad stage", with(lineWith({}), {{"returnStage", "refund"}}), "returnStage must be normal, return or replace."},
      {"bad discount type", with(lineWith({}), {{"discountType", "$"}}), "discountType must be \"%\" or \"Rs\"."},
      {"discount over 100 %", with(lineWith({}), {{"discount", 120}}), "Discount must be between 0 and 100."},
      {"negative payment", with(lineWith({}), {{"payment", -1}}), "Payment must be between 0 and 1000000000000."},
      {"unreal bill date", with(lineWith({}), {{"billDate", "2026-02-30"}}), "The bill date must be a date (YYYY-MM-DD)."},
      {"bad delivery date", with(lineWith({}), {{"isDelivery", true}, {"deliveryDate", "tomorrow"}}),
       "The delivery date must be a date (YYYY-MM-DD)."},
  };
  // The ledger is compared with its state before the refusals, not with zero, so rows that are
  // already there do not matter.
  const std::int64_t rowsBefore = ledgerRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [status, text] = failure("invoice.save", c.args);
    EXPECT_EQ(status, 400) << text;
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoice_items"), 0);
  EXPECT_EQ(ledgerRows(), rowsBefore);

  const std::pair<const char*, Json> others[] = {
      {"invoice.list", {{"pageSize", 0}}},
      {"invoice.list", {{"page", -1}}},
      {"invoice.customers", {{"limit", 50}}},
      {"invoice.addCustomer", {{"name", ""}, {"phone", "1"}, {"address", ""}}},
      {"invoice.savePackage", {{"cart", Json::array()}}},
      {"invoice.packageItems", {{"packageId", 5}, {"branchId", kMain}}},
      {"invoice.previewNumber", {{"branchId", 0}}},
      {"invoice.navigate", {{"number", "MB00001"}, {"direction", "up"}}},
  };
  for (const auto& [name, args] : others) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure(name, args).first, 400);
  }
  // Customers are kept in users, so an accepted addCustomer would show here as a third row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM packages"), 0);
}

}  // namespace
}  // namespace tradevane::sales
