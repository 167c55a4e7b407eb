#include "core/inventory/catalog_commands.h"
#include "core/inventory/stock_commands.h"

#include <gtest/gtest.h>

#include "support/command_failure.h"

#include "core/core_commands.h"
#include "ipc/router.h"
#include "inventory_fixture.h"

namespace tradevane::inventory {
namespace {

using ipc::CommandError;
using ipc::Json;

class InventoryCommandsTest : public InventoryTest {
 protected:
  InventoryCommandsTest() {
    registerCatalogCommands(router_, service_);
    registerStockCommands(router_, service_);
  }

  Json call(const std::string& name, const Json& args = Json::object()) { return router_.call(name, args); }

  // The status and text a failing command answers with.
  std::pair<int, std::string> failure(const std::string& name, const Json& args) {
    return test::failureOf(router_, name, args);
  }

  static std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
  }

  ipc::Router router_;
};

TEST_F(InventoryCommandsTest, CatalogueRoundTrip) {
  const Json brand = call("catalog.addLookup",
                          {{"view", "inventory"}, {"table", "brands"}, {"fields", {{"name", "Acme"}, {"code", "01"}}}});
  ASSERT_EQ(brand["ok"], true);
  const Json size =
      call("catalog.addLookup",
           {{"view", "inventory"}, {"table", "product_attributes"}, {"fields", {{"name", "Size"}, {"code", "01"}}}});
  const Json small =
      call("catalog.addLookup", {{"view", "inventory"},
                                 {"table", "attribute_options"},
                                 {"fields", {{"attribute_id", size["id"]}, {"value", "S"}, {"code", "01"}}}});
  const Json code = call("catalog.composeSkuCode", {{"form", {{"product_code", "00001"}, {"brand_id", brand["id"]}}},
                                                    {"optionIds", Json::array({small["id"]})}});
  EXPECT_EQ(code["sku"], "00001010001");  // product, brand, no category, size

  const Json saved =
      call("catalog.saveProduct", {{"form",
                                    {{"name", "Tee"},
                                     {"product_code", "00001"},
                                     {"brand_id", std::to_string(brand["id"].get<Id>())},
                                     {"category_id", ""},
                                     {"unit_id", nullptr},
                                     {"type", "stockable"}}},
                                   {"skus", Json::array({{{"sku", code["sku"]},
                                                          {"sale_price", "12.5"},
                                                          {"cost_price", 7},
                                                          {"wholesale_price", ""},
                                                          {"option_ids", Json::array({small["id"]})}}})}});
  ASSERT_EQ(saved["ok"], true);

  const Json catalogue = call("catalog.refreshData");
  EXPECT_EQ(keys(catalogue), (std::vector<std::string>{"products", "categories", "brands", "units", "attributes",
                                                       "attributeOptions", "skuSettings"}));
  const Json& product = catalogue["products"][0];
  EXPECT_EQ(keys(product), (std::vector<std::string>{"id", "name", "code", "category_id", "brand_id", "unit_id", "type",
                                                     "created_at", "deleted_at", "cat_name", "is_serial_enabled",
                                                     "is_expiry_enabled", "brand_name", "unit_name", "variants"}));
  EXPECT_EQ(product["id"], saved["id"]);
  EXPECT_EQ(product["brand_name"], "Acme");
  EXPECT_TRUE(product["category_id"].is_null());
  EXPECT_EQ(product["is_serial_enabled"], false);
  const Json& sku = product["variants"][0];
  EXPECT_EQ(keys(sku), (std::vector<std::string>{"id", "sku", "sale_price", "wholesale_price", "online_price",
                                                 "cost_price", "tax_percent", "discount_percent", "overhead_cost",
                                                 "digital_file_url", "has_image", "option_ids"}));
  EXPECT_EQ(sku["sale_price"], 12.5);
  EXPECT_EQ(sku["option_ids"], Json::array({small["id"]}));
  const Json& segments = catalogue["skuSettings"]["segments"];
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0], Json({{"id", "product"}, {"label", "Product ID"}, {"len", 5}, {"pos", 1}, {"enabled", true}}));

  const Json inventory = call("catalog.refreshData", {{"view", "inventory"}});
  const Json& full = inventory["products"][0]["variants"][0];
  EXPECT_EQ(full["variant_label"], "S");
  EXPECT_EQ(full["tax_type"], "percent");
  EXPECT_EQ(inventory["skuSettings"]["segments"][3]["type"], "attribute");
  EXPECT_EQ(inventory["skuSettings"]["segments"][0]["type"], "core");
  EXPECT_FALSE(inventory["products"][0].contains("is_serial_enabled"));
  const Json products = call("catalog.refreshData", {{"view", "product"}});
  EXPECT_TRUE(products["skuSettings"]["segments"][0]["id"].is_number_integer());

  EXPECT_EQ(call("catalog.nextProductCode")["code"], "00002");
  EXPECT_EQ(call("catalog.nextLookupCode", {{"table", "brands"}})["code"], "02");
  EXPECT_EQ(call("catalog.profit", {{"sku",
                                     {{"sale_price", 100},
                                      {"cost_price", 60},
                                      {"discount_percent", 10},
                                      {"discount_type", "percent"},
                                      {"overhead_cost", 5},
                                      {"overhead_type", "fixed"}}}}),
            Json({{"net", "25.00"}, {"profit", "25.00"}}));
}

TEST_F(InventoryCommandsTest, FailuresRaisedOrLoggedByView) {
  addProduct("Shirt", {"DUP"});
  const Json dupRow = Json::array({{{"sku", "DUP"}}});
  const Json form = {{"name", "Other"}};

  EXPECT_EQ(failure("catalog.saveProduct", {{"form", {{"name", "  "}}}, {"skus", Json::array()}}),
            std::make_pair(400, std::string("Product Name is required!")));
  // A SKU already taken is the input's fault.
  EXPECT_EQ(failure("catalog.saveProduct", {{"form", form}, {"skus", dupRow}}).first, 400);
  EXPECT_EQ(failure("catalog.saveProduct", {{"view", "product"}, {"form", form}, {"skus", dupRow}}).first, 400);

  // The inventory view answers ok=false instead, and writes nothing either.
  const Json soft = call("catalog.saveProduct", {{"view", "inventory"}, {"form", form}, {"rows", dupRow}});
  EXPECT_EQ(soft["ok"], false);
  EXPECT_EQ(soft["error"], "SKU DUP already belongs to product Shirt.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);

  EXPECT_EQ(call("catalog.addLookup", {{"table", "users"}, {"fields", {{"name", "x"}}}})["ok"], false);
  EXPECT_EQ(failure("catalog.addLookup", {{"view", "product"}, {"table", "users"}, {"fields", {{"name", "x"}}}}),
            std::make_pair(400, std::string("Unknown table users.")));
  EXPECT_EQ(call("catalog.deleteEntity", {{"view", "inventory"}, {"table", "users"}, {"id", 1}})["ok"], false);
  EXPECT_EQ(failure("catalog.deleteEntity", {{"table", "users"}, {"id", 1}}).first, 400);
  EXPECT_EQ(failure("catalog.refreshData", {{"view", "nope"}}).first, 400);
}

TEST_F(InventoryCommandsTest, StockRoundTrip) {
  addProduct("Phone", {"PH-1"});
  const Id sku = skuId("PH-1");
  const Json procured = call("stock.procure", {{"skuId", sku},
                                               {"quantity", "6"},
                                               {"unitCost", 15},
                                               {"branchId", kMain},
                                               {"supplierId", kVendor},
                                               {"reference", "BILL-1"},
                                               {"tracking", {{"serials", "A1, ,A2,"}, {"expiry", ""}}}});
  EXPECT_EQ(procured["ok"], true);
  EXPECT_EQ(call("stock.availableSerials", {{"skuId", sku}, {"branchId", kMain}}), Json::array({"A1", "A2"}));

  const Json moved = call("stock.transfer", {{"skuId", sku},
                                             {"quantity", 2},
                                             {"fromBranchId", kMain},
                                             {"toBranchId", kNorth},
                                             {"tracking", {{"serials", {"A1", "A2"}}}}});
  EXPECT_EQ(moved["reference"].get<std::string>().substr(0, 4), "TRF-");
  call("stock.adjust",
       {{"skuId", sku}, {"quantity", 1}, {"kind", "adjustment_out"}, {"branchId", kMain}, {"reference", "ADJ-1"}});

  const Json refreshed = call("stock.refreshInventory", {{"branchId", kMain}});
  EXPECT_EQ(refreshed["stockList"], Json::array({{{"sku_id", sku},
                                                  {"product_name", "Phone"},
                                                  {"sku", "PH-1"},
                                                  {"current_stock", 3.0},
                                                  {"cost_price", 15.0}}}));
  EXPECT_EQ(refreshed["branches"][0], Json({{"id", 1}, {"name", "Main"}}));
  EXPECT_EQ(call("stock.branches").size(), 3u);

  const Json summary = call("stock.getStockSummary", {{"branchId", kSouth}});
  EXPECT_EQ(summary, Json::array({{{"sku_id", sku},
                                   {"sku", "PH-1"},
                                   {"product_name", "Phone"},
                                   {"brand_name", "No Brand"},
                                   {"cat_name", "General"},
                                   {"available_stock", nullptr}}}));
  EXPECT_EQ(call("stock.getMasterData"), Json({{"cats", Json::array()}, {"brands", Json::array()}}));
}

TEST_F(InventoryCommandsTest, BadStockInputIsRefusedWithItsText) {
  addProduct("Phone", {"PH-1"});
  const Id sku = skuId("PH-1");
  struct Case {
    const char* command;
    Json args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"stock.procure", {{"skuId", sku}, {"quantity", "many"}, {"branchId", kMain}}, 400, "quantity must be a number"},
      {"stock.procure", {{"skuId", sku}, {"quantity", true}, {"branchId", kMain}}, 400, "quantity must be a number"},
      {"stock.procure", {{"skuId", sku}, {"quantity", "2,5"}, {"branchId", kMain}}, 400, "quantity must be a number"},
      {"stock.procure", {{"skuId", sku}, {"quantity", "0x10"}, {"branchId", kMain}}, 400, "quantity must be a number"},
      {"stock.procure", {{"skuId", sku}, {"quantity", 1}, {"branchId", 9}}, 400, "Unknown branch id 9."},
      {"stock.procure", {{"skuId", "x"}, {"quantity", 1}, {"branchId", kMain}}, 400, "skuId must be a whole positive number"},
      {"stock.adjust", {{"skuId", 777}, {"quantity", 1}, {"branchId", kMain}}, 400, "Unknown SKU id 777."},
      {"stock.transfer",
       {{"skuId", sku},
        {"quantity", 1},
        {"fromBranchId", kMain},
        {"toBranchId", kNorth},
        {"tracking", {{"serials", {"NOPE"}}}}},
       400,
       "Insufficient stock. Available: 0"},
      {"stock.procure", {{"skuId", sku}, {"quantity", 1e308}, {"branchId", kMain}}, 400,
       "Quantity must be at most 1000000000."},
      {"stock.procure", {{"skuId", sku}, {"quantity", 0}, {"branchId", kMain}}, 400, "Quantity must be greater than 0."},
      {"stock.procure", {{"skuId", sku}, {"quantity", -5}, {"branchId", kMain}}, 400,
       "Quantity must be greater than 0."},
      {"stock.procure", {{"skuId", sku}, {"quantity", 1}, {"unitCost", -1e308}, {"branchId", kMain}}, 400,
       "Unit cost cannot be negative."},
      {"stock.procure", {{"skuId", sku}, {"quantity", "12abc"}, {"branchId", kMain}}, 400, "quantity must be a number"},
      {"stock.procure", {{"skuId", "7; DROP TABLE stock_transactions"}, {"quantity", 1}, {"branchId", kMain}}, 400,
       "skuId must be a whole positive number"},
      {"stock.procure", {{"skuId", 0}, {"quantity", 1}, {"branchId", kMain}}, 400,
       "skuId must be a whole positive number"},
      {"stock.procure", {{"skuId", sku}, {"branchId", kMain}}, 400, "missing argument: quantity"},
      {"stock.adjust", {{"skuId", sku}, {"quantity", 1}, {"kind", "bogus_kind"}, {"branchId", kMain}}, 400,
       "Unknown adjustment kind bogus_kind: use adjustment_in or adjustment_out."},
      {"catalog.adjustStock", {{"skuId", sku}, {"quantity", -1e300}, {"movementType", "adjustment"}, {"branchId", kMain}},
       400, "Quantity must be at most 1000000000."},
      {"stock.transfer",
       {{"skuId", sku}, {"quantity", 1}, {"fromBranchId", kMain}, {"toBranchId", kMain}},
       400,
       "Invalid destination branch. You must select a different branch to receive stock."},
      {"stock.refreshInventory",
       {{"branchId", kMain}, {"from", "yesterday"}, {"to", "today"}},
       400,
       "Dates must be written YYYY-MM-DD."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(c.command, c.args), std::make_pair(c.status, c.message)) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions"), 0);
  // The summary logs and answers an empty list rather than failing.
  EXPECT_EQ(call("stock.getStockSummary", {{"branchId", "x"}}), Json::array());
}

// Screens send typed amounts as text; the stock list answers their exact sum.
TEST_F(InventoryCommandsTest, TypedQuantitiesAndCostsAreReadAsDecimals) {
  addProduct("Rice", {"RC-1"});
  const Id sku = skuId("RC-1");
  for (const char* quantity : {" 0.1", "0.2 ", "+1.1"}) {
    call("stock.procure", {{"skuId", sku}, {"quantity", quantity}, {"unitCost", "12.35"}, {"branchId", kMain}});
  }
  const Json list = call("stock.refreshInventory", {{"branchId", kMain}});
  ASSERT_EQ(list["stockList"].size(), 1u);
  EXPECT_EQ(list["stockList"][0]["current_stock"].dump(), "1.4");
  EXPECT_EQ(list["stockList"][0]["cost_price"].dump(), "12.35");
}

TEST_F(InventoryCommandsTest, SaveProductNeedsItsSkuList) {
  const Id product = addProduct("Phone", {"PH-1", "PH-2"});
  const Json form = {{"name", "Phone"}};
  for (const Json& args : {Json{{"view", "catalog"}, {"form", form}, {"editId", product}},
                           Json{{"view", "catalog"}, {"form", form}, {"editId", product}, {"skus", nullptr}}}) {
    EXPECT_EQ(failure("catalog.saveProduct", args), std::make_pair(400, std::string("missing argument: skus")))
        << args.dump();
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE product_id = ?1", {product}), 2);
  }
  // Only an explicit empty list removes the SKUs.
  call("catalog.saveProduct", {{"view", "catalog"}, {"form", form}, {"editId", product}, {"skus", Json::array()}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE product_id = ?1", {product}), 0);
}

TEST_F(InventoryCommandsTest, CatalogueInputIsCheckedAtTheEdge) {
  const std::string huge(1'000'000, 'x');
  struct Case {
    const char* command;
    Json args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"catalog.saveProduct",
       {{"view", "catalog"}, {"form", {{"name", "\xC2\xA0\xE3\x80\x80 "}}}, {"skus", Json::array()}},
       "Product Name is required!"},
      {"catalog.saveProduct",
       {{"view", "catalog"}, {"form", {{"name", huge}}}, {"skus", Json::array()}},
       "name is too long (at most 4000 characters)"},
      {"catalog.syncSkuSegment",
       {{"segment", {{"id", "brand"}, {"len", 2000000000}, {"pos", 1}, {"enabled", true}}}},
       "A segment length must be between 0 and 64."},
      {"catalog.syncSkuSegment",
       {{"segment", {{"id", "brand"}, {"len", -1}, {"pos", 1}, {"enabled", true}}}},
       "A segment length must be between 0 and 64."},
      {"catalog.deleteEntity", {{"view", "catalog"}, {"table", "brands"}, {"id", "1 OR 1=1"}},
       "id must be a whole positive number"},
  };
  const auto before = count("SELECT COUNT(*) FROM products") + count("SELECT COUNT(*) FROM sku_config");
  for (const auto& c : cases) {
    EXPECT_EQ(failure(c.command, c.args), std::make_pair(400, c.message)) << c.command;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM products") + count("SELECT COUNT(*) FROM sku_config"), before);
}

TEST_F(InventoryCommandsTest, AStoredHugeSegmentLengthIsCutToTheLimit) {
  // Written around the screens, say through the SQL console.
  db().execute("UPDATE sku_config SET segment_length = 2000000000, is_active = 1 WHERE segment_key = 'product'");
  const Json code = call("catalog.composeSkuCode", {{"form", {{"product_code", "7"}}}});
  EXPECT_LE(code["sku"].get<std::string>().size(), 64u * 6);
  EXPECT_NE(code["sku"].get<std::string>().find(std::string(63, '0') + "7"), std::string::npos);
}

// What the designer, the lists and the pickers call, as the page sends it:
// typed text for figures, a picture loaded apart, answers without pictures.
TEST_F(InventoryCommandsTest, DesignerCommandsRoundTrip) {
  const Json size = call("catalog.addLookup", {{"view", "inventory"},
                                               {"table", "product_attributes"},
                                               {"fields", {{"name", "Size"}, {"code", "01"}}}});
  const Json small = call("catalog.addLookup", {{"table", "attribute_options"},
                                                {"fields", {{"attribute_id", size["id"]}, {"value", "S"}, {"code", "01"}}}});
  const Json codes = call("catalog.composeSkuCodes", {{"form", {{"product_code", "00003"}}},
                                                      {"rows", Json::array({Json::array(), Json::array({small["id"]})})}});
  EXPECT_EQ(codes["skus"], Json::array({"00003000000", "00003000001"}));  // product, brand, category, size

  const std::string picture = pngDataUrl(32, 32);
  const Json saved = call("catalog.saveProduct",
                          {{"form", {{"name", "Cup"}, {"product_code", "00003"}}},
                           {"skus", Json::array({{{"sku", codes["skus"][0]}, {"sale_price", "12.345"}, {"cost_price", ""}},
                                                 {{"sku", codes["skus"][1]},
                                                  {"sale_price", 5},
                                                  {"image", picture},
                                                  {"option_ids", Json::array({small["id"]})}}})}});
  ASSERT_EQ(saved["ok"], true);
  EXPECT_EQ(saved["skus"].size(), 2u);
  const Id cupSku = saved["skus"][1]["id"].get<Id>();

  const Json product = call("catalog.product", {{"id", saved["id"]}});
  EXPECT_EQ(keys(product), (std::vector<std::string>{"id", "name", "code", "category_id", "brand_id", "unit_id", "type",
                                                     "created_at", "cat_name", "brand_name", "unit_name",
                                                     "is_serial_enabled", "is_expiry_enabled", "attribute_ids", "skus"}));
  EXPECT_EQ(product["skus"][0]["sale_price"], 12.35);
  EXPECT_EQ(product["skus"][0]["cost_price"], 0);
  EXPECT_EQ(product["skus"][1]["has_image"], true);
  EXPECT_FALSE(product["skus"][1].contains("image"));
  EXPECT_EQ(call("catalog.picture", {{"skuId", cupSku}}), Json({{"skuId", cupSku}, {"image", picture}}));

  const Json page = call("catalog.products", {{"text", "cup"}, {"branchId", kMain}});
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["rows"][0]["skus"][1]["variant_label"], "S");
  EXPECT_EQ(page["rows"][0]["skus"][1]["stock"], 0);
  EXPECT_EQ(page.dump().find("data:image"), std::string::npos);
  EXPECT_EQ(call("catalog.refreshData").dump().find("data:image"), std::string::npos);

  const Json hits = call("catalog.skuSearch", {{"text", codes["skus"][1]}, {"limit", 5}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["product_name"], "Cup");

  const Json lookups = call("catalog.lookups");
  EXPECT_EQ(keys(lookups), (std::vector<std::string>{"categories", "brands", "units", "attributes", "attributeOptions",
                                                     "segments", "cut"}));
  EXPECT_EQ(lookups["segments"].size(), 4u);

  EXPECT_EQ(call("catalog.saveLabelTemplate", {{"template_name", "Roll"}, {"config_json", {{"widthMm", 38}}}})["ok"], true);
  const Json templates = call("catalog.labelTemplates");
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]["config_json"], R"({"widthMm":38})");
  call("catalog.setDefaultLabelTemplate", {{"id", templates[0]["id"]}});
  EXPECT_EQ(call("catalog.labelTemplates")[0]["is_default"], true);

  // The quick stock entry says what it recorded.
  const Json entry =
      call("catalog.adjustStock", {{"skuId", cupSku}, {"quantity", "-3"}, {"movementType", "purchase"}, {"branchId", kNorth}});
  EXPECT_EQ(entry["type"], "in");
  EXPECT_EQ(entry["quantity"], 3);
  EXPECT_EQ(entry["on_hand"], 3);
  EXPECT_EQ(entry["message"], "Recorded 3 in for " + codes["skus"][1].get<std::string>() + " at North (Purchase): on hand 3.");
}

TEST_F(InventoryCommandsTest, DesignerCommandsRefuseBadInputWithItsText) {
  const Id product = addProduct("Cup", {"CUP-1"});
  struct Case {
    const char* command;
    Json args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"catalog.saveProduct",
       {{"form", {{"name", "Cup"}}}, {"skus", Json::array({{{"sku", "A"}, {"sale_price", "12,50"}}})}},
       "sale_price must be a number"},
      {"catalog.saveProduct",
       {{"form", {{"name", "Cup"}}}, {"skus", Json::array({{{"sku", "A"}, {"sale_price", "-1"}}})}},
       "SKU A: the sale price cannot be negative."},
      {"catalog.product", {{"id", 999}}, "Product 999 not found."},
      {"catalog.products", {{"pageSize", 500}}, "pageSize must be between 1 and 100."},
      {"catalog.skuSearch", {{"text", "a"}, {"limit", 51}}, "limit must be between 1 and 50."},
      {"catalog.picture", {{"skuId", 999}}, "SKU 999 not found."},
      {"catalog.saveLabelTemplate", {{"template_name", ""}, {"config_json", "{}"}}, "Please enter a template name"},
      {"catalog.setDefaultLabelTemplate", {{"id", 5}}, "Template 5 not found."},
      {"catalog.adjustStock", {{"skuId", 1}, {"quantity", 0}, {"movementType", "purchase"}, {"branchId", kMain}},
       "Quantity must not be 0."},
      {"catalog.adjustStock", {{"skuId", 1}, {"quantity", 2}, {"movementType", "transfer"}, {"branchId", kMain}},
       "A transfer needs a destination branch: use Stock Transfers."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.command, c.args), std::make_pair(400, c.message)) << c.command << " " << c.args.dump();
  }
  // Removing a SKU with history through the inventory master: not deleted,
  // and the screen is told.
  stock().procure({skuId("CUP-1"), 1, 1, kMain, std::nullopt, "", {}, ""});
  const Json refused = call("catalog.saveProduct", {{"view", "inventory"},
                                                    {"form", {{"name", "Cup"}}},
                                                    {"editId", product},
                                                    {"skus", Json::array()}});
  EXPECT_EQ(refused, Json({{"ok", false}, {"error", "SKU CUP-1 has history"}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transactions"), 1);
}

TEST_F(InventoryCommandsTest, RegisteredThroughTheCoreCommands) {
  ipc::Router router;
  core::CoreContext context{service_};
  core::registerCoreCommands(router, context);
  for (const char* name :
       {"catalog.refreshData", "catalog.saveProduct", "catalog.deleteEntity", "catalog.addLookup",
        "catalog.updateEntity", "catalog.syncSkuSegment", "catalog.product", "catalog.lookups", "catalog.products",
        "catalog.skuSearch", "catalog.picture", "catalog.composeSkuCodes", "catalog.labelTemplates",
        "catalog.saveLabelTemplate", "catalog.deleteLabelTemplate", "catalog.setDefaultLabelTemplate",
        "stock.refreshInventory", "stock.procure", "stock.adjust",
        "stock.transfer", "stock.getStockSummary", "stock.getMasterData", "stock.branches"}) {
    EXPECT_TRUE(router.has(name)) << name;
  }
}

}  // namespace
}  // namespace tradevane::inventory
