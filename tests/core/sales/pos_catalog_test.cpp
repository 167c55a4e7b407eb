#include "core/sales/pos_catalog.h"

#include <gtest/gtest.h>

#include "core/sales/pos_commands.h"
#include "ipc/router.h"
#include "sales_fixture.h"
#include "support/command_failure.h"

namespace tradevane::sales {
namespace {

using ipc::Json;

// The fixture's Tea (TEA-1) and Sugar (SUG-1) hold 10 each at the main branch.
class PosCatalogTest : public SalesTest {
 protected:
  PosCatalogTest() { registerPosCommands(router_, service_); }

  Json search(const std::string& tab, const std::string& text, Json branch = kMain, int limit = 30) {
    return router_.call("pos.search", {{"tab", tab}, {"text", text}, {"branchId", branch}, {"limit", limit}});
  }
  static std::vector<std::string> skus(const Json& result) {
    std::vector<std::string> out;
    for (const Json& e : result["entries"]) out.push_back(e["sku"].get<std::string>());
    return out;
  }
  Id addTyped(const std::string& name, const std::string& type, const std::vector<std::string>& codes) {
    const Id id = addProduct(name, codes);
    db().execute("UPDATE products SET type = ?1 WHERE id = ?2", {type, id});
    return id;
  }

  ipc::Router router_;
};

TEST_F(PosCatalogTest, SearchOffersMatchingSkusNewestProductFirstWithTheirStock) {
  const Id pot = addProduct("Teapot", {"TP-1", "TP-2"});
  receive(skuId("TP-2"), 3, kNorth);
  db().execute("INSERT INTO units (id, name) VALUES (9, 'Box')");
  db().execute("UPDATE products SET unit_id = 9 WHERE id = ?1", {pot});

  const Json found = search("product", "  TEA ");
  EXPECT_EQ(skus(found), (std::vector<std::string>{"TP-1", "TP-2", "TEA-1"}));
  EXPECT_FALSE(found["more"]);
  EXPECT_TRUE(found["exact"].is_null());

  const Json& tea = found["entries"][2];
  EXPECT_EQ(tea["id"], tea_);
  EXPECT_EQ(tea["product_id"], teaProduct_);
  EXPECT_EQ(tea["displayName"], "Tea");
  EXPECT_EQ(tea["stock_qty"], 10.0);
  EXPECT_EQ(tea["sale_price"], 10.0);
  EXPECT_EQ(tea["purchase_price"], 6.0);
  EXPECT_EQ(tea["cleanSku"], "tea-1");
  EXPECT_EQ(tea["parentProduct"]["type"], "stockable");
  EXPECT_EQ(found["entries"][0]["unit_name"], "Box");

  // Stock is the asked branch's: none at main for the pot, 3 of TP-2 at North.
  EXPECT_EQ(found["entries"][1]["stock_qty"], 0.0);
  EXPECT_EQ(search("product", "tp-2", kNorth)["entries"][0]["stock_qty"], 3.0);
  EXPECT_EQ(search("product", "tp-2", nullptr)["entries"][0]["stock_qty"], 0.0);

  // A blank text lists nothing; a limit cuts the list and says there is more.
  EXPECT_TRUE(search("product", "   ")["entries"].empty());
  const Json cut = search("product", "t", kMain, 2);
  EXPECT_EQ(skus(cut), (std::vector<std::string>{"TP-1", "TP-2"}));
  EXPECT_TRUE(cut["more"]);
}

TEST_F(PosCatalogTest, VariantLabelsNameTheEntryAndAreSearched) {
  db().execute("INSERT INTO product_attributes (id, name, code) VALUES (1, 'Colour', 'C'), (2, 'Size', 'S')");
  db().execute("INSERT INTO attribute_options (id, attribute_id, value, code) VALUES (11, 2, 'Large', 'L'),"
               " (12, 1, 'Red', 'R')");
  db().execute("INSERT INTO sku_variant_map (sku_id, option_id) VALUES (?1, 11), (?1, 12)", {tea_});

  const Json found = search("product", "red");
  ASSERT_EQ(found["entries"].size(), 1u);
  EXPECT_EQ(found["entries"][0]["displayName"], "Tea (Red / Large)");
  EXPECT_EQ(found["entries"][0]["variant_label"], "Red / Large");
}

// A scanner types the code and nothing else; the code is complete only when
// no other code goes on from it.
TEST_F(PosCatalogTest, ScannedCodesWaitWhileAnotherCodeStartsWithThem) {
  addProduct("Cable", {"123", "12345"});
  struct Case {
    std::string text;
    std::string exact;  // "" for none
    bool prefix;
  };
  for (const Case& c : std::vector<Case>{{"123", "123", true},
                                         {"12345", "12345", false},
                                         {"1234", "", false},
                                         {" Tea-1 ", "TEA-1", false},
                                         {"tea-", "", false}}) {
    SCOPED_TRACE(c.text);
    const Json found = search("product", c.text);
    if (c.exact.empty()) {
      EXPECT_TRUE(found["exact"].is_null());
    } else {
      EXPECT_EQ(found["exact"]["sku"], c.exact);
      EXPECT_EQ(found["exactIsPrefix"], c.prefix);
    }
  }
  EXPECT_EQ(search("product", "tea-1")["exact"]["stock_qty"], 10.0);
}

TEST_F(PosCatalogTest, ServicesDigitalDeletedAndSkulessProductsAreKeptApart) {
  addTyped("Repair", "service", {"SRV-1"});
  addTyped("E-book", "digital", {"DIG-1"});
  const Id gone = addProduct("Old Tea", {"OLD-1"});
  db().execute("UPDATE products SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?1", {gone});
  addProduct("Bare Tea", {});

  EXPECT_EQ(skus(search("product", "tea")), (std::vector<std::string>{"TEA-1"}));
  EXPECT_TRUE(search("product", "srv")["entries"].empty());
  const Json service = search("service", "repair");
  ASSERT_EQ(skus(service), (std::vector<std::string>{"SRV-1"}));
  EXPECT_EQ(service["entries"][0]["parentProduct"]["type"], "service");
  EXPECT_EQ(service["entries"][0]["stock_qty"], 0.0);
  EXPECT_TRUE(search("product", "dig-1")["exact"].is_null());
  EXPECT_TRUE(search("service", "dig-1")["exact"].is_null());
  // A service's code scanned on the product tab is named, not lost; on its
  // own tab, or for a partial or digital code, there is nothing to name.
  EXPECT_EQ(search("product", " srv-1 ")["serviceCode"], "SRV-1");
  EXPECT_TRUE(search("product", "srv")["serviceCode"].is_null());
  EXPECT_TRUE(search("product", "dig-1")["serviceCode"].is_null());
  EXPECT_TRUE(search("service", "srv-1")["serviceCode"].is_null());
  EXPECT_TRUE(search("product", "tea-1")["serviceCode"].is_null());

  const Json counts = router_.call("pos.counts", Json::object());
  EXPECT_EQ(counts, Json::parse(R"({"product":2,"service":1,"package":0})"));
}

// The index follows the catalogue's writes, from any caller, and only them:
// a sale or a stock movement does not make the next scan touch it, and a
// product write re-reads that product without a rebuild.
TEST_F(PosCatalogTest, TheIndexFollowsTheCatalogueWithoutRebuilding) {
  PosCatalog catalog;
  PosSearch request;
  request.text = "tea";
  request.branchId = kMain;
  EXPECT_EQ(catalog.search(db_, request).entries.size(), 1u);
  EXPECT_EQ(catalog.builds(), 1);

  receive(tea_, 5);
  const auto afterReceipt = catalog.search(db_, request);
  EXPECT_EQ(afterReceipt.entries.at(0).stock_qty, 15.0);
  EXPECT_EQ(catalog.patches(), 0);

  db().execute("UPDATE products SET name = 'Green Tea' WHERE id = ?1", {teaProduct_});
  EXPECT_EQ(catalog.search(db_, request).entries.at(0).displayName, "Green Tea");
  db().execute("UPDATE product_skus SET sku = 'GT-1' WHERE id = ?1", {tea_});
  request.text = "gt-1";
  EXPECT_TRUE(catalog.search(db_, request).exact.has_value());
  EXPECT_EQ(catalog.builds(), 1);
  EXPECT_EQ(catalog.patches(), 2);

  // A renamed value may name any number of SKUs: that rebuilds.
  db().execute("INSERT INTO units (name) VALUES ('Box')");
  EXPECT_TRUE(catalog.search(db_, request).exact.has_value());
  EXPECT_EQ(catalog.builds(), 2);

  // A write that is rolled back leaves nothing to take in.
  {
    db::Transaction tx(db());
    db().execute("UPDATE products SET name = 'Never' WHERE id = ?1", {teaProduct_});
  }
  request.text = "never";
  EXPECT_TRUE(catalog.search(db_, request).entries.empty());
  EXPECT_EQ(catalog.patches(), 2);

  // A new connection carries no watch of its own yet: it is set up again.
  ASSERT_TRUE(service_.close(std::string(db::kPosDb)));
  auto reopened = service_.get(db::kPosDb);
  request.text = "gt-1";
  EXPECT_TRUE(catalog.search(reopened, request).exact.has_value());
  reopened->execute("UPDATE product_skus SET sku = 'GT-2' WHERE id = ?1", {tea_});
  EXPECT_FALSE(catalog.search(reopened, request).exact.has_value());
}

// What a catalogue save does to the panel, taken in product by product: the
// edited product is found by its new name, code and price, a deleted one is
// gone, an unrelated one keeps its entry and its place, and the order stays
// the panel's (newest product first) across built and re-read entries.
TEST_F(PosCatalogTest, EditedDeletedAndUntouchedProductsAfterAPatch) {
  const Id mug = addProduct("Mug", {"MUG-1", "MUG-2"});
  const Id lamp = addProduct("Lamp", {"LMP-1"});
  const Id kettle = addProduct("Kettle", {"KET-1"});
  PosCatalog catalog;
  PosSearch request;
  request.branchId = kMain;
  const auto names = [&](const std::string& text, PosTab tab = PosTab::Product) {
    request.text = text;
    request.tab = tab;
    std::vector<std::string> out;
    for (const auto& e : catalog.search(db_, request).entries) out.push_back(e.sku + " " + e.displayName);
    return out;
  };
  const auto exactCode = [&](const std::string& code) -> std::optional<std::string> {
    request.text = code;
    request.tab = PosTab::Product;
    auto exact = catalog.search(db_, request).exact;
    if (!exact) return std::nullopt;
    return exact->sku + " " + std::to_string(exact->sale_price);
  };
  ASSERT_EQ(names("-1").size(), 5u);  // warm: built once
  const auto builds = catalog.builds();

  // Edit the mug (the oldest of the three): rename, new price, one SKU gone,
  // one added. Delete the lamp. Leave the kettle alone.
  db().execute("UPDATE products SET name = 'Travel Mug' WHERE id = ?1", {mug});
  db().execute("UPDATE product_skus SET sale_price = 7.5 WHERE sku = 'MUG-1'");
  db().execute("DELETE FROM product_skus WHERE sku = 'MUG-2'");
  db().execute("INSERT INTO product_skus (product_id, sku, sale_price) VALUES (?1, 'MUG-3', 9)", {mug});
  db().execute("UPDATE products SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?1", {lamp});

  EXPECT_EQ(names("mug"), (std::vector<std::string>{"MUG-1 Travel Mug", "MUG-3 Travel Mug"}));
  EXPECT_EQ(exactCode("mug-1"), "MUG-1 7.500000");
  EXPECT_FALSE(exactCode("mug-2").has_value());
  EXPECT_TRUE(names("lamp").empty());
  EXPECT_FALSE(exactCode("lmp-1").has_value());
  EXPECT_EQ(names("ket"), (std::vector<std::string>{"KET-1 Kettle"}));
  // Newest first across both parts: kettle, (lamp gone), mug, sugar, tea.
  EXPECT_EQ(names("-"), (std::vector<std::string>{"KET-1 Kettle", "MUG-1 Travel Mug", "MUG-3 Travel Mug",
                                                  "SUG-1 Sugar", "TEA-1 Tea"}));
  // A re-read code that goes on from a built one makes the scan wait.
  db().execute("UPDATE product_skus SET sku = 'KET-10' WHERE sku = 'MUG-3'");
  request.text = "ket-1";
  const auto twice = catalog.search(db_, request);
  ASSERT_TRUE(twice.exact.has_value());
  EXPECT_EQ(twice.exact->displayName, "Kettle");
  EXPECT_TRUE(twice.exactIsPrefix);

  // A product turned into a service moves to the services tab.
  db().execute("UPDATE products SET type = 'service' WHERE id = ?1", {kettle});
  EXPECT_EQ(names("ket", PosTab::Service), (std::vector<std::string>{"KET-1 Kettle"}));
  EXPECT_EQ(names("kettle"), std::vector<std::string>{});
  EXPECT_EQ(router_.call("pos.counts", Json::object())["product"], 4);  // tea, sugar and the mug's two SKUs

  EXPECT_EQ(catalog.builds(), builds);
  EXPECT_GE(catalog.patches(), 1);
}

// A page of matches spans built and re-read entries: the limit and "more"
// count both.
TEST_F(PosCatalogTest, ThePageLimitCountsBothParts) {
  for (int i = 0; i < 4; ++i) addProduct("Pen " + std::to_string(i), {"PEN-" + std::to_string(i)});
  PosCatalog catalog;
  PosSearch request;
  request.text = "pen";
  request.limit = 3;
  ASSERT_TRUE(catalog.search(db_, request).more);
  db().execute("UPDATE products SET name = 'Pen 1 blue' WHERE name = 'Pen 1'");
  const auto page = catalog.search(db_, request);
  ASSERT_EQ(page.entries.size(), 3u);
  EXPECT_TRUE(page.more);
  EXPECT_EQ(page.entries[0].sku, "PEN-3");
  EXPECT_EQ(page.entries[1].sku, "PEN-2");
  EXPECT_EQ(page.entries[2].displayName, "Pen 1 blue");
}

TEST_F(PosCatalogTest, PackagesAreSearchedByNameAndCustomerAndScannedByTheirCode) {
  db().execute("INSERT INTO users (id, name) VALUES (60, 'Ayesha Khan')");
  std::vector<Id> ids;
  for (int i = 1; i <= 10; ++i) {
    PackageRequest request;
    request.name = i == 1 ? "Room 4 order" : "Deal " + std::to_string(i);
    request.cart = {line(tea_, 2, 12.5)};
    if (i == 1) request.customerId = 60;
    ids.push_back(invoices().savePackage(request).id);
  }
  const Json byCustomer = search("package", "AYESHA");
  ASSERT_EQ(byCustomer["entries"].size(), 1u);
  const Json& room = byCustomer["entries"][0];
  EXPECT_EQ(room["id"], ids[0]);
  EXPECT_EQ(room["displayName"], "Room 4 order");
  EXPECT_EQ(room["sale_price"], 25.0);
  EXPECT_TRUE(room["isPackage"]);
  EXPECT_TRUE(room["parentProduct"].is_null());
  EXPECT_EQ(room["sku"].get<std::string>().size(), 8u);

  const Json deals = search("package", "deal", kMain, 3);
  EXPECT_EQ(deals["entries"][0]["id"], ids[9]);  // newest first
  EXPECT_TRUE(deals["more"]);

  // "pkg-1" is complete only when no other package id starts with 1 (10 does).
  const std::string first = "pkg-" + std::to_string(ids[0]);
  const Json scanned = search("package", first);
  EXPECT_EQ(scanned["exact"]["id"], ids[0]);
  EXPECT_EQ(scanned["exactIsPrefix"], std::to_string(ids[9]).rfind(std::to_string(ids[0]), 0) == 0);
  EXPECT_FALSE(search("package", "pkg-" + std::to_string(ids[9]))["exactIsPrefix"]);
  for (const char* text : {"pkg-", "pkg-0", "pkg-x1", "pkg-999999"}) {
    EXPECT_TRUE(search("package", text)["exact"].is_null()) << text;
  }
  EXPECT_EQ(router_.call("pos.counts", Json::object())["package"], 10);
}

TEST_F(PosCatalogTest, BadArgumentsAreRefused) {
  struct Case {
    Json args;
    std::string text;
  };
  const std::string longText(4001, 'a');
  for (const Case& c : std::vector<Case>{
           {{{"tab", "digital"}, {"text", "tea"}}, "tab must be \"product\", \"service\" or \"package\"."},
           {{{"text", "tea"}}, "missing argument: tab"},
           {{{"tab", "product"}, {"text", "tea"}, {"limit", 0}}, "limit must be between 1 and 50."},
           {{{"tab", "product"}, {"text", "tea"}, {"limit", 51}}, "limit must be between 1 and 50."},
           {{{"tab", "product"}, {"text", longText}}, ""},
           {{{"tab", "product"}, {"text", "tea"}, {"branchId", -1}}, ""},
       }) {
    const auto [status, message] = test::failureOf(router_, "pos.search", c.args);
    EXPECT_EQ(status, 400) << c.args.dump().substr(0, 80);
    if (!c.text.empty()) {
      EXPECT_EQ(message, c.text);
    }
  }
}

}  // namespace
}  // namespace tradevane::sales
