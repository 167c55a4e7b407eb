/*
 * Runs the catalogue service against the test database: saving and editing products with their
 * SKUs, lookups and code segments, deletion, listing, search and the full load. Tests mostly write
 * through the service, using direct SQL for rows it would not produce itself, and read the result
 * back through the service or by counting rows. Refusals are checked by their InvalidInput and
 * often also by comparing the tables before and after. Stock is booked on some SKUs to show that
 * their ids and history survive an edit. Ids returned by earlier steps feed the later ones, so the
 * order of steps within a test matters.
 */
#include "core/inventory/catalog_service.h"

#include "core/inventory/catalog_rules.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inventory_fixture.h"

namespace tradevane::inventory {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Several tests count whole tables, for example one row in products or none in brands, so they
// rely on starting without products or lookups of their own.
class CatalogServiceTest : public InventoryTest {
 protected:
  // The pointer leads into the catalogue passed in and is valid as long as that catalogue lives.
  // Null means the product is not listed, which is how the deletion test recognises a hidden one.
  const Product* find(const Catalog& c, Id id) {
    for (const auto& p : c.products) {
      if (p.id == id) return &p;
    }
    return nullptr;
  }

  // Everything a save may touch, as one comparable text.
  std::string catalogueState() {
    // The leading letter keeps the three tables apart and the ORDER BY makes equal contents give
    // equal text. The parts of a UNION need the same number of columns, hence the NULL fillers for
    // the variant links; a column added to one SELECT needs a partner in the others and a higher
    // bound in the loop.
    std::string out;
    auto st = db().prepare(
        "SELECT 'p', id, name, code, type FROM products UNION ALL "
        "SELECT 's', id, product_id, sku, sale_price FROM product_skus UNION ALL "
        "SELECT 'm', sku_id, option_id, NULL, NULL FROM sku_variant_map ORDER BY 1, 2, 3");
    while (st.step()) {
      // NULL is written as a word so that a missing code and an empty one do not compare as equal.
      for (int i = 0; i < 5; ++i) out += st.getOptText(i).value_or("NULL") + "|";
      out += "\n";
    }
    return out;
  }

  // The view matters: through the inventory view an attribute type also gets a segment in the SKU
  // code, through the catalogue view it does not.
  Id addAttribute(const std::string& name, CatalogView view = CatalogView::Inventory) {
    return catalog().addLookup(view, "product_attributes", {{"name", name}, {"code", nullptr}});
  }
  // The option gets no code of its own, which is allowed for any number of options of one type.
  Id addOption(Id attribute, const std::string& value) {
    return catalog().addLookup(CatalogView::Inventory, "attribute_options",
                               {{"attribute_id", attribute}, {"value", value}});
  }
};

// Four refusals are tried through each of three views. The snapshot taken before the first one
// must still match after each, so a refused save may leave neither a product, a SKU nor a variant
// link behind.
TEST_F(CatalogServiceTest, ACodeAnotherProductHoldsIsRefusedByNameAndNothingIsWritten) {
  const Id first = addProduct("Shirt", {"SHIRT-1"});
  const Id gone = addProduct("Old Cap", {"CAP-1"});
  // Deleting only marks the product, so the row of CAP-1 stays and goes on holding its code.
  catalog().deleteEntity(CatalogView::Catalog, "products", gone);
  const Id size = addAttribute("Size");
  const Id small = addOption(size, "S");
  const std::string before = catalogueState();

  struct Case {
    const char* why;
    std::vector<SkuInput> rows;
    std::optional<Id> editId;
    std::string message;
  };
  // This row is valid and carries an option, and the row after it is the one refused. If rows were
  // written one by one and not undone, TR-1 and its link would show up in the snapshot.
  auto optioned = skuRow("TR-1");
  optioned.option_ids = {small};
  auto padded = skuRow(" SHIRT-1 ");  // the same code once trimmed
  // The last case edits the stored Shirt instead of adding a product. Its rows also leave out
  // SHIRT-1, so the snapshot shows that the refused edit did not remove that SKU either.
  const std::vector<Case> cases = {
      {"a new product's second SKU repeats a stored code", {optioned, skuRow("SHIRT-1")}, std::nullopt,
       "SKU SHIRT-1 already belongs to product Shirt."},
      {"blanks around a code do not make it another", {padded}, std::nullopt,
       "SKU SHIRT-1 already belongs to product Shirt."},
      {"a deleted product keeps its codes", {skuRow("CAP-1")}, std::nullopt,
       "SKU CAP-1 already belongs to deleted product Old Cap."},
      {"two rows of one edit share a code", {skuRow("X-1"), skuRow("X-1")}, first,
       "SKU X-1 is given twice in this product."},
  };
  for (CatalogView view : {CatalogView::Catalog, CatalogView::Inventory, CatalogView::Product}) {
    for (const Case& c : cases) {
      ProductForm form;
      form.name = "Trousers";
      try {
        catalog().saveProduct(view, form, c.rows, c.editId);
        // A failure that lets the test go on, so the remaining cases and views are still tried.
        ADD_FAILURE() << c.why << ": accepted";
      } catch (const InvalidInput& e) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.why;
      }
      EXPECT_EQ(catalogueState(), before) << c.why;
    }
  }
}

// Composed codes used to be cut to their segment, so brand 100 read as
// brand 10: the two products' SKUs now differ, and a code that still meets
// another is refused naming its product.
TEST_F(CatalogServiceTest, ComposedCodesOfLongLookupCodesDoNotMeet) {
  // With a two-character brand segment and no category chosen, the codes become 000011000 and
  // 0000110000. Cut to two characters, brand 100 would give 000011000 as well.
  const Id ten = catalog().addLookup(CatalogView::Inventory, "brands", {{"name", "Ten"}, {"code", "10"}});
  const Id hundred = catalog().addLookup(CatalogView::Inventory, "brands", {{"name", "Hundred"}, {"code", "100"}});
  const auto lists = catalog().loadLookups(CatalogView::Catalog);
  const std::string a = composeSkuCode({"00001", ten, std::nullopt}, {}, lists);
  const std::string b = composeSkuCode({"00001", hundred, std::nullopt}, {}, lists);
  EXPECT_NE(a, b);

  ProductForm form;
  form.name = "Kettle";
  form.product_code = "00001";
  catalog().saveProduct(CatalogView::Catalog, form, {skuRow(a)}, std::nullopt);
  // The name and the product code differ from the first product's, so the SKU code alone is what
  // gets the second save refused.
  form.name = "Kettle copy";
  form.product_code = "00002";
  try {
    catalog().saveProduct(CatalogView::Catalog, form, {skuRow(a)}, std::nullopt);
    FAIL() << "a code another product holds was accepted";
  } catch (const InvalidInput& e) {
    EXPECT_EQ(std::string(e.what()), "SKU " + a + " already belongs to product Kettle.");
  }
  // One product means that Kettle copy was not written before its SKU was refused.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);
}

// A name of blanks counts as no name. Both tables must stay empty, since the row with code A is
// valid by itself and could otherwise be left behind.
TEST_F(CatalogServiceTest, NameIsRequiredInTheCatalogueView) {
  ProductForm form;
  form.name = "   ";
  try {
    catalog().saveProduct(CatalogView::Catalog, form, {skuRow("A")}, std::nullopt);
    FAIL() << "blank name accepted";
  } catch (const InvalidInput& e) {
    EXPECT_STREQ(e.what(), "Product Name is required!");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus"), 0);
}

TEST_F(CatalogServiceTest, EditKeepsSkuIdsAndHistory) {
  const Id size = addAttribute("Size");
  const Id small = addOption(size, "S");
  const Id large = addOption(size, "L");
  ProductForm form;
  form.name = "Shirt";
  form.product_code = "00001";
  auto s = skuRow("SH-S");
  s.option_ids = {small};
  auto l = skuRow("SH-L");
  l.option_ids = {large};
  const Id product = catalog().saveProduct(CatalogView::Catalog, form, {s, l, skuRow("SH-X")}, std::nullopt).id;
  const Id idS = skuId("SH-S"), idL = skuId("SH-L"), idX = skuId("SH-X");
  // Books three pieces on SH-S before the edit. If the edit deleted the SKU and inserted it again,
  // the stock would hang on an id that no longer exists.
  stock().procure({idS, 3, 5, kMain, kVendor, "BILL-1", {}, ""});

  // Keep S with a new price and the L option, drop X, swap nothing else, add M.
  s.id = idS;
  s.sale_price = 99;
  s.option_ids = {large};
  // The id decides what happens to a row: with one, that SKU is updated, here even its code;
  // without one, as for SH-M, a SKU is inserted. A stored SKU that no row names, as SH-X, is
  // removed along with its variant links.
  l.id = idL;
  l.sku = "SH-L2";
  auto m = skuRow("SH-M");
  m.option_ids = {small};
  form.name = "Shirt v2";
  catalog().saveProduct(CatalogView::Catalog, form, {s, l, m}, product);

  EXPECT_EQ(skuId("SH-S"), idS);
  EXPECT_EQ(skuId("SH-L2"), idL);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE id = ?1", {idX}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sku_variant_map WHERE sku_id = ?1", {idX}), 0);
  // SH-X was the last SKU created before the edit. The new one must get a higher id rather than
  // take over the freed one, or old references to it would point to another article.
  EXPECT_GT(skuId("SH-M"), idX);
  EXPECT_EQ(stock().onHand(idS, kMain), 3);

  const Catalog c = catalog().load(CatalogView::Catalog);
  const Product* p = find(c, product);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Shirt v2");
  ASSERT_EQ(p->variants.size(), 3u);
  EXPECT_EQ(p->variants[0].id, idS);
  EXPECT_EQ(p->variants[0].sale_price, 99);
  // SH-S moved to L while SH-L2 kept it, so two SKUs of one product may carry the same option.
  EXPECT_THAT(p->variants[0].option_ids, ElementsAre(large));
  EXPECT_THAT(p->variants[1].option_ids, ElementsAre(large));
  EXPECT_THAT(p->variants[2].option_ids, ElementsAre(small));
}

// Each row asks for the code its sibling still holds in the table. The rule must judge the codes
// as they will be after the save; checked or written one row at a time, the first row would meet
// its own sibling.
TEST_F(CatalogServiceTest, TwoSkusOfAProductMaySwapCodes) {
  const Id product = addProduct("Cap", {"CAP-A", "CAP-B"});
  const Id a = skuId("CAP-A"), b = skuId("CAP-B");
  auto ra = skuRow("CAP-B");
  ra.id = a;
  auto rb = skuRow("CAP-A");
  rb.id = b;
  ProductForm form;
  form.name = "Cap";
  catalog().saveProduct(CatalogView::Catalog, form, {ra, rb}, product);
  EXPECT_EQ(skuId("CAP-B"), a);
  EXPECT_EQ(skuId("CAP-A"), b);
}

// Sends nearly the same row through each view and compares what was stored. On a new SKU the
// catalogue view alone keeps the price lists and the picture, and the product view alone keeps the
// tax type that was sent; the other two store percent.
TEST_F(CatalogServiceTest, ViewsDifferInWhatASaveWrites) {
  ProductForm form;
  form.name = "Mug";
  form.product_code = "00077";
  form.type = "Stockable";
  auto row = skuRow("MUG-1", 12, 4);
  row.wholesale_price = 9;
  row.online_price = 11;
  row.image = pngDataUrl(4, 4);
  row.tax_type = "flat";

  struct Case {
    CatalogView view;
    const char* code;
    bool keepsPriceLists;
    const char* taxType;
    const char* type;
  };
  const Id catalogue = catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt).id;
  // Each save needs its own SKU code, because a code held by one product is refused for another.
  row.sku = "MUG-2";
  form.product_code = "00078";
  const Id inventory = catalog().saveProduct(CatalogView::Inventory, form, {row}, std::nullopt).id;
  row.sku = "MUG-3";
  form.product_code = "00079";
  // With no type given, the product view works it out from the is_service flag and stores service.
  // The other two saves sent Stockable, which is stored in lower case.
  form.type.reset();
  form.is_service = true;
  const Id product = catalog().saveProduct(CatalogView::Product, form, {row}, std::nullopt).id;

  for (const Case& c : std::vector<Case>{{CatalogView::Catalog, "MUG-1", true, "percent", "stockable"},
                                         {CatalogView::Inventory, "MUG-2", false, "percent", "stockable"},
                                         {CatalogView::Product, "MUG-3", false, "flat", "service"}}) {
    auto st = db().prepare(
        "SELECT s.wholesale_price, s.online_price, s.image, s.tax_type, p.type FROM product_skus s "
        "JOIN products p ON p.id = s.product_id WHERE s.sku = ?1");
    st.bindValues(std::string(c.code));
    ASSERT_TRUE(st.step()) << c.code;
    // A price list the view does not keep is stored as 0 and a picture as NULL, so the row can
    // still be read without missing prices.
    EXPECT_EQ(st.getDouble(0), c.keepsPriceLists ? 9 : 0) << c.code;
    EXPECT_EQ(st.getDouble(1), c.keepsPriceLists ? 11 : 0) << c.code;
    EXPECT_EQ(st.getOptText(2).has_value(), c.keepsPriceLists) << c.code;
    EXPECT_EQ(st.getText(3), c.taxType) << c.code;
    EXPECT_EQ(st.getText(4), c.type) << c.code;
  }

  // On update the inventory view leaves the product code alone; the others
  // write the form's code.
  ProductForm edit;
  edit.name = "Mug edited";
  edit.product_code = "99999";
  catalog().saveProduct(CatalogView::Inventory, edit, {}, inventory);
  // The code is the text 00078, but count returns a number, so the leading zeros are gone from the
  // comparison.
  EXPECT_EQ(count("SELECT code FROM products WHERE id = ?1", {inventory}), 78);
  catalog().saveProduct(CatalogView::Catalog, edit, {}, catalogue);
  EXPECT_EQ(count("SELECT code FROM products WHERE id = ?1", {catalogue}), 99999);
  // An edit with an empty list of rows removes the product's SKUs. It goes through here because
  // none of them has any history.
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE product_id = ?1", {catalogue}), 0);
  (void)product;
}

// On a new SKU the inventory view stores zero price lists and no picture, but on a kept one it
// must leave the stored ones alone. The sale price goes from its old value to 20, while wholesale
// stays 7 and the picture is unchanged.
TEST_F(CatalogServiceTest, InventoryEditKeepsPriceListsAndPictureOfKeptSkus) {
  ProductForm form;
  form.name = "Lamp";
  auto row = skuRow("LAMP-1");
  row.wholesale_price = 7;
  row.image = pngDataUrl(8, 8);
  const Id product = catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt).id;
  const Id id = skuId("LAMP-1");

  // The id ties this row to the stored SKU. Without it the row would count as a new one and the
  // stored lists and picture would have nothing to be kept on.
  auto edited = skuRow("LAMP-1", 20, 8);
  edited.id = id;
  catalog().saveProduct(CatalogView::Inventory, form, {edited}, product);
  auto st = db().prepare("SELECT id, sale_price, wholesale_price, image FROM product_skus WHERE product_id = ?1");
  st.bindValues(product);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), id);
  EXPECT_EQ(st.getDouble(1), 20);
  EXPECT_EQ(st.getDouble(2), 7);
  EXPECT_EQ(st.getText(3), pngDataUrl(8, 8));
}

TEST_F(CatalogServiceTest, AttributeTypesCarryTheirSegment) {
  const Id size = addAttribute("Size");
  const Id colour = addAttribute("Colour");
  // Three segments exist from the start, so the two new types take positions 4 and 5 in the order
  // they were created. The key is built from the attribute's id, not from its name, which is how a
  // segment finds its attribute.
  auto segments = catalog().load(CatalogView::Inventory).segments;
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[3].key, "attr_" + std::to_string(size));
  EXPECT_EQ(segments[3].label, "Size");
  EXPECT_EQ(segments[3].len, 2);
  EXPECT_EQ(segments[3].pos, 4);
  EXPECT_TRUE(segments[3].enabled);
  EXPECT_EQ(segments[4].pos, 5);

  // Only the inventory view adds a segment.
  addAttribute("Material", CatalogView::Catalog);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sku_config"), 5);

  // Deleting a type removes its options, their variant links and its
  // segment; the SKUs stay.
  const Id small = addOption(size, "S");
  const Id red = addOption(colour, "Red");
  ProductForm form;
  form.name = "Tee";
  auto row = skuRow("TEE-S-RED");
  // One option of each type on the same SKU shows how far the deletion reaches: the link to S must
  // go, the link to Red must stay.
  row.option_ids = {small, red};
  catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt);
  // Unlike a product, which is only marked, an attribute type is really deleted, and its dependent
  // rows have to go with it.
  catalog().deleteEntity(CatalogView::Inventory, "product_attributes", size);

  EXPECT_EQ(count("SELECT COUNT(*) FROM attribute_options WHERE attribute_id = ?1", {size}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sku_variant_map WHERE option_id = ?1", {small}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sku_variant_map WHERE option_id = ?1", {red}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sku_config WHERE segment_key = ?1", {"attr_" + std::to_string(size)}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE sku = 'TEE-S-RED'"), 1);
}

// The first call meets an existing key and changes length, position and the enabled flag, but not
// the label; the second inserts a new key with the label given. Loading sorts by position, so
// attr_99 at 4 comes before brand, which has moved to 7.
TEST_F(CatalogServiceTest, SegmentUpsertKeepsTheLabel) {
  catalog().syncSkuSegment({"brand", "Renamed", 3, 7, false});
  catalog().syncSkuSegment({"attr_99", "Fabric", 2, 4, true});
  auto segments = catalog().load(CatalogView::Catalog).segments;
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[3].key, "brand");
  EXPECT_EQ(segments[3].label, "Brand");
  EXPECT_EQ(segments[3].len, 3);
  EXPECT_FALSE(segments[3].enabled);
  EXPECT_EQ(segments[2].key, "attr_99");
}

TEST_F(CatalogServiceTest, LoadListsEverySkuWhateverItsFields) {
  // The codes contain characters that could serve as separators. They must come back whole, which
  // would fail if the SKUs of a product were joined into one text and split again.
  const Id product = addProduct("Odd", {"A::B", "C||D"});
  // A SKU written by other means with NULL code and prices.
  db().execute(
      "INSERT INTO product_skus (product_id, sku, cost_price, sale_price, tax_percent, discount_percent, "
      "overhead_cost, wholesale_price, online_price) VALUES (?1, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL)",
      {product});
  // A product without SKUs must still be listed; an inner join from products to SKUs would drop
  // it.
  const Id empty = addProduct("Empty", {});

  for (CatalogView view : {CatalogView::Catalog, CatalogView::Inventory, CatalogView::Product}) {
    const Catalog c = catalog().load(view);
    const Product* p = find(c, product);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->variants.size(), 3u);
    EXPECT_EQ(p->variants[0].sku, "A::B");
    EXPECT_EQ(p->variants[1].sku, "C||D");
    // A NULL code arrives as no value rather than as empty text, and the SKU is still counted
    // among the three variants.
    EXPECT_FALSE(p->variants[2].sku.has_value());
    EXPECT_TRUE(p->variants[2].option_ids.empty());
    EXPECT_FALSE(p->variants[2].variant_label.has_value());
    const Product* e = find(c, empty);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->variants.empty());
  }
}

TEST_F(CatalogServiceTest, LoadSortsAndLabelsByView) {
  // Created in an order that is neither alphabetical nor the result of a byte-wise sort, so the
  // two views can be told apart: the catalogue view sorts by name, with capitals before small
  // letters, and the inventory view keeps the order of creation.
  for (const char* name : {"Zeta", "alpha", "Beta"}) {
    catalog().addLookup(CatalogView::Inventory, "brands", {{"name", std::string(name)}});
  }
  const Id size = addAttribute("Size");
  const Id colour = addAttribute("Colour");
  const Id xl = addOption(size, "XL");
  const Id red = addOption(colour, "Red");
  const Id cat = catalog().addLookup(CatalogView::Inventory, "categories",
                                     {{"name", "Serials"}, {"code", "01"}, {"is_serial_enabled", 1}});
  ProductForm form;
  form.name = "Phone";
  form.category_id = cat;
  form.type = "stockable";
  auto row = skuRow("PH-1");
  // The options are handed over with the colour first; label and ids must still come back in the
  // order of the attribute types.
  row.option_ids = {red, xl};
  const Id older = catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt).id;
  const Id newer = addProduct("Case", {"CASE-1"});

  const Catalog sorted = catalog().load(CatalogView::Catalog);
  std::vector<std::string> names;
  for (const auto& b : sorted.brands) names.push_back(*b.name);
  EXPECT_THAT(names, ElementsAre("Beta", "Zeta", "alpha"));  // by name, as SQLite compares text
  names.clear();
  for (const auto& b : catalog().load(CatalogView::Inventory).brands) names.push_back(*b.name);
  EXPECT_THAT(names, ElementsAre("Zeta", "alpha", "Beta"));

  ASSERT_EQ(sorted.products.size(), 2u);
  EXPECT_EQ(sorted.products[0].id, newer);  // newest first
  EXPECT_EQ(sorted.products[1].id, older);
  // The form says nothing about serials. The flag comes from the product's category, where just
  // the serial one was set, so expiry stays false.
  EXPECT_TRUE(sorted.products[1].is_serial_enabled);
  EXPECT_FALSE(sorted.products[1].is_expiry_enabled);
  EXPECT_EQ(sorted.products[1].cat_name, "Serials");
  EXPECT_FALSE(sorted.products[0].cat_name.has_value());
  // Values in attribute order: Size was created before Colour.
  EXPECT_EQ(sorted.products[1].variants[0].variant_label, "XL / Red");
  EXPECT_THAT(sorted.products[1].variants[0].option_ids, ElementsAre(xl, red));
}

// Deleting a product, from any family of screens, only marks it: its SKUs,
// their stock rows and invoice lines stay, and the reports keep naming it.
TEST_F(CatalogServiceTest, DeletingAProductIsSoftInEveryView) {
  for (CatalogView view : {CatalogView::Catalog, CatalogView::Inventory, CatalogView::Product}) {
    // The view's number makes the code different on each pass. A deleted product keeps its codes,
    // so using the same one again in the next view would be refused.
    const std::string code = "GONE-" + std::to_string(static_cast<int>(view));
    const Id product = addProduct("Gone " + code, {code});
    const Id sku = skuId(code);
    // Two pieces in stock give the summary a quantity to report after the product is deleted.
    stock().procure({sku, 2, 1, kMain, std::nullopt, "", {}, ""});

    catalog().deleteEntity(view, "products", product);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id = ?1 AND deleted_at IS NOT NULL", {product}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE id = ?1", {sku}), 1);
    // The marked product has to vanish from three ways of reading: the full load, the single
    // product, which is refused, and the list. Its rows stay in the tables all the same.
    EXPECT_EQ(find(catalog().load(view), product), nullptr);
    EXPECT_THROW(catalog().product(product), InvalidInput);
    for (const ProductRow& row : catalog().products({}).rows) EXPECT_NE(row.id, product);

    // The flag starts as false so that a summary without this SKU fails too; checking only inside
    // the loop would pass when no row is found.
    bool reported = false;
    for (const auto& row : stock().getStockSummary(kMain)) {
      if (row.sku_id == sku) reported = row.product_name == "Gone " + code && row.available_stock == 2.0;
    }
    EXPECT_TRUE(reported) << code;
    // A second delete changes nothing; an unknown product is refused.
    EXPECT_NO_THROW(catalog().deleteEntity(view, "products", product));
  }
  EXPECT_THROW(catalog().deleteEntity(CatalogView::Catalog, "products", 999), InvalidInput);
}

// SQL can bind values as parameters but not table or column names, so these have to match a known
// list before they become part of a statement. The cases cover an unknown table, SQL text in
// either name, the id column, which may not be written, and a call without any field.
TEST_F(CatalogServiceTest, TableAndColumnNamesComeFromTheKnownList) {
  struct Case {
    const char* table;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"users", {{"name", "x"}}},
      {"brands; DROP TABLE products", {{"name", "x"}}},
      {"brands", {{"name) VALUES ('x'); --", "x"}}},
      {"brands", {{"id", 5}}},
      {"brands", {}},
  };
  for (const auto& c : cases) {
    // Adding and updating are tried with the same cases, since both build their statement from the
    // names passed in.
    EXPECT_THROW(catalog().addLookup(CatalogView::Catalog, c.table, c.fields), InvalidInput) << c.table;
    EXPECT_THROW(catalog().updateEntity(c.table, 1, c.fields), InvalidInput) << c.table;
  }
  // The table branches does exist, so being present in the database is not enough: the name must
  // be one of the catalogue's own.
  EXPECT_THROW(catalog().deleteEntity(CatalogView::Catalog, "branches", 1), InvalidInput);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM brands"), 0);
}

// Just the expiry flag is sent. The serial flag must keep its 0, so an update may not write
// columns the caller did not name.
TEST_F(CatalogServiceTest, UpdateEntitySetsTheNamedColumns) {
  const Id cat = catalog().addLookup(CatalogView::Inventory, "categories", {{"name", "Food"}});
  catalog().updateEntity("categories", cat, {{"is_expiry_enabled", 1}});
  EXPECT_EQ(count("SELECT is_expiry_enabled FROM categories WHERE id = ?1", {cat}), 1);
  EXPECT_EQ(count("SELECT is_serial_enabled FROM categories WHERE id = ?1", {cat}), 0);
}

TEST_F(CatalogServiceTest, ProposedCodes) {
  addProduct("A", {});
  ProductForm form;
  form.name = "B";
  form.product_code = "00041";
  catalog().saveProduct(CatalogView::Catalog, form, {}, std::nullopt);
  // The highest stored product code is 00041, and the proposal keeps its five digits.
  EXPECT_EQ(catalog().proposeProductCode(), "00042");

  const Id size = addAttribute("Size");
  catalog().addLookup(CatalogView::Inventory, "attribute_options",
                      {{"attribute_id", size}, {"value", "S"}, {"code", "07"}});
  const Id colour = addAttribute("Colour");
  // For attribute values the numbering runs within one type: Size already has 07 and goes on with
  // 08, while Colour has no codes yet and starts at 01. Brands, which have no owner, are counted
  // over the whole table.
  EXPECT_EQ(catalog().proposeLookupCode("attribute_options", size), "08");
  EXPECT_EQ(catalog().proposeLookupCode("attribute_options", colour), "01");
  catalog().addLookup(CatalogView::Inventory, "brands", {{"name", "X"}, {"code", "10"}});
  EXPECT_EQ(catalog().proposeLookupCode("brands", std::nullopt), "11");
  // The table name passes the same kind of check here as on a write, so an unknown one is refused
  // instead of yielding a first code.
  EXPECT_THROW(catalog().proposeLookupCode("units", std::nullopt), InvalidInput);
}

// A screen that does not show the price lists, the picture or the options
// sends a kept SKU without them: they stay as stored, and so do its id and
// stock. What it sends is written.
TEST_F(CatalogServiceTest, AKeptSkuKeepsWhatTheSaveLeavesOut) {
  const Id size = addAttribute("Size");
  const Id small = addOption(size, "S");
  ProductForm form;
  form.name = "Lamp";
  form.product_code = "00005";
  auto row = skuRow("LAMP-1", 20, 8);
  row.wholesale_price = 18;
  row.online_price = 19;
  row.image = pngDataUrl(16, 16);
  row.option_ids = std::vector<Id>{small};
  const Id product = catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt).id;
  const Id id = skuId("LAMP-1");
  stock().procure({id, 4, 8, kMain, kVendor, "BILL-9", {}, ""});

  // Just the id and the sale price are set. The fields of the input can tell "not sent" from a
  // value, and even the SKU code may be left out: the result still names LAMP-1.
  SkuInput sent;
  sent.id = id;
  sent.sale_price = 25;
  ProductForm edit;
  edit.name = "Desk Lamp";  // no product code sent: the stored one stays
  // The result lists the saved SKUs with their ids and codes, and separately the ids that were
  // removed. Nothing may be removed here, since the one stored SKU is named by its id.
  const SaveResult saved = catalog().saveProduct(CatalogView::Catalog, edit, {sent}, product);
  ASSERT_EQ(saved.skus.size(), 1u);
  EXPECT_EQ(saved.skus[0].id, id);
  EXPECT_EQ(saved.skus[0].sku, "LAMP-1");
  EXPECT_TRUE(saved.removed.empty());

  const ProductDetail detail = catalog().product(product);
  EXPECT_EQ(detail.name, "Desk Lamp");
  EXPECT_EQ(detail.code, "00005");
  ASSERT_EQ(detail.skus.size(), 1u);
  const SkuDetail& s = detail.skus[0];
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.sku, "LAMP-1");
  EXPECT_EQ(s.sale_price, 25);
  // The cost was not sent, so it stays at 8 while the sale price moves from 20 to 25.
  EXPECT_EQ(s.cost_price, 8);
  EXPECT_EQ(s.wholesale_price, 18);
  EXPECT_EQ(s.online_price, 19);
  EXPECT_TRUE(s.has_image);
  EXPECT_THAT(s.option_ids, ElementsAre(small));
  // The product's details only say whether there is a picture; the picture itself is read by a
  // separate call with the SKU's id.
  EXPECT_EQ(catalog().picture(id), pngDataUrl(16, 16));
  EXPECT_EQ(stock().onHand(id, kMain), 4);

  // An empty picture removes it; an empty price field is 0.
  sent.sale_price = TypedNumber();
  sent.image = std::string();
  // A zero that is sent is a value and gets written, so wholesale drops from 18 to 0. A
  // default-built TypedNumber leaves the stored sale price at 25, and an empty text for the
  // picture clears it, where no value at all would keep it.
  sent.wholesale_price = 0;
  catalog().saveProduct(CatalogView::Catalog, edit, {sent}, product);
  EXPECT_EQ(catalog().picture(id), "");
  EXPECT_EQ(catalog().product(product).skus[0].wholesale_price, 0);
  EXPECT_EQ(catalog().product(product).skus[0].sale_price, 25);
}

// A SKU that anything recorded names is never deleted by a save that leaves
// it out: the whole save is refused and nothing changes. One without history
// goes.
TEST_F(CatalogServiceTest, ASkuWithHistoryIsNotRemoved) {
  // The package line below refers to package 1, so that package is created first.
  db().execute("INSERT INTO packages (id, package_name) VALUES (1, 'Deal')");
  // Another SKU's row at the first branch: the ledger is walked branch by
  // branch, and the rows below sit at the last one.
  addProduct("Other", {"OTHER-1"});
  stock().procure({skuId("OTHER-1"), 1, 1, kMain, std::nullopt, "", {}, ""});
  struct Case {
    const char* why;
    std::string sql;  // records the history of ?1
  };
  // Each statement records the SKU in a different table, so each kind of reference is proved to
  // block the removal on its own. Mind the purchase line: its product_id column holds the id of a
  // SKU, as does variant_id in the invoice and package lines.
  const std::vector<Case> cases = {
      {"stock row", "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (?1, 3, 'in', 1)"},
      {"serial", "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (?1, 1, 'SN-' || ?1)"},
      {"invoice line", "INSERT INTO invoice_items (invoice_id, product_id, variant_id, quantity) VALUES (1, 1, ?1, 1)"},
      {"package line", "INSERT INTO package_items (package_id, product_id, variant_id) VALUES (1, 1, ?1)"},
      {"purchase line", "INSERT INTO purchase_order_items (product_id, quantity) VALUES (?1, 2)"},
  };
  for (const Case& c : cases) {
    const std::string code = std::string("H-") + c.why;
    // Each product gets two SKUs: one receives the history, the other stays free of it, so that
    // the second half can show the free one going.
    const Id product = addProduct(c.why, {code, code + "-free"});
    const Id kept = skuId(code);
    const Id free = skuId(code + "-free");
    db().execute(c.sql, {kept});
    const std::string before = catalogueState();

    ProductForm form;
    form.name = c.why;
    try {
      // The rows name neither stored SKU, so both would be removed and a new one added. The
      // history of one is enough to refuse the lot: the free SKU stays and the new code must not
      // appear.
      catalog().saveProduct(CatalogView::Catalog, form, {skuRow("NEW-" + code)}, product);
      ADD_FAILURE() << c.why << ": removed";
    } catch (const InvalidInput& e) {
      EXPECT_EQ(std::string(e.what()), "SKU " + code + " has history") << c.why;
    }
    EXPECT_EQ(catalogueState(), before) << c.why;

    // Keeping it and dropping the other one works.
    auto keep = skuRow(code);
    keep.id = kept;
    // With the SKU that has history named by its id, the same edit goes through, and the result
    // reports the id of the one that was dropped.
    const SaveResult saved = catalog().saveProduct(CatalogView::Inventory, form, {keep}, product);
    EXPECT_THAT(saved.removed, ElementsAre(free)) << c.why;
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE product_id = ?1", {product}), 1) << c.why;
  }
}

// Figures typed on a form: money to the cent and never negative,
// percentages 0..100, one value per attribute type, a known type; a refused
// row writes nothing.
TEST_F(CatalogServiceTest, BadFiguresAreRefusedAndNothingIsWritten) {
  const Id size = addAttribute("Size");
  const Id small = addOption(size, "S");
  const Id large = addOption(size, "L");
  struct Case {
    const char* why;
    // Receives a row and a form that are valid so far and spoils one thing, so the message
    // expected can come from that change alone.
    std::function<void(SkuInput&, ProductForm&)> change;
    std::string message;  // empty: accepted
  };
  // Tax has one message for both ends of its range. The discount has two: below zero it is refused
  // as negative, while the limit of 100 applies to percentages, which is why 150 passes once the
  // type is fixed.
  const std::vector<Case> cases = {
      {"negative sale price", [](SkuInput& r, ProductForm&) { r.sale_price = -1; },
       "SKU X-1: the sale price cannot be negative."},
      {"negative cost", [](SkuInput& r, ProductForm&) { r.cost_price = -0.01; },
       "SKU X-1: the cost price cannot be negative."},
      {"negative wholesale", [](SkuInput& r, ProductForm&) { r.wholesale_price = -5; },
       "SKU X-1: the wholesale price cannot be negative."},
      {"tax over 100", [](SkuInput& r, ProductForm&) { r.tax_percent = 100.5; },
       "SKU X-1: the tax % must be between 0 and 100."},
      {"negative tax", [](SkuInput& r, ProductForm&) { r.tax_percent = -1; },
       "SKU X-1: the tax % must be between 0 and 100."},
      {"discount over 100", [](SkuInput& r, ProductForm&) { r.discount_percent = 150; },
       "SKU X-1: the discount % must be between 0 and 100."},
      {"negative discount", [](SkuInput& r, ProductForm&) { r.discount_percent = -2; },
       "SKU X-1: the discount cannot be negative."},
      {"two sizes on one SKU", [&](SkuInput& r, ProductForm&) { r.option_ids = std::vector<Id>{small, large}; },
       "SKU X-1 has two values of Size."},
      {"an unknown value", [](SkuInput& r, ProductForm&) { r.option_ids = std::vector<Id>{999}; },
       "Attribute value 999 not found."},
      {"an unknown type", [](SkuInput&, ProductForm& f) { f.type = "gift"; },
       "The type must be stockable, service or digital."},
      {"a picture too wide", [](SkuInput& r, ProductForm&) { r.image = pngDataUrl(513, 20); },
       "SKU X-1: The picture is 513 x 20 px: at most 512 px on a side is stored."},
      {"a picture of another type", [](SkuInput& r, ProductForm&) { r.image = "data:image/bmp;base64,Qk0AAAA="; },
       "SKU X-1: A picture must be a PNG, JPEG, WebP or GIF image."},
      {"bounds are allowed", [](SkuInput& r, ProductForm&) {
         // The limits themselves belong to the allowed range: a tax of 100, a discount of 0 and a
         // picture of 512 px on each side are accepted, while 513 px is refused above.
         r.tax_percent = 100;
         r.discount_percent = 0;
         r.image = pngDataUrl(512, 512);
       }, ""},
      {"a fixed discount is an amount, not a percentage",
       [](SkuInput& r, ProductForm&) {
         r.discount_type = "fixed";
         r.discount_percent = 150;
       },
       ""},
  };
  for (const Case& c : cases) {
    ProductForm form;
    form.name = "Shoe";
    auto row = skuRow("X-1");
    c.change(row, form);
    // Counted anew for each case because the accepted ones add products; the comparison below is
    // with the state just before this save.
    const auto products = count("SELECT COUNT(*) FROM products");
    if (c.message.empty()) {
      // Accepted rows stay in the database, so each gets its own code; a second X-1 would be
      // refused as belonging to the first product.
      row.sku = std::string("OK ") + c.why;
      EXPECT_NO_THROW(catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt)) << c.why;
      continue;
    }
    try {
      catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt);
      ADD_FAILURE() << c.why << ": accepted";
    } catch (const InvalidInput& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.why;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products) << c.why;
  }

  // Money is kept to the cent, by decimal rules.
  ProductForm form;
  form.name = "Rounded";
  auto row = skuRow("R-1");
  // Stored as 12.35 and 0.3. The comparison below is exact, so the noise of 0.1 + 0.2 must be gone
  // from the stored figure and not merely hidden when it is printed.
  row.sale_price = 12.345;
  row.cost_price = 0.1 + 0.2;
  catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt);
  auto st = db().prepare("SELECT sale_price, cost_price FROM product_skus WHERE sku = 'R-1'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getDouble(0), 12.35);
  EXPECT_EQ(st.getDouble(1), 0.3);
}

// Lookups: names required, codes unique in their table (values: within their
// type) and kept as text, categories at most five levels deep, never under
// themselves.
TEST_F(CatalogServiceTest, LookupRules) {
  // Runs one write that must be refused and compares the message. A mismatch is noted without
  // ending the test, so the rules after it are still checked; an exception of another type is not
  // caught here.
  const auto refused = [&](const std::function<void()>& write, const std::string& message) {
    try {
      write();
      ADD_FAILURE() << "accepted; expected " << message;
    } catch (const InvalidInput& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  };
  const auto add = [&](const std::string& table, const Fields& fields) {
    return catalog().addLookup(CatalogView::Inventory, table, fields);
  };
  add("brands", {{"name", "Acme"}, {"code", "07"}});
  // The blanks are trimmed before the comparison, so this is Acme's code again, and the message
  // shows it trimmed.
  refused([&] { add("brands", {{"name", "Zeta"}, {"code", " 07 "}}); }, "Code 07 is already used by Acme.");
  refused([&] { add("brands", {{"name", "  "}}); }, "Name is required.");
  // A code typed as a number is its digits; blank codes are none, so any
  // number of rows may leave it out.
  const Id seven = add("brands", {{"name", "Seven"}, {"code", std::int64_t{7}}});
  // As text, 7 and 07 are different codes, which is why this row does not collide with Acme's. The
  // typeof test shows that the number was turned into text before it was stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM brands WHERE id = ?1 AND typeof(code) = 'text' AND code = '7'", {seven}), 1);
  add("brands", {{"name", "No code"}, {"code", ""}});
  add("brands", {{"name", "No code either"}, {"code", ""}});
  // Blank codes are stored as NULL rather than as empty text, so they do not count as equal to one
  // another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM brands WHERE code IS NULL"), 2);
  // Changing a code follows the same rule as adding one.
  refused([&] { catalog().updateEntity("brands", seven, {{"code", "07"}}); }, "Code 07 is already used by Acme.");

  const Id size = add("product_attributes", {{"name", "Size"}, {"code", "01"}});
  const Id colour = add("product_attributes", {{"name", "Colour"}, {"code", "02"}});
  add("attribute_options", {{"attribute_id", size}, {"value", "S"}, {"code", "01"}});
  refused([&] { add("attribute_options", {{"attribute_id", size}, {"value", "M"}, {"code", "01"}}); },
          "Code 01 is already used by S.");
  add("attribute_options", {{"attribute_id", colour}, {"value", "Red"}, {"code", "01"}});  // another type
  refused([&] { add("attribute_options", {{"attribute_id", 999}, {"value", "X"}}); }, "Attribute type 999 not found.");
  refused([&] { add("attribute_options", {{"attribute_id", size}, {"value", ""}}); }, "Value is required.");

  // A chain of five levels: nothing goes under the fifth.
  std::vector<Id> chain;
  // After the loop chain[n] holds the category at level n + 1, so chain[4] is the fifth and
  // deepest, and chain[2] the third.
  for (int level = 1; level <= 5; ++level) {
    Fields fields{{"name", "Level " + std::to_string(level)}};
    if (!chain.empty()) fields.emplace_back("parent_id", chain.back());
    chain.push_back(add("categories", fields));
  }
  refused([&] { add("categories", {{"name", "Six"}, {"parent_id", chain[4]}}); }, "Max 5 levels allowed!");
  const Id branch = add("categories", {{"name", "Side"}});
  const Id leaf = add("categories", {{"name", "Side leaf"}, {"parent_id", branch}});
  // Moving a two-level branch under level 4 would make six levels.
  refused([&] { catalog().updateEntity("categories", branch, {{"parent_id", chain[3]}}); }, "Max 5 levels allowed!");
  // Under level 3 the same branch fits exactly: it becomes level 4 and its leaf level 5. The depth
  // check has to count the levels below the category being moved, not just the category itself.
  catalog().updateEntity("categories", branch, {{"parent_id", chain[2]}});
  // This depends on the move just made: the leaf now sits below chain[0], so placing chain[0]
  // under it would close a loop. The move would also be too deep, yet the message about the loop
  // is the one expected.
  refused([&] { catalog().updateEntity("categories", chain[0], {{"parent_id", leaf}}); },
          "A category cannot be placed under itself.");

  // The tree comes depth first with its levels.
  std::vector<std::string> tree;
  // A category is followed by what lies below it before its sibling comes, so Level 5 stands
  // between Level 4 and Side, both of which are children of Level 3.
  for (const auto& c : catalog().lookups(CatalogView::Inventory).categories) {
    tree.push_back(std::to_string(c.level) + " " + c.name);
  }
  EXPECT_THAT(tree, ElementsAre("1 Level 1", "2 Level 2", "3 Level 3", "4 Level 4", "5 Level 5", "4 Side",
                                "5 Side leaf"));
}

TEST_F(CatalogServiceTest, OneProductWithEverySku) {
  const Id size = addAttribute("Size");
  const Id colour = addAttribute("Colour");
  const Id small = addOption(size, "S");
  const Id red = addOption(colour, "Red");
  ProductForm form;
  form.name = "Tee";
  auto row = skuRow("TEE-1", 100, 60);
  row.discount_percent = 10;
  row.overhead_cost = 5;
  // Given with the colour first, to show that the label follows the order in which the attribute
  // types were created.
  row.option_ids = std::vector<Id>{red, small};
  const Id product = catalog().saveProduct(CatalogView::Catalog, form, {row}, std::nullopt).id;
  // A SKU written around the screens, its figures NULL.
  db().execute("INSERT INTO product_skus (product_id, sku, sale_price, cost_price, discount_type) "
               "VALUES (?1, NULL, NULL, NULL, NULL)",
               {product});

  const ProductDetail d = catalog().product(product);
  ASSERT_EQ(d.skus.size(), 2u);
  EXPECT_EQ(d.skus[0].variant_label, "S / Red");
  EXPECT_EQ(d.skus[0].net, "25.00");     // 90 - 65
  EXPECT_EQ(d.skus[0].profit, "25.00");  // 100 - 10 - 65
  EXPECT_FALSE(d.skus[1].sku.has_value());
  // A NULL price stays absent in the details, so a screen can tell it from a price of 0; for the
  // net figure it counts as 0.
  EXPECT_FALSE(d.skus[1].sale_price.has_value());
  EXPECT_EQ(d.skus[1].net, "0.00");
  // The attribute types are gathered from the options of the product's SKUs and come in their own
  // order, not in the order the options were sent.
  EXPECT_THAT(d.attribute_ids, ElementsAre(size, colour));
  EXPECT_THROW(catalog().product(999), InvalidInput);
}

TEST_F(CatalogServiceTest, TheProductListPagesAndFiltersInSql) {
  const Id food = catalog().addLookup(CatalogView::Inventory, "categories", {{"name", "Food"}});
  const Id tea = catalog().addLookup(CatalogView::Inventory, "categories", {{"name", "Tea"}, {"parent_id", food}});
  const Id acme = catalog().addLookup(CatalogView::Inventory, "brands", {{"name", "Acme"}});
  const auto product = [&](const std::string& name, std::optional<Id> category, std::optional<Id> brand,
                           std::vector<std::string> codes) {
    ProductForm form;
    form.name = name;
    form.category_id = category;
    form.brand_id = brand;
    // The prefix occurs in no name or SKU code, so the search for p-green can find the product
    // through its product code only.
    form.product_code = "P-" + name;
    std::vector<SkuInput> rows;
    for (const auto& code : codes) rows.push_back(skuRow(code));
    return catalog().saveProduct(CatalogView::Catalog, form, rows, std::nullopt).id;
  };
  const Id green = product("Green tea", tea, acme, {"GT-1"});
  // RC_2 holds the one underscore among these names and codes. In an SQL LIKE pattern an
  // underscore matches any character, so without escaping the search for it would return the other
  // products as well.
  const Id rice = product("Rice", food, std::nullopt, {"RC-1", "RC_2"});
  std::vector<std::string> many;
  // The many SKUs serve two checks: big-2 matches BIG-2 and BIG-20 to BIG-24, yet the product must
  // be listed once, and the row carries only its first SKUs together with the full count.
  for (int i = 0; i < 25; ++i) many.push_back("BIG-" + std::to_string(i));
  const Id big = product("Big box", std::nullopt, acme, many);
  stock().procure({skuId("BIG-0"), 6, 1, kMain, std::nullopt, "", {}, ""});

  const auto ids = [&](ProductFilter f) {
    std::vector<Id> out;
    for (const auto& row : catalog().products(f).rows) out.push_back(row.id);
    return out;
  };
  struct Case {
    const char* why;
    ProductFilter filter;
    std::vector<Id> expected;
  };
  const auto text = [](const char* t) {
    ProductFilter f;
    f.text = t;
    return f;
  };
  // Rice is in Food itself and Green tea in Tea, which lies below Food, so filtering by Food has
  // to return both.
  ProductFilter inFood;
  inFood.categoryId = food;
  ProductFilter byAcme;
  byAcme.brandId = acme;
  const std::vector<Case> cases = {
      {"everything, newest first", {}, {big, rice, green}},
      {"a name, any case", text("RICE"), {rice}},
      {"a product code", text("p-green"), {green}},
      {"a SKU code", text("big-2"), {big}},
      {"a wildcard taken literally", text("_"), {rice}},
      {"a category takes the ones below it", inFood, {rice, green}},
      {"a brand", byAcme, {big, green}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.filter), c.expected) << c.why;

  ProductFilter paged;
  // Pages count from 0. Three products at two per page leave one row on page 1, while the total
  // stays 3 on each page.
  paged.pageSize = 2;
  paged.page = 1;
  // The stock figures in the rows are for this branch, where six pieces of BIG-0 were booked
  // above.
  paged.branchId = kMain;
  const ProductPage second = catalog().products(paged);
  EXPECT_EQ(second.total, 3);
  ASSERT_EQ(second.rows.size(), 1u);
  paged.page = 0;
  const ProductPage first = catalog().products(paged);
  EXPECT_EQ(first.total, 3);
  const ProductRow& box = first.rows.at(0);
  // sku_count tells the real number, 25, although the list of SKUs in the row ends at kListedSkus.
  EXPECT_EQ(box.sku_count, 25);
  EXPECT_EQ(box.skus.size(), static_cast<std::size_t>(CatalogService::kListedSkus));
  EXPECT_EQ(box.skus[0].stock, 6);
  EXPECT_EQ(box.net, "4.00");
  paged.page = 5;
  EXPECT_EQ(catalog().products(paged).total, 3);  // past the end: no rows, still the count
  // A page size above the limit is refused rather than quietly reduced, so a caller cannot mistake
  // a shortened page for a full one.
  paged.pageSize = 101;
  EXPECT_THROW(catalog().products(paged), InvalidInput);
}

// Created first, the pencil matches AB-1 only through its name, so its PH-1 must still come after
// the codes that match. The whole code leads, then the longer codes that begin with it. AB-12 fits
// too but belongs to a deleted product and must not appear.
TEST_F(CatalogServiceTest, TheSkuTypeAheadIsLimitedAndPutsTheWholeCodeFirst) {
  addProduct("Pencil AB-1 holder", {"PH-1"});
  addProduct("Pen", {"AB-1", "AB-10", "AB-11"});
  const Id gone = addProduct("Old", {"AB-12"});
  catalog().deleteEntity(CatalogView::Catalog, "products", gone);

  const auto codes = [&](const std::string& text, int limit) {
    std::vector<std::string> out;
    // The code is optional in a hit; it can be dereferenced here because each SKU in this test has
    // one.
    for (const auto& hit : catalog().searchSkus({text, limit, std::nullopt})) out.push_back(*hit.sku);
    return out;
  };
  EXPECT_THAT(codes("AB-1", 10), ElementsAre("AB-1", "AB-10", "AB-11", "PH-1"));
  // The limit has to apply after the sorting: cut earlier, the two places could go to other
  // matches and the whole code might be missing.
  EXPECT_THAT(codes("ab-1", 2), ElementsAre("AB-1", "AB-10"));
  EXPECT_THAT(codes("pencil", 10), ElementsAre("PH-1"));
  // Blank text finds nothing instead of matching each SKU. A limit of 51 is refused, as an
  // oversized page is in the product list.
  EXPECT_TRUE(codes("  ", 10).empty());
  EXPECT_THROW(catalog().searchSkus({"AB", 51, std::nullopt}), InvalidInput);
}

TEST_F(CatalogServiceTest, TheWholeCatalogueIsRefusedAboveItsLimit) {
  // Starts without SKUs, so the statement below decides exactly how many there are.
  const Id product = addProduct("Screws", {});
  db().execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
      "INSERT INTO product_skus (product_id, sku) SELECT ?1, 'S-' || i FROM n",
      {product, CatalogService::kRefreshDataLimit});
  // The recursive query yields the numbers 1 to ?2, which makes exactly the permitted count. At
  // the limit the catalogue still loads in full; the refusal begins with the next SKU.
  EXPECT_EQ(catalog().load(CatalogView::Catalog).products.at(0).variants.size(),
            static_cast<std::size_t>(CatalogService::kRefreshDataLimit));
  db().execute("INSERT INTO product_skus (product_id, sku) VALUES (?1, 'ONE-MORE')", {product});
  // Above the limit the load must throw rather than return a shortened catalogue that looks
  // complete. Only part of the message is compared, the part that tells the user where to go
  // instead.
  try {
    catalog().load(CatalogView::Catalog);
    FAIL() << "loaded";
  } catch (const InvalidInput& e) {
    EXPECT_THAT(e.what(), HasSubstr("use the product list"));
  }
}

}  // namespace
}  // namespace tradevane::inventory
