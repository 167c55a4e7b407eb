// The one bill of a hired asset around its edges: whole hours and days of
// elapsed time rounded up, calendar months on the local calendar, and the
// supplier's share when an asset has no cost for the basis.
#include "core/rentals/rental_billing.h"

#include <gtest/gtest.h>

#include <string>

#include "ipc/router.h"
#include "support/local_zone.h"

namespace tradevane::rentals {
namespace {

struct UnitsCase {
  const char* basis;
  const char* outDate;
  const char* outTime;
  const char* backDate;
  const char* backTime;
  std::int64_t units;
};

moment::Moment local(const char* date, const char* time) {
  const auto at = moment::fromLocal(date, time);
  EXPECT_TRUE(at) << date << " " << time;
  return at.value_or(0);
}

// Karachi is five hours ahead of UTC all year, so a month that starts just
// after local midnight starts on another UTC day.
TEST(RentalBilling, UnitsAroundTheHourDayAndMonthEdges) {
  const test::LocalZone zone("Asia/Karachi");
  const UnitsCase cases[] = {
      // Hours.
      {"hour", "2026-03-07", "09:00", "2026-03-07", "09:00", 1},  // no time out bills one
      {"hour", "2026-03-07", "09:00", "2026-03-07", "08:00", 1},  // an end before the check-out too
      {"hour", "2026-03-07", "09:00", "2026-03-07", "10:00", 1},  // exactly on the edge
      {"hour", "2026-03-07", "09:00", "2026-03-07", "10:01", 2},  // one minute past
      {"hour", "2026-03-07", "09:00", "2026-03-07", "11:15", 3},
      {"hour", "2026-03-31", "23:30", "2026-04-01", "00:30", 1},  // over midnight and a month end
      // Days.
      {"day", "2026-03-07", "10:00", "2026-03-07", "10:30", 1},
      {"day", "2026-03-07", "10:00", "2026-03-08", "10:00", 1},
      {"day", "2026-03-07", "10:00", "2026-03-08", "10:01", 2},
      {"day", "2026-02-27", "10:00", "2026-03-01", "10:00", 2},   // over the end of a 28-day month
      {"day", "2024-02-27", "10:00", "2024-03-01", "10:00", 3},   // and of a 29-day one
      // Calendar months.
      {"month", "2026-03-07", "10:00", "2026-03-07", "11:00", 1},
      {"month", "2026-01-01", "10:00", "2026-02-01", "10:00", 1},  // 31 days: one month, not two
      {"month", "2026-01-01", "10:00", "2026-02-01", "10:01", 2},  // a month and a minute
      {"month", "2026-02-01", "10:00", "2026-03-01", "10:00", 1},  // 28 days
      {"month", "2026-02-01", "10:00", "2026-03-01", "10:01", 2},
      {"month", "2024-02-01", "10:00", "2024-03-01", "10:00", 1},  // 29 days
      {"month", "2026-04-01", "10:00", "2026-05-01", "10:00", 1},  // 30 days
      {"month", "2026-04-01", "10:00", "2026-05-01", "10:01", 2},
      {"month", "2026-01-01", "10:00", "2026-01-31", "10:00", 1},
      {"month", "2026-01-31", "10:00", "2026-02-28", "10:00", 1},  // the 31st held to February's last day
      {"month", "2026-01-31", "10:00", "2026-02-28", "10:01", 2},
      {"month", "2026-01-31", "10:00", "2026-03-31", "10:00", 2},  // and back to the 31st after it
      {"month", "2026-01-31", "10:00", "2026-03-31", "10:01", 3},
      {"month", "2024-01-31", "10:00", "2024-02-29", "10:00", 1},
      {"month", "2026-12-15", "10:00", "2027-01-15", "10:00", 1},  // over a year end
      {"month", "2026-01-01", "10:00", "2026-07-01", "10:00", 6},
      // Local months: in UTC this hire runs from 28 Feb 21:00 to 31 Mar 21:00, past one month.
      {"month", "2026-03-01", "02:00", "2026-04-01", "02:00", 1},
  };
  for (const UnitsCase& c : cases) {
    const auto basis = basisOf(c.basis);
    ASSERT_TRUE(basis) << c.basis;
    EXPECT_EQ(billedUnits(*basis, local(c.outDate, c.outTime), local(c.backDate, c.backTime)), c.units)
        << c.basis << " from " << c.outDate << " " << c.outTime << " to " << c.backDate << " " << c.backTime;
  }
}

TEST(RentalBilling, ElapsedTimeCountsSecondsAndIgnoresTheZone) {
  const test::LocalZone zone("Europe/London");
  // Summer time starts on 29 March 2026: 24 elapsed hours are one day even
  // though the clock moved on 25 hours.
  EXPECT_EQ(billedUnits(Basis::Day, local("2026-03-28", "10:00"), local("2026-03-29", "11:00")), 1);
  EXPECT_EQ(billedUnits(Basis::Day, local("2026-03-28", "10:00"), local("2026-03-29", "11:01")), 2);
  // One second past the hour is a second hour.
  const moment::Moment out = local("2026-06-01", "09:00");
  EXPECT_EQ(billedUnits(Basis::Hour, out, out + 3601), 2);
  EXPECT_FALSE(basisOf("week"));
  EXPECT_FALSE(basisOf("Day"));
}

TEST(RentalBilling, SupplierCostIsTheBasisCostElseSeventyPercentOfTheRate) {
  const BasisCosts costs{15000, 0, 2000000};  // 150 an hour, nothing a day, 20,000 a month
  const struct {
    Basis basis;
    std::int64_t rate;
    std::optional<BasisCosts> costs;
    std::int64_t unitCost;
  } cases[] = {
      {Basis::Hour, 25000, costs, 15000},
      {Basis::Day, 100000, costs, 70000},       // a daily rate of 1,000 without a daily cost: 700 a day
      {Basis::Month, 3000000, costs, 2000000},
      {Basis::Day, 100000, std::nullopt, 70000},  // an asset gone from the fleet
      {Basis::Hour, 5, std::nullopt, 4},          // 3.5 cents: halves upward
      {Basis::Hour, 4, std::nullopt, 3},          // 2.8 cents
      {Basis::Day, 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unitCostCents(c.basis, c.rate, c.costs), c.unitCost) << basisName(c.basis) << " at " << c.rate;
  }
  const ItemBill bill = billFor(Basis::Hour, 3, 25000, costs);
  EXPECT_EQ(bill.units, 3);
  EXPECT_EQ(bill.amountCents, 75000);
  EXPECT_EQ(bill.costCents, 45000);
  EXPECT_THROW(billFor(Basis::Hour, 1'000'000'000, 100'000'000'000'000, std::nullopt), ipc::CommandError);
}

}  // namespace
}  // namespace tradevane::rentals
