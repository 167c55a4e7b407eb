#pragma once
// Billing of a hired asset: one function for the live quantity of an open
// deal, the return and the report, so the three can never disagree.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/moment.h"

namespace tradevane::rentals {

using moment::Moment;

enum class Basis { Hour, Day, Month };

// "hour", "day" or "month"; nullopt for anything else.
std::optional<Basis> basisOf(std::string_view text);
const char* basisName(Basis basis);

// Basis units from check-out to `end`, rounded up to a whole number and at
// least 1 (an end at or before the check-out bills 1). Hours and days are
// elapsed time (3,600 and 86,400 seconds). Months are calendar months on the
// local calendar: the fewest n for which the check-out moved on by n months
// (its day held to the last day of a shorter month) reaches `end`, so
// 1 Jan 10:00 to 1 Feb 10:00 is one month and one minute more is two. A fixed
// 30.44-day month would bill 1 Jan to 1 Feb (31 days) as two.
std::int64_t billedUnits(Basis basis, Moment checkout, Moment end);

// What the shop pays the supplier per basis unit, in cents. `costs` is the
// asset's cost per hour, day and month, none when the asset is no longer in
// the active fleet.
struct BasisCosts {
  std::int64_t hour = 0, day = 0, month = 0;
};
// The asset's cost for the basis; when that is 0 (or the asset is unknown),
// 70 % of the rate, halves of a cent upward.
std::int64_t unitCostCents(Basis basis, std::int64_t rateCents, const std::optional<BasisCosts>& costs);

struct ItemBill {
  std::int64_t units = 1;
  std::int64_t amountCents = 0;  // units × rate
  std::int64_t costCents = 0;    // units × unit cost
};

// The bill of `units` basis units at `rateCents`. Refuses (400) a bill past
// the amounts the program handles.
ItemBill billFor(Basis basis, std::int64_t units, std::int64_t rateCents, const std::optional<BasisCosts>& costs);
// The bill of an item out from `checkout` to `end`.
ItemBill billItem(Basis basis, std::int64_t rateCents, const std::optional<BasisCosts>& costs, Moment checkout,
                  Moment end);

}  // namespace tradevane::rentals
