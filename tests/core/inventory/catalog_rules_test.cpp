/*
 * Checks the catalogue's plain calculations without a database: SKU codes built from segments,
 * proposed next codes, category depth, profit figures, and the reading and rounding of decimals.
 * The tests walk tables of cases and, in most loops, stream the case's name or input into the
 * failure message, so a broken row can be found. Two helpers supply the segments and lookup lists,
 * by value, so a test can alter its copy without touching another's. Expected amounts and codes
 * are compared as exact text, padding and sign included. The locale test changes state of the
 * whole process and has to put it back before it ends.
 */
#include "core/inventory/catalog_rules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace tradevane::inventory {
namespace {

// Five characters of product code, two of brand, two of category, in that order: product 00012,
// brand code 3 and category code 07 give 00012 03 07.
std::vector<SkuSegment> seededSegments() {
  return {{1, "product", "Product ID", 5, 1, true},
          {2, "brand", "Brand", 2, 2, true},
          {3, "category", "Category", 2, 3, true}};
}

// Brands 4 and 5 have no usable code in two different ways, NULL and empty text; both must fall
// back to the id. Attribute ids 20 and 21 are the numbers the attr_ segment keys refer to.
CatalogLookups sampleLookups() {
  CatalogLookups l;
  l.segments = seededSegments();
  l.brands = {{3, "Acme", "3"}, {4, "NoCode", std::nullopt}, {5, "EmptyCode", ""}};
  l.categories = {{7, "Shoes", "07", std::nullopt, 0, 0}, {8, "Socks", std::nullopt, std::nullopt, 0, 0}};
  l.attributes = {{20, "Size", "01"}, {21, "Colour", "02"}};
  // The lower-case xl shows the upper-casing. Ü takes two bytes in UTF-8, so padding Ü1 to three
  // must count characters and give 0Ü1; counted in bytes it would already look full.
  l.attributeOptions = {
      {100, 20, "Small", "5"}, {101, 20, "Extra large", "xl"}, {102, 21, "Red", std::nullopt}, {103, 21, "Blue", "Ü1"}};
  return l;
}

TEST(ComposeSkuCode, FollowsTheSegments) {
  struct Case {
    const char* name;
    std::vector<SkuSegment> segments;
    const char* productCode;  // nullptr: none
    Id brand;                 // 0: none chosen
    Id category;
    std::vector<Id> options;
    std::string expected;
  };
  const auto seeded = seededSegments();
  auto withSize = seeded;
  withSize.push_back({4, "attr_20", "Size", 2, 4, true});
  auto disabled = seeded;
  for (auto& s : disabled) s.enabled = false;
  auto zeroLength = seeded;
  zeroLength[1].len = 0;
  auto negativeLength = seeded;
  negativeLength[1].len = -1;
  // The vector keeps its order and just pos changes, so the result can follow the positions alone:
  // 03, 07, then 00012.
  auto reordered = seeded;
  reordered[0].pos = 9;  // product code last
  // The label is written in lower case on purpose: attribute 21 is named Colour, and the two must
  // still meet.
  auto byColour = seeded;
  byColour.push_back({5, "attr_21", "colour", 3, 4, true});
  // An empty segment list and a list with each segment disabled are different cases: the first
  // falls back to the bare product code, the second gives an empty code.
  const std::vector<Case> cases = {
      {"seeded example", seeded, "00012", 3, 7, {}, "000120307"},
      {"attribute segment pads its option code", withSize, "00012", 3, 7, {100}, "00012030705"},
      {"no segments at all gives the product code", {}, "00012", 3, 7, {}, "00012"},
      {"no enabled segments gives an empty code", disabled, "00012", 3, 7, {}, ""},
      {"length 0 counts as two", zeroLength, "00012", 3, 7, {}, "000120307"},
      {"a negative length keeps nothing of the value", negativeLength, "00012", 3, 7, {}, "0001207"},
      // Kept whole: cut, product 100000 would read as product 10000.
      {"value longer than the segment is kept whole", seeded, "123456", 3, 7, {}, "1234560307"},
      {"brand without code contributes its id", seeded, "1", 4, 7, {}, "000010407"},
      {"brand with an empty code contributes its id", seeded, "1", 5, 7, {}, "000010507"},
      {"no brand chosen gives zeros", seeded, "1", 0, 7, {}, "000010007"},
      {"category without code contributes its id", seeded, "1", 3, 8, {}, "000010308"},
      {"codes are upper-cased", withSize, "ab", 3, 7, {101}, "000AB0307XL"},
      {"option without code contributes its id", byColour, "1", 3, 7, {102}, "000010307102"},
      {"attribute label matches the name in any case", byColour, "1", 3, 7, {103}, "0000103070Ü1"},
      {"no option of the attribute chosen gives zeros", withSize, "1", 3, 7, {102}, "00001030700"},
      {"order follows the positions", reordered, "12", 3, 7, {}, "030700012"},
      {"missing product code is empty", seeded, nullptr, 3, 7, {}, "000000307"},
  };
  for (const auto& c : cases) {
    CatalogLookups lists = sampleLookups();
    lists.segments = c.segments;
    SkuCodeForm form;
    if (c.productCode) form.product_code = c.productCode;
    // Leaving brand_id unset is what "none chosen" means to the rule; a stored 0 would be an id.
    // The category needs no such test, since each case names one.
    if (c.brand) form.brand_id = c.brand;
    form.category_id = c.category;
    EXPECT_EQ(composeSkuCode(form, c.options, lists), c.expected) << c.name;
  }
}

// The highest number found in the codes plus one, padded to the length of the product segment.
// P-12 counts as 12, so the next code is 00013.
TEST(NextProductCode, ProposesTheNextNumber) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> codes;
    std::vector<SkuSegment> segments;
    std::string expected;
  };
  std::vector<std::optional<std::string>> oneToNine;
  for (int i = 1; i <= 9; ++i) oneToNine.push_back("0000" + std::to_string(i));
  auto productOf3 = seededSegments();
  productOf3[0].len = 3;
  auto productOf0 = seededSegments();
  productOf0[0].len = 0;
  // Zero and negative lengths part ways here: after 4, length 0 falls back to five and gives
  // 00005, while -2 pads nothing and gives 5.
  auto productNegative = seededSegments();
  productNegative[0].len = -2;
  // The thirty-digit case does not fit a 64-bit integer, so the sum must keep each digit; going
  // through a double would lose the last ones.
  const std::vector<Case> cases = {
      {"no products", {}, seededSegments(), "00001"},
      {"after 00001 to 00009", oneToNine, seededSegments(), "00010"},
      {"after 99999 the code grows, never cut", {"99999"}, seededSegments(), "100000"},
      {"only digits count", {"P-12", "A7B", std::nullopt, "none"}, seededSegments(), "00013"},
      {"segment length", {"4"}, productOf3, "005"},
      {"length 0 means 5", {"4"}, productOf0, "00005"},
      {"a negative length pads nothing", {"4"}, productNegative, "5"},
      {"no product segment means 5", {"4"}, {}, "00005"},
      {"digit runs longer than any integer",
       {"123456789012345678901234567890"},
       seededSegments(),
       "123456789012345678901234567891"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextProductCode(c.codes, c.segments), c.expected) << c.name;
}

// Reading starts at the first character: 5kg counts as 5 and leads to 06, but " 9" counts as
// nothing because of its blank and leads to 01. Codes past 99 grow to three digits.
TEST(NextLookupCode, ProposesTheNextTwoDigitCode) {
  struct Case {
    std::vector<std::optional<std::string>> codes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"01", "07", "A2"}, "08"},
      {{}, "01"},
      {{std::nullopt, "", "X"}, "01"},
      {{"01", "02", "03"}, "04"},
      {{"10"}, "11"},
      {{"5kg", "3"}, "06"},
      {{"99"}, "100"},
      {{" 9"}, "01"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // NULL is spelled out because an empty optional must not be dereferenced, and to tell it from
    // an empty code in the message.
    for (const auto& code : c.codes) joined += (code ? *code : "NULL") + ",";
    EXPECT_EQ(nextLookupCode(c.codes), c.expected) << joined;
  }
}

// A root is level 1 and so is an unknown id such as 42. The orphan's missing parent 99 still
// counts as a step, giving 2. Categories 7 and 8 name each other, so the walk must stop at one it
// has already met, or it would not end.
TEST(CategoryLevel, CountsTheChainToTheRoot) {
  const std::vector<Category> tree = {
      {1, "Root", "01", std::nullopt, 0, 0},
      {2, "L2", "02", 1, 0, 0},
      {3, "L3", "03", 2, 0, 0},
      {4, "L4", "04", 3, 0, 0},
      {5, "L5", "05", 4, 0, 0},
      {6, "Orphan", "06", 99, 0, 0},
      {7, "LoopA", "07", 8, 0, 0},
      {8, "LoopB", "08", 7, 0, 0},
  };
  struct Case {
    Id id;
    int expected;
  };
  for (const Case& c : std::vector<Case>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 2}, {42, 1}, {7, 2}}) {
    EXPECT_EQ(categoryLevel(tree, c.id), c.expected) << "category " << c.id;
  }
}

// Mind the order of the arguments: tax comes before discount, although the discount is taken off
// first.
Sku pricing(double s, double c, double o, double t, double d) {
  Sku sku;
  sku.sale_price = s;
  sku.cost_price = c;
  sku.overhead_cost = o;
  sku.tax_percent = t;
  sku.discount_percent = d;
  return sku;
}

// Tax is taken on the discounted price. With 100 less 10 %, a 10 % tax is 9 and the net 16.00;
// taxed on the full 100 it would be 15.00.
TEST(CalcNet, DiscountThenCostsThenTax) {
  struct Case {
    const char* name;
    Sku sku;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"costs only", pricing(100, 60, 5, 0, 0), "35.00"},
      {"p = 90; 90 - 65 - 9", pricing(100, 60, 5, 10, 10), "16.00"},
      {"a loss", pricing(100, 120, 0, 0, 0), "-20.00"},
      {"nothing", pricing(0, 0, 0, 0, 0), "0.00"},
      {"rounded to the cent", pricing(10, 3.333, 0, 0, 0), "6.67"},
      {"missing values count as 0", Sku{}, "0.00"},
      // 1 - 0.175 is held as 0.82499999999999995...: still half a cent up.
      {"tax leaves a half cent", pricing(1, 0, 0, 17.5, 0), "0.83"},
      // 10 - 9.995 is held as 0.0050000000000007...; and the other way round.
      {"cost leaves a half cent", pricing(10, 9.995, 0, 0, 0), "0.01"},
      {"a half-cent loss", pricing(9.995, 10, 0, 0, 0), "-0.01"},
      {"discount to the cent", pricing(19.99, 10, 0, 0, 12.5), "7.49"},  // p = 17.49125
  };
  for (const auto& c : cases) EXPECT_EQ(calcNet(c.sku), c.expected) << c.name;
}

// Tax plays no part here. A percentage overhead is taken on the sale price before discount: 200 -
// 20 - 60 - 10 gives 110.00, where 5 % of the discounted 180 would give 111.00.
TEST(InventoryProfit, PercentOrFixedByType) {
  struct Case {
    const char* name;
    Sku sku;
    std::string expected;
  };
  auto make = [](double s, double c, double d, const char* dt, double o, const char* ot) {
    Sku sku;
    sku.sale_price = s;
    sku.cost_price = c;
    sku.discount_percent = d;
    sku.discount_type = dt;
    sku.overhead_cost = o;
    sku.overhead_type = ot;
    return sku;
  };
  const std::vector<Case> cases = {
      {"percent discount, fixed overhead", make(100, 60, 10, "percent", 5, "fixed"), "25.00"},
      {"fixed discount", make(100, 60, 10, "fixed", 5, "fixed"), "25.00"},
      {"percent overhead", make(200, 60, 10, "percent", 5, "percent"), "110.00"},
      {"no type means fixed", make(100, 60, 3, "", 5, ""), "32.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(inventoryProfitFigure(&c.sku), c.expected) << c.name;
  // With no SKU at all the figure is still a printable zero.
  EXPECT_EQ(inventoryProfitFigure(nullptr), "0.00");
}

// Halves go away from zero on either side, so -0.125 becomes -0.13. The tolerance for binary noise
// must stay tiny, as 1.004999 still rounds down. 1e20 is beyond a 64-bit integer and must keep its
// digits.
TEST(ToFixed2, RoundsTheDecimalAmountToTheCent) {
  struct Case {
    double value;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{0, "0.00"},
                                         {1.005, "1.01"},  // held just below 1.005, still a half cent
                                         {0.125, "0.13"},
                                         {2.675, "2.68"},
                                         {8.345, "8.35"},
                                         {1.004999, "1.00"},
                                         {1234567.891, "1234567.89"},
                                         {1234567.895, "1234567.90"},
                                         {0.1 + 0.2, "0.30"},
                                         {-0.125, "-0.13"},
                                         {-2.675, "-2.68"},
                                         {-0.001, "0.00"},  // nothing left: no minus sign
                                         {-0.0, "0.00"},
                                         {9.995, "10.00"},
                                         {99.999, "100.00"},
                                         {1e-300, "0.00"},
                                         {123456789012345.67, "123456789012345.67"},
                                         {1e20, "100000000000000000000.00"}}) {
    EXPECT_EQ(toFixed2(c.value), c.expected) << c.value;
  }
}

// The whole text has to be one number, blanks around it aside. Reading up to the first odd
// character would turn "12,5" into 12 and "1 000" into 1, so such text yields no value, as does a
// number too large for a double.
TEST(ParseDecimal, ReadsTypedNumbers) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  for (const Case& c : std::vector<Case>{{"12.5", 12.5},
                                         {" 3 ", 3},
                                         {"\t-4.25\n", -4.25},
                                         {"+7", 7},
                                         {".5", 0.5},
                                         {"5.", 5},
                                         {"1e3", 1000},
                                         {"0019.99", 19.99},
                                         {"", std::nullopt},
                                         {"  ", std::nullopt},
                                         {"abc", std::nullopt},
                                         {"5abc", std::nullopt},
                                         {"12,5", std::nullopt},
                                         {"1 000", std::nullopt},
                                         {"--1", std::nullopt},
                                         {"+-1", std::nullopt},
                                         {"0x10", std::nullopt},
                                         {"inf", std::nullopt},
                                         {"nan", std::nullopt},
                                         {"1e999", std::nullopt},
                                         {".", std::nullopt}}) {
    EXPECT_EQ(parseDecimal(c.text), c.expected) << '"' << c.text << '"';
  }
}

// The window toolkit switches the program to the user's locale; a decimal
// comma there must not change how amounts are read or written.
TEST(ParseDecimal, NumbersIgnoreTheLocale) {
  // Copied into a string because the text setlocale returns may be overwritten by the next call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
  bool switched = false;
  // The short circuit stops at the first locale that is accepted, so a later name does not replace
  // it.
  for (const char* name : names) switched = switched || std::setlocale(LC_ALL, name) != nullptr;
  // A locale can be accepted and still use a point, which would prove nothing. The skip leaves the
  // test at once, so the old locale is restored first.
  if (!switched || std::localeconv()->decimal_point[0] != ',') {
    std::setlocale(LC_ALL, previous.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  // Results are collected under the foreign locale and compared after the old one is back, so the
  // checks and their messages run under the usual locale.
  const auto read = parseDecimal("19.99");
  const auto comma = parseDecimal("19,99");
  const std::string written = toFixed2(1234.5);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(read, 19.99);
  EXPECT_EQ(comma, std::nullopt);
  EXPECT_EQ(written, "1234.50");
}

// Doubles are compared exactly: the sum 0.1 + 0.2 must become the very double that 0.3 is. Near
// 1e17 neighbouring doubles lie 16 apart, so that last value must come back untouched.
TEST(CleanDecimal, DropsTheNoiseOfAdditions) {
  struct Case {
    double value;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{0.1 + 0.2, 0.3},
                                         {0.1 + 0.2 - 0.3, 0},
                                         {1.1 + 2.2, 3.3},
                                         {-(0.1 + 0.7), -0.8},
                                         {0.123456789, 0.123456789},
                                         {2.5, 2.5},
                                         {-4, -4},
                                         {1234567.1 + 0.2, 1234567.3},
                                         {1e17 + 16, 1e17 + 16}}) {
    EXPECT_EQ(cleanDecimal(c.value), c.expected) << c.value;
  }
  // Since -0.0 equals 0.0, an ordinary comparison would not notice the sign.
  EXPECT_FALSE(std::signbit(cleanDecimal(-1e-12)));  // no -0
}

}  // namespace
}  // namespace tradevane::inventory
