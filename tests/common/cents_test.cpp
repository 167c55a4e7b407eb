// Typed amounts to whole cents, from the table the page's tests read too.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/decimal.h"

namespace tradevane {
namespace {

nlohmann::json table() {
  // The path starts from TRADEVANE_SOURCE_DIR, so the table is found whatever folder the test runs
  // in.
  std::ifstream file(std::string(TRADEVANE_SOURCE_DIR) + "/tests/fixtures/book_cents.json");
  if (!file) throw std::runtime_error("the cents table is missing");
  return nlohmann::json::parse(file);
}

TEST(Cents, SharedTableOfTypedAmounts) {
  const auto cases = table().at("cents");
  // An empty list would let the loop below pass without checking a single amount.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string text = c.at("text").get<std::string>();
    SCOPED_TRACE("\"" + text + "\"");
    const auto cents = parseCents(text);
    // A null in the table marks text that parseCents must refuse.
    if (c.at("cents").is_null()) {
      EXPECT_FALSE(cents.has_value()) << "read as " << cents.value_or(0);
    } else {
      ASSERT_TRUE(cents.has_value());
      EXPECT_EQ(*cents, c.at("cents").get<std::int64_t>());
    }
  }
}

TEST(Cents, WrittenWithTwoDecimals) {
  // For -5 the whole part is 0, so the sign cannot come from it; INT64_MIN has no positive
  // counterpart in 64 bits, so simply negating it would overflow.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {123456, "1234.56"}, {-100, "-1.00"},
      {INT64_MIN, "-92233720368547758.08"}};
  for (const auto& [cents, text] : cases) EXPECT_EQ(centsText(cents), text) << cents;
}

}  // namespace
}  // namespace tradevane
