/*
 * Turns the time an item was out into whole basis units, and those units into the cents charged
 * and the cents owed to the supplier. billItem takes the units from billedUnits and hands them to
 * billFor, which gets the unit cost from unitCostCents and refuses a result past the limit. A
 * caller that already knows its units starts at billFor. No state is kept between calls.
 */
#include "core/rentals/rental_billing.h"

#include "common/decimal.h"
#include "ipc/router.h"

namespace tradevane::rentals {
namespace {

constexpr Moment kHour = 3600;
constexpr Moment kDay = 86400;

// The check-out moved on by `months` calendar months, on the local calendar.
moment::Civil plusMonths(moment::Civil at, std::int64_t months) {
  // Months counted from zero let plain division carry the year: 31 Jan 2024 plus 1 is index 24289,
  // so year 2024, month 2, and the day drops from 31 to 29.
  const std::int64_t index = static_cast<std::int64_t>(at.year) * 12 + (at.month - 1) + months;
  at.year = static_cast<int>(index / 12);
  at.month = static_cast<int>(index % 12) + 1;
  if (at.day > moment::daysInMonth(at.year, at.month)) at.day = moment::daysInMonth(at.year, at.month);
  return at;
}

// Needs an elapsed time above 0, which billedUnits ensures: 3,601 seconds by the hour is (3601 +
// 3599) / 3600 = 2.
std::int64_t roundedUp(Moment elapsed, Moment unit) { return (elapsed + unit - 1) / unit; }

}  // namespace

std::optional<Basis> basisOf(std::string_view text) {
  if (text == "hour") return Basis::Hour;
  if (text == "day") return Basis::Day;
  if (text == "month") return Basis::Month;
  return std::nullopt;
}

const char* basisName(Basis basis) {
  switch (basis) {
    case Basis::Hour:
      return "hour";
    case Basis::Day:
      return "day";
    case Basis::Month:
      return "month";
  }
  return "day";
}

std::int64_t billedUnits(Basis basis, Moment checkout, Moment end) {
  if (end <= checkout) return 1;
  switch (basis) {
    case Basis::Hour:
      return roundedUp(end - checkout, kHour);
    case Basis::Day:
      return roundedUp(end - checkout, kDay);
    case Basis::Month: {
      const moment::Civil out = moment::localCivil(checkout);
      const moment::Civil back = moment::localCivil(end);
      // The months between the two calendar months land in the return's
      // month; one more when that falls short of the return.
      std::int64_t months = (static_cast<std::int64_t>(back.year) - out.year) * 12 + (back.month - out.month);
      if (plusMonths(out, months) < back) ++months;
      return months < 1 ? 1 : months;
    }
  }
  return 1;
}

std::int64_t unitCostCents(Basis basis, std::int64_t rateCents, const std::optional<BasisCosts>& costs) {
  if (costs) {
    const std::int64_t cost = basis == Basis::Hour ? costs->hour : basis == Basis::Day ? costs->day : costs->month;
    if (cost != 0) return cost;
  }
  // Counted in tenths of a cent: a rate of 1005 gives 7035, then 7040 / 10 = 704. A negative rate
  // mirrors this.
  const std::int64_t tenths = rateCents * 7;
  return tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10);
}

ItemBill billFor(Basis basis, std::int64_t units, std::int64_t rateCents, const std::optional<BasisCosts>& costs) {
  const std::int64_t unitCost = unitCostCents(basis, rateCents, costs);
  // Multiplied in 128 bits so the limit test sees the true product before it is narrowed to 64.
  const __int128 amount = static_cast<__int128>(units) * rateCents;
  const __int128 cost = static_cast<__int128>(units) * unitCost;
  const auto limit = static_cast<__int128>(kMaxAmount) * 100;
  if (amount > limit || amount < -limit || cost > limit || cost < -limit) {
    throw ipc::CommandError(400, "The bill is larger than the program can keep.");
  }
  return ItemBill{units, static_cast<std::int64_t>(amount), static_cast<std::int64_t>(cost)};
}

ItemBill billItem(Basis basis, std::int64_t rateCents, const std::optional<BasisCosts>& costs, Moment checkout,
                  Moment end) {
  return billFor(basis, billedUnits(basis, checkout, end), rateCents, costs);
}

}  // namespace tradevane::rentals
