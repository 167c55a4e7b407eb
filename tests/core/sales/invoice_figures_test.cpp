/*
 * Checks the money arithmetic of an invoice without a database: the totals computed from lines and
 * bill fields, and the rounding to cents. The expected totals come from a JSON table, so a new
 * case needs no new code here.
 */
#include "core/sales/invoice_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

namespace tradevane::sales {
namespace {

// The shared table of cases: the page's figures are tested against the same file.
TEST(InvoiceFigures, SharedTableOfCases) {
  std::ifstream file(std::string(TRADEVANE_SOURCE_DIR) + "/tests/fixtures/invoice_figures.json");
  ASSERT_TRUE(file) << "the figures table is missing";
  const auto table = nlohmann::json::parse(file);
  // With no cases the loop below would run zero times and the test would pass without checking
  // anything.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    std::vector<FigureLine> lines;
    for (const auto& l : c.at("lines")) {
      // Filled by position: the order must stay that of FigureLine's fields, or two numbers could
      // change places without a compile error.
      lines.push_back({l.at("qty").get<double>(), l.at("price").get<double>(), l.at("tax").get<double>(),
                       l.at("discount").get<double>(), l.at("isReturn").get<bool>(), l.at("isReplace").get<bool>()});
    }
    // Only paidBefore may be left out of a case, and then counts as 0; any other missing key
    // throws.
    const BillFields bill{c.at("payment").get<double>(), c.at("discount").get<double>(),
                          c.at("discountType").get<std::string>(), c.at("finalTax").get<double>(),
                          c.value("paidBefore", 0.0)};
    const Figures f = computeFigures(lines, bill);
    const auto& e = c.at("expect");
    const std::pair<const char*, double> got[] = {
        {"salesAmount", f.salesAmount}, {"returnedAmount", f.returnedAmount}, {"subTotal", f.subTotal},
        {"discountAmount", f.discountAmount}, {"taxAmount", f.taxAmount}, {"grossTotal", f.grossTotal},
        {"billDiscount", f.billDiscount}, {"billTax", f.billTax}, {"netTotal", f.netTotal},
        {"balance", f.balance}, {"change", f.change}, {"refund", f.refund}};
    for (const auto& [name, value] : got) {
      EXPECT_DOUBLE_EQ(value, e.at(name).get<double>()) << name;
      // -0.0 compares equal to 0, so the check above cannot see it and the sign needs its own
      // test.
      EXPECT_FALSE(std::signbit(value) && value == 0) << name << " is -0";
    }
  }
}

TEST(InvoiceFigures, RoundsToTheCentHalvesAwayFromZeroNeverMinusZero) {
  // 1.005 and 2.675 are stored slightly below their written value: 1.005 * 100 gives
  // 100.49999999999999, which plain rounding would turn into 1.00. -0.004 would round to -0.
  const std::pair<double, double> cases[] = {
      {1.005, 1.01}, {-1.005, -1.01}, {0.125, 0.13}, {1 - 0.175, 0.83}, {-0.004, 0}, {2.675, 2.68}};
  for (const auto& [in, want] : cases) {
    const double got = roundCents(in);
    EXPECT_DOUBLE_EQ(got, want) << in;
    EXPECT_FALSE(std::signbit(got) && got == 0) << in;
  }
}

}  // namespace
}  // namespace tradevane::sales
