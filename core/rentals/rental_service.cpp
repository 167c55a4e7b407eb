/*
 * Keeps the rental fleet and its hire deals in SQLite: lists and saves assets, prices and saves
 * deals, takes items back, and reports on them. Rows are read into StoredItem and StoredDeal, and
 * billOf turns an item into money, counting an item still out on an open deal up to the service's
 * fixed `now_`. A form's items pass through planItems, which quote and saveDeal share, so both
 * price them alike. Each writing method checks, writes and records its audit row inside one
 * transaction, with the commit last. Sums are made in whole cents and become decimals only when
 * stored or answered.
 */
#include "core/rentals/rental_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/decimal.h"
#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/rentals/rental_billing.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::rentals {
namespace {

using ipc::CommandError;
using moment::Moment;
using sales::support::containsPattern;

constexpr const char* kAssetSaved = "Rental asset saved";
constexpr const char* kDealSaved = "Rental deal saved";
constexpr const char* kItemsReturned = "Rental items returned";
constexpr const char* kDealDeleted = "Rental deal deleted";
constexpr const char* kDealCancelled = "Rental deal cancelled";

constexpr const char* kSelectClientAndAssets = "Select Client & Assets.";
constexpr int kMaxPageSize = 100;
constexpr int kMaxChoices = 50;

// The three refusals throw and never return, which is why callers go on to dereference an optional
// right after testing it. The number is the status the caller sees: 400 for bad input, 409 for a
// deal in the wrong state, 404 for a deal that is not there.
[[noreturn]] void refuse(const std::string& message) { throw CommandError(400, message); }
[[noreturn]] void conflict(const std::string& message) { throw CommandError(409, message); }
[[noreturn]] void dealNotFound(Id id) { throw CommandError(404, "Deal #" + std::to_string(id) + " not found."); }

// An amount that toCents gives no value for counts as 0, so one odd stored figure does not stop a
// whole list from being read.
std::int64_t centsOf(double amount) { return toCents(amount).value_or(0); }
double money(std::int64_t cents) { return fromCents(cents); }

// A filter text that is missing, empty or only blanks counts as not given.
bool given(const OptText& value) { return value && !text::isBlankText(*value); }

// The open state as stored; a row written without a status is open (the
// column's default).
constexpr const char* kOpen = "(d.status = 'open' OR d.status IS NULL)";
// An item is out while it has no return data; only items of open deals are
// out on hire.
constexpr const char* kNotBack = "i.checkin_date IS NULL AND i.time_in IS NULL";

// Pages count from 0, so the offset is page times pageSize. The bounds are checked before the
// numbers reach a query, because deals() writes them into the SQL text instead of binding them.
void requirePage(int page, int pageSize) {
  if (page < 0) refuse("page must be 0 or more.");
  if (pageSize < 1 || pageSize > kMaxPageSize) refuse("pageSize must be between 1 and 100.");
}

int choiceLimit(int limit) {
  if (limit < 1 || limit > kMaxChoices) refuse("limit must be between 1 and 50.");
  return limit;
}

// ---- items as stored -----------------------------------------------------------

struct StoredItem {
  Id id = 0;
  Id dealId = 0;
  Id assetId = 0;
  std::string basisText;
  // Empty when the stored text is not hour, day or month; basisText keeps that text for display
  // while billOf falls back to a default.
  std::optional<Basis> basis;
  std::int64_t rateCents = 0;
  std::int64_t qty = 1;
  std::optional<double> meterOut, meterIn;
  std::optional<Moment> out, in;
  bool returned = false;
  std::string assetName;
  std::string reg, brand;
  OptText identifier;
  double currentMeter = 0;
  std::optional<BasisCosts> costs;  // none when the asset left the active fleet
};

// readItemAt reads these columns by position, and summary() cuts this text at its first " FROM ".
// A new column goes at the end of the list, with readItemAt and kItemColumnCount changed along
// with it, and no column expression may contain " FROM ". The LEFT JOIN keeps an item whose asset
// row is gone.
constexpr const char* kItemColumns =
    "SELECT i.id, i.deal_id, i.asset_id, COALESCE(i.rent_basis, ''), COALESCE(i.price_at_time, 0), COALESCE(i.qty, 1),"
    " i.meter_out, i.meter_in, i.time_out, i.checkout_date, i.checkout_time, i.time_in, i.checkin_date,"
    " i.checkin_time, COALESCE(a.name, ''), COALESCE(a.reg_number, ''), COALESCE(a.brand, ''), a.identifier,"
    " COALESCE(a.current_meter, 0), COALESCE(a.is_active, 0), COALESCE(a.cost_hourly, 0), COALESCE(a.cost_daily, 0),"
    " COALESCE(a.cost_monthly, 0)"
    " FROM rental_deal_items i LEFT JOIN rental_assets a ON a.id = i.asset_id";
// The number of columns in kItemColumns. summary() pads its first row to this width, and a wrong
// count would make its UNION ALL fail.
constexpr int kItemColumnCount = 23;

// A moment of an item: the UTC stamp this program writes, else the local
// date and clock time that items of earlier versions carry alone.
std::optional<Moment> itemMoment(const db::Statement& st, int stamp, int date, int clock) {
  if (auto text = st.getOptText(stamp)) {
    // A stamp that cannot be parsed falls through to the date and clock columns, as a missing one
    // does.
    if (auto at = moment::parseUtc(*text)) return at;
  }
  // Both parts are needed, and they are read as local time. Rows written here hold UTC in these
  // two columns, so they must carry a stamp as well: the stamp is read first and keeps them from
  // being shifted by the local offset.
  const auto day = st.getOptText(date);
  const auto time = st.getOptText(clock);
  if (day && time) return moment::fromLocal(*day, *time);
  return std::nullopt;
}

// An item read from the columns of kItemColumns starting at `b`.
StoredItem readItemAt(const db::Statement& st, int b) {
  StoredItem item;
  item.id = st.getInt(b);
  item.dealId = st.getOptInt(b + 1).value_or(0);
  item.assetId = st.getOptInt(b + 2).value_or(0);
  item.basisText = st.getText(b + 3);
  item.basis = basisOf(item.basisText);
  item.rateCents = centsOf(st.getDouble(b + 4));
  // Quantities are stored as decimals but billed as whole units, and never fewer than one: a
  // stored 0 counts as 1, and 2.0 as 2.
  item.qty = std::max<std::int64_t>(1, std::llround(st.getDouble(b + 5)));
  item.meterOut = st.getOptDouble(b + 6);
  item.meterIn = st.getOptDouble(b + 7);
  item.out = itemMoment(st, b + 8, b + 9, b + 10);
  // Decided by whether the columns are filled, not by whether they parse, so an item with an
  // unreadable return moment still counts as back. This is the same test as kNotBack in SQL; the
  // two must change together, or the lists and the free-asset checks would disagree.
  item.returned = !st.isNull(b + 11) || !st.isNull(b + 12);
  item.in = itemMoment(st, b + 11, b + 12, b + 13);
  item.assetName = st.getText(b + 14);
  item.reg = st.getText(b + 15);
  item.brand = st.getText(b + 16);
  item.identifier = st.getOptText(b + 17);
  item.currentMeter = st.getDouble(b + 18);
  // An inactive or missing asset leaves the costs empty, and the supplier's share is then worked
  // out from the rate: 70 % of a rate of 1000 cents is 700 a unit.
  if (st.getInt(b + 19) == 1) {
    item.costs = BasisCosts{centsOf(st.getDouble(b + 20)), centsOf(st.getDouble(b + 21)), centsOf(st.getDouble(b + 22))};
  }
  return item;
}

StoredItem readItem(const db::Statement& st) { return readItemAt(st, 0); }

// What an item bills: back or on a deal that is no longer open, its stored
// quantity; out on an open deal, the units from its check-out to `now`. An
// item without a known basis counts one unit at the monthly cost.
ItemBill billOf(const StoredItem& item, bool live, Moment now) {
  // Three cases follow. A live item with a known basis and check-out is counted to `now`. A live
  // item lacking either one bills a single unit. Anything else bills its stored quantity: an item
  // returned after 3 days at 5000 cents stays at 15000 however much later it is read.
  const Basis basis = item.basis.value_or(Basis::Month);
  if (live && !item.returned && item.basis && item.out) return billItem(basis, item.rateCents, item.costs, *item.out, now);
  return billFor(basis, live && !item.returned ? 1 : item.qty, item.rateCents, item.costs);
}

std::vector<StoredItem> itemsOf(db::Database& db, Id dealId) {
  // Ordering by id keeps items in the order they were added, on each read.
  auto st = db.prepare(std::string(kItemColumns) + " WHERE i.deal_id = ?1 ORDER BY i.id");
  st.bindValues(dealId);
  std::vector<StoredItem> items;
  while (st.step()) items.push_back(readItem(st));
  return items;
}

// ---- deals as stored -----------------------------------------------------------

struct StoredDeal {
  Id id = 0;
  std::string name;
  OptText date;
  std::string status;
  std::optional<Id> client, guarantor, witness;
  std::int64_t totalCents = 0, costCents = 0;
};

// Gives nothing when there is no such deal, and leaves it to the caller to refuse. A missing
// status is read as open, in step with kOpen, so callers can compare the text with "open" without
// thinking of NULL.
std::optional<StoredDeal> storedDeal(db::Database& db, Id id) {
  auto st = db.prepare(
      "SELECT id, deal_name, deal_date, COALESCE(status, 'open'), client_id, guarantor_id, witness_id,"
      " COALESCE(total_amount, 0), COALESCE(supplier_cost, 0) FROM rental_deals WHERE id = ?1");
  st.bindValues(id);
  if (!st.step()) return std::nullopt;
  StoredDeal d;
  d.id = st.getInt(0);
  d.name = st.getOptText(1).value_or("");
  d.date = st.getOptText(2);
  d.status = st.getText(3);
  d.client = st.getOptInt(4);
  d.guarantor = st.getOptInt(5);
  d.witness = st.getOptInt(6);
  d.totalCents = centsOf(st.getDouble(7));
  d.costCents = centsOf(st.getDouble(8));
  return d;
}

struct Figures {
  std::int64_t total = 0, cost = 0;
};

// An open deal's figures are its items' bills to now; a closed or cancelled
// deal keeps what was billed when it closed.
Figures figuresOf(const StoredDeal& deal, const std::vector<StoredItem>& items, Moment now) {
  // The status decides, not the items: once a deal is closed or cancelled, a later change to an
  // asset's costs cannot alter its figures, because the items are not billed again here.
  if (deal.status != "open") return {deal.totalCents, deal.costCents};
  Figures f;
  for (const StoredItem& item : items) {
    const ItemBill bill = billOf(item, true, now);
    f.total += bill.amountCents;
    f.cost += bill.costCents;
  }
  return f;
}

// No id and an id without a user row both give an empty card, so a deal still opens after a
// party's row has gone. Inactive users are found too.
std::optional<PartyCard> partyCard(db::Database& db, std::optional<Id> id) {
  if (!id) return std::nullopt;
  auto st = db.prepare(
      "SELECT id, COALESCE(name, ''), username, phone, mobile, email, cnic, address_line1, COALESCE(is_active, 1)"
      " FROM users WHERE id = ?1");
  st.bindValues(*id);
  if (!st.step()) return std::nullopt;
  PartyCard p;
  p.id = st.getInt(0);
  p.name = st.getText(1);
  p.username = st.getOptText(2);
  p.phone = st.getOptText(3);
  p.mobile = st.getOptText(4);
  p.email = st.getOptText(5);
  p.cnic = st.getOptText(6);
  p.address_line1 = st.getOptText(7);
  p.is_active = st.getInt(8) != 0;
  return p;
}

// A missing id passes, since guarantor and witness are optional; saveDeal refuses a missing client
// before it comes here. The role opens the message, as in "Witness #7 does not exist."
void requireParty(db::Database& db, std::optional<Id> id, const char* role) {
  if (id && db.queryInt("SELECT COUNT(*) FROM users WHERE id = ?1", {*id}).value_or(0) == 0) {
    refuse(std::string(role) + " #" + std::to_string(*id) + " does not exist.");
  }
}

// ---- the fleet -------------------------------------------------------------------

constexpr const char* kAssetColumns =
    "SELECT a.id, a.supplier_id, s.name, COALESCE(a.category, ''), a.name, COALESCE(a.reg_number, ''),"
    " COALESCE(a.brand, ''), COALESCE(a.model, ''), COALESCE(a.color, ''), COALESCE(a.engine_no, ''),"
    " COALESCE(a.chassis_no, ''), a.identifier, COALESCE(a.rate_hourly, 0), COALESCE(a.rate_daily, 0),"
    " COALESCE(a.rate_monthly, 0), COALESCE(a.cost_hourly, 0), COALESCE(a.cost_daily, 0),"
    " COALESCE(a.cost_monthly, 0), COALESCE(a.security_deposit, 0), COALESCE(a.current_meter, 0),"
    " COALESCE(a.status, 'available')"
    " FROM rental_assets a LEFT JOIN users s ON s.id = a.supplier_id";

// Reads the columns of kAssetColumns by position, 0 to 20. A column added in the middle of that
// list would shift the later fields without an error, so the two are changed together.
Asset readAsset(const db::Statement& st) {
  Asset a;
  a.id = st.getInt(0);
  a.supplier_id = st.getOptInt(1);
  a.supplier_name = st.getOptText(2);
  a.category = st.getText(3);
  a.name = st.getOptText(4).value_or("");
  a.reg_number = st.getText(5);
  a.brand = st.getText(6);
  a.model = st.getText(7);
  a.color = st.getText(8);
  a.engine_no = st.getText(9);
  a.chassis_no = st.getText(10);
  a.identifier = st.getOptText(11);
  a.rate_hourly = st.getDouble(12);
  a.rate_daily = st.getDouble(13);
  a.rate_monthly = st.getDouble(14);
  a.cost_hourly = st.getDouble(15);
  a.cost_daily = st.getDouble(16);
  a.cost_monthly = st.getDouble(17);
  a.security_deposit = st.getDouble(18);
  a.current_meter = st.getDouble(19);
  a.status = st.getText(20);
  return a;
}

// Puts no condition on is_active. saveAsset uses it to read back the row it has just written,
// including the supplier's name from the join.
Asset assetById(db::Database& db, Id id) {
  auto st = db.prepare(std::string(kAssetColumns) + " WHERE a.id = ?1");
  st.bindValues(id);
  if (!st.step()) refuse("Asset #" + std::to_string(id) + " does not exist.");
  return readAsset(st);
}

// A typed amount, to the cent; never below 0.
double amountField(double value, const char* label) {
  // The finite test comes first because a NaN compares false with everything and would pass both
  // the range and the sign test. The sign is tested before rounding, so -0.001 is refused and does
  // not become 0.
  if (!std::isfinite(value) || std::fabs(value) > kMaxAmount) refuse(std::string(label) + " is out of range.");
  if (value < 0) refuse(std::string(label) + " cannot be negative.");
  return money(centsOf(value));
}

std::string trimmed(const std::string& value) { return text::trim(value); }

// ---- deals: what a form asks for ---------------------------------------------------

struct FleetAsset {
  Id id = 0;
  std::string name;
  bool active = false;
  // The order here is the one rateFor indexes by: 0 hour, 1 day, 2 month.
  std::int64_t rates[3] = {0, 0, 0};  // hour, day, month
  BasisCosts costs;
  double meter = 0;
};

// Answers inactive assets too, with `active` telling them apart, because a stored item may be on
// an asset that has since left the fleet and its deal must still be editable. Only an id without a
// row is refused.
FleetAsset fleetAsset(db::Database& db, Id id) {
  auto st = db.prepare(
      "SELECT id, name, COALESCE(is_active, 0), COALESCE(rate_hourly, 0), COALESCE(rate_daily, 0),"
      " COALESCE(rate_monthly, 0), COALESCE(cost_hourly, 0), COALESCE(cost_daily, 0), COALESCE(cost_monthly, 0),"
      " COALESCE(current_meter, 0) FROM rental_assets WHERE id = ?1");
  st.bindValues(id);
  if (!st.step()) refuse("Asset #" + std::to_string(id) + " does not exist.");
  FleetAsset a;
  a.id = st.getInt(0);
  a.name = st.getOptText(1).value_or("");
  a.active = st.getInt(2) == 1;
  a.rates[0] = centsOf(st.getDouble(3));
  a.rates[1] = centsOf(st.getDouble(4));
  a.rates[2] = centsOf(st.getDouble(5));
  a.costs = BasisCosts{centsOf(st.getDouble(6)), centsOf(st.getDouble(7)), centsOf(st.getDouble(8))};
  a.meter = st.getDouble(9);
  return a;
}

std::int64_t rateFor(const FleetAsset& asset, Basis basis) {
  return asset.rates[basis == Basis::Hour ? 0 : basis == Basis::Day ? 1 : 2];
}

// An item of the form, resolved against the fleet and the stored deal.
struct PlannedItem {
  // Set when the form names an item the deal already has; empty for one to be added. saveDeal
  // chooses between update and insert by it.
  std::optional<Id> storedId;
  Id assetId = 0;
  std::string assetName;
  Basis basis = Basis::Day;
  std::int64_t rateCents = 0;
  Moment out = 0;
  bool returned = false;  // a stored item already back: kept as it is
  double meterOut = 0;
  ItemBill bill;
};

// Checks each item of the form and prices it, in form order, without writing anything. `stored`
// holds the items of the deal being edited and is empty for a new deal, so a form for a new deal
// cannot name an item id. Whether another deal has the asset is not asked here; saveDeal does that
// inside its transaction.
std::vector<PlannedItem> planItems(db::Database& db, const DealInput& input, const std::vector<StoredItem>& stored,
                                   Moment now) {
  std::map<Id, const StoredItem*> byId;
  // The map points into `stored`, which has to stay unchanged while the plan is made.
  for (const StoredItem& item : stored) byId[item.id] = &item;
  std::set<Id> assets;
  std::set<Id> seenItems;
  std::vector<PlannedItem> planned;
  for (const DealItemInput& in : input.items) {
    PlannedItem p;
    const StoredItem* kept = nullptr;
    if (in.id) {
      const auto it = byId.find(*in.id);
      if (it == byId.end()) refuse("Item #" + std::to_string(*in.id) + " is not an item of this deal.");
      if (!seenItems.insert(*in.id).second) refuse("Item #" + std::to_string(*in.id) + " is listed twice.");
      kept = it->second;
      // The stored rate and check-out meter belong to the asset, so putting another asset under
      // the same item id would carry over the wrong readings.
      if (kept->assetId != in.asset_id) refuse("An item keeps its asset: remove it and add the other asset.");
    }
    const FleetAsset asset = fleetAsset(db, in.asset_id);
    // One asset may appear once among the form's items, whether they are stored or new.
    if (!assets.insert(asset.id).second) refuse("Asset " + asset.name + " is listed twice.");
    p.storedId = in.id;
    p.assetId = asset.id;
    p.assetName = asset.name;
    // An item already back ignores the basis and check-out typed in the form. It is billed by its
    // stored quantity, and saveDeal skips it when writing.
    if (kept && kept->returned) {
      // Back already: its return data and bill stay as they are.
      p.returned = true;
      p.basis = kept->basis.value_or(Basis::Month);
      p.rateCents = kept->rateCents;
      p.out = kept->out.value_or(0);
      p.meterOut = kept->meterOut.value_or(0);
      p.bill = billOf(*kept, false, now);
      planned.push_back(p);
      continue;
    }
    // Only a new item needs an active asset. An item already out stays editable after its asset
    // was taken off the fleet.
    if (!kept && !asset.active) refuse("Asset " + asset.name + " is not in the active fleet.");
    const auto basis = basisOf(text::trim(in.rent_basis));
    if (!basis) refuse("Basis of " + asset.name + " must be hour, day or month.");
    const auto out = moment::fromLocal(text::trim(in.checkout_date), text::trim(in.checkout_time));
    if (!out) refuse("Check-out of " + asset.name + " must be a real date (YYYY-MM-DD) and time (HH:MM).");
    p.basis = *basis;
    p.out = *out;
    // The rate is the asset's for the basis when the item is added, and an
    // item keeps its rate while its basis stays.
    p.rateCents = kept && kept->basis == basis ? kept->rateCents : rateFor(asset, *basis);
    p.meterOut = kept ? kept->meterOut.value_or(asset.meter) : asset.meter;
    // Costs are left out for an inactive asset just as readItemAt does, so the price in the plan
    // is the one the item shows when it is read back.
    p.bill = billItem(*basis, p.rateCents, asset.active ? std::optional<BasisCosts>(asset.costs) : std::nullopt, *out, now);
    planned.push_back(p);
  }
  return planned;
}

// The deal that has the asset out on hire, other than `except`.
std::optional<Id> dealHolding(db::Database& db, Id assetId, std::optional<Id> except) {
  // Works from the items and deals, not from the asset's status column, so the answer does not
  // depend on that column being right. `IS NOT ?2` also holds when ?2 is NULL: for a new deal no
  // deal is left out, where `<>` would match nothing at all.
  auto st = db.prepare(std::string("SELECT d.id FROM rental_deal_items i JOIN rental_deals d ON d.id = i.deal_id"
                                   " WHERE i.asset_id = ?1 AND ") +
                       kNotBack + " AND " + kOpen + " AND d.id IS NOT ?2 LIMIT 1");
  st.bindValues(assetId, except);
  if (!st.step()) return std::nullopt;
  return st.getInt(0);
}

std::string dealNameOf(const std::string& typed) {
  const std::string name = text::trim(typed);
  return name.empty() ? "Rental" : name;
}

// ---- lists -------------------------------------------------------------------------

// The matching deals as conditions over `rental_deals d`, with their values
// bound. A search is a set of deal ids gathered first (`with` defines it as
// `s`) from indexes: the parties whose name, username or ID number matches,
// the deals naming them, the deals of the matching assets, and the deals
// whose reference matches; the other filters then narrow it.
struct Conditions {
  std::string with;
  // Always true, so each filter can append " AND ..." without asking whether it is the first.
  std::string where = " WHERE 1";
  std::vector<db::Value> values;
  // Tells deals() and summary() that `with` defines `s`, which changes how they build their
  // statements.
  bool searched = false;

  // Stores a value and gives back its numbered marker: the first call gives ?1, the second ?2.
  // Since markers carry numbers, one may be repeated in the text, as the search pattern is, while
  // its value is bound once. The SQL pieces can then be joined in a different order than they were
  // made.
  std::string bound(db::Value value) {
    values.push_back(std::move(value));
    std::string marker = "?";
    marker += std::to_string(values.size());
    return marker;
  }
  // `with` opens a statement; `more` are further common tables of its own.
  std::string prefix(const std::string& more = "") const {
    // With neither part there must be no WITH at all. A search alone gives "WITH sp ..., s ... ",
    // and with a further table `m` that follows after a comma, where it can refer to `s`.
    if (with.empty()) return more.empty() ? "" : "WITH " + more + " ";
    return "WITH " + with + (more.empty() ? "" : ", " + more) + " ";
  }
};

// Dereferences `day`, so callers test it with given() first. The text must be a real date;
// anything else is refused with the filter's name in front.
std::string localDayBound(const OptText& day, bool end, const char* what) {
  const std::string text = text::trim(*day);
  const auto at = end ? moment::localDayEnd(text) : moment::localDayStart(text);
  if (!at) refuse(std::string(what) + " must be a date (YYYY-MM-DD).");
  return moment::utcStamp(*at);
}

Conditions conditionsOf(const DealFilter& filter) {
  Conditions c;
  if (given(filter.search)) {
    c.searched = true;
    const std::string search = text::trim(*filter.search);
    const std::string p = c.bound(containsPattern(search));
    // Every LIKE uses the one bound pattern. The escape clause goes with containsPattern, so typed
    // text is matched as text and not as wildcards.
    const std::string like = " LIKE " + p + " ESCAPE '\\'";
    // A machine matches the deal's own assets only.
    std::string ids = "SELECT id FROM rental_deals WHERE deal_name" + like +
                      " UNION SELECT id FROM rental_deals WHERE client_id IN sp"
                      " UNION SELECT id FROM rental_deals WHERE guarantor_id IN sp"
                      " UNION SELECT id FROM rental_deals WHERE witness_id IN sp"
                      " UNION SELECT i.deal_id FROM rental_deal_items i WHERE i.asset_id IN (SELECT id FROM"
                      " rental_assets WHERE name" + like + " OR reg_number" + like + " OR brand" + like +
                      " OR identifier" + like + ")";
    // "12" or "#12": the deal's number too.
    std::string digits = search;
    if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
    // At most 15 digits are taken as a deal number, which keeps std::stoll within range. "#12" and
    // "12" both add id 12 to the set; "12a" is searched as text only. A number that no deal has
    // does no harm, since the set only narrows existing deals.
    if (!digits.empty() && digits.size() < 16 && std::all_of(digits.begin(), digits.end(), [](char ch) {
          return ch >= '0' && ch <= '9';
        })) {
      ids += " UNION SELECT " + c.bound(static_cast<std::int64_t>(std::stoll(digits)));
    }
    // MATERIALIZED has SQLite gather each set once. `sp` is used three times in the text of `s`,
    // for client, guarantor and witness, and the user search would otherwise be open to being run
    // for each.
    c.with = "sp AS MATERIALIZED (SELECT id FROM users WHERE name" + like + " OR username" + like + " OR cnic" +
             like + "), s AS MATERIALIZED (" + ids + ")";
    c.where += " AND d.id IN s";
  }
  if (filter.clientId) c.where += " AND d.client_id = " + c.bound(*filter.clientId);
  // Local days become UTC bounds on the stored moment; a date-only deal date
  // of an earlier version compares as that day's start in UTC.
  if (given(filter.from)) c.where += " AND d.deal_date >= " + c.bound(localDayBound(filter.from, false, "From date"));
  // The upper bound is strict while the lower one above includes its own moment. With both given,
  // a deal must satisfy the two of them.
  if (given(filter.to)) c.where += " AND d.deal_date < " + c.bound(localDayBound(filter.to, true, "To date"));
  if (given(filter.status)) {
    const std::string status = text::lowerAscii(text::trim(*filter.status));
    // The open case needs kOpen and not a plain comparison, or deals stored without a status would
    // be lost from the list. A blank status and "all" add no condition.
    if (status == "open") {
      c.where += std::string(" AND ") + kOpen;
    } else if (status == "closed" || status == "cancelled") {
      c.where += " AND d.status = " + c.bound(status);
    } else if (status != "all") {
      refuse("Status must be open, closed or cancelled.");
    }
  }
  return c;
}

constexpr const char* kRowColumns =
    "d.id, COALESCE(d.deal_name, ''), d.deal_date, COALESCE(d.status, 'open'), d.client_id, u.name, u.username,"
    " COALESCE(d.total_amount, 0), COALESCE(d.supplier_cost, 0)";

// `first` is where the kRowColumns begin: 0 in the plain list and 1 in a search, where the count
// comes ahead of them. Item counts, profit and the short texts are filled in by completeRows.
DealRow readRow(const db::Statement& st, int first) {
  DealRow r;
  r.id = st.getInt(first);
  r.deal_name = st.getText(first + 1);
  r.deal_date = st.getOptText(first + 2);
  r.status = st.getText(first + 3);
  r.client_id = st.getOptInt(first + 4);
  r.client_name = st.getOptText(first + 5);
  r.client_username = st.getOptText(first + 6);
  r.total_amount = st.getDouble(first + 7);
  r.supplier_cost = st.getDouble(first + 8);
  return r;
}

// Shows three entries and counts the rest: five names A to E give "A, B, C +2 more", and three
// give "A, B, C".
std::string shortList(const std::vector<std::string>& parts) {
  constexpr std::size_t kShown = 3;
  std::string out;
  for (std::size_t i = 0; i < parts.size() && i < kShown; ++i) out += (i ? ", " : "") + parts[i];
  if (parts.size() > kShown) out += " +" + std::to_string(parts.size() - kShown) + " more";
  return out;
}

// The rows' items in one read: figures, timing and the short texts.
void completeRows(db::Database& db, std::vector<DealRow>& rows, Moment now) {
  if (rows.empty()) return;
  // The ids go in as one bound JSON array, so a single statement serves a page of any length and
  // the items are not read deal by deal.
  ipc::Json ids = ipc::Json::array();
  for (const DealRow& r : rows) ids.push_back(r.id);
  auto st = db.prepare(std::string(kItemColumns) + " WHERE i.deal_id IN (SELECT value FROM json_each(?1)) ORDER BY i.id");
  st.bindValues(ids.dump());
  std::map<Id, std::vector<StoredItem>> byDeal;
  while (st.step()) {
    StoredItem item = readItem(st);
    byDeal[item.dealId].push_back(std::move(item));
  }
  for (DealRow& r : rows) {
    // A deal without items gets an empty list here and keeps its counts and texts at their
    // defaults.
    const auto& items = byDeal[r.id];
    const bool live = r.status == "open";
    std::int64_t total = 0, cost = 0;
    std::optional<Moment> firstOut, lastIn;
    std::vector<std::string> names, units;
    for (const StoredItem& item : items) {
      const ItemBill bill = billOf(item, live, now);
      total += bill.amountCents;
      cost += bill.costCents;
      ++r.item_count;
      if (!item.returned) ++r.out_count;
      if (item.out && (!firstOut || *item.out < *firstOut)) firstOut = item.out;
      if (item.in && (!lastIn || *item.in > *lastIn)) lastIn = item.in;
      names.push_back(item.assetName.empty() ? "Asset #" + std::to_string(item.assetId) : item.assetName);
      units.push_back(std::to_string(bill.units) + " " + (item.basisText.empty() ? "day" : item.basisText));
    }
    // An open deal's stored totals date from its last save or return, so they are replaced by the
    // sums just counted. Other deals keep their stored totals, only brought to the cent.
    if (live) {
      r.total_amount = money(total);
      r.supplier_cost = money(cost);
    } else {
      r.total_amount = money(centsOf(r.total_amount));
      r.supplier_cost = money(centsOf(r.supplier_cost));
    }
    r.profit = money(centsOf(r.total_amount) - centsOf(r.supplier_cost));
    if (firstOut) r.first_out = moment::utcStamp(*firstOut);
    // The last return is given only when nothing is still out; one item back out of two leaves it
    // empty.
    if (lastIn && r.out_count == 0) r.last_in = moment::utcStamp(*lastIn);
    r.assets = shortList(names);
    r.units = shortList(units);
  }
}

}  // namespace

// The clock is read once, so all figures of one service agree with each other even when a call
// passes an hour's or a day's edge. It does not move on: a service kept for long would bill to an
// old moment, and the commands make a new one for each call.
RentalService::RentalService(db::Database& db, std::optional<moment::Moment> now)
    : db_(db), now_(now.value_or(moment::now())) {}

// ---- the fleet -----------------------------------------------------------------------

Page<Asset> RentalService::assets(const std::string& rawSearch, int page, int pageSize) {
  requirePage(page, pageSize);
  const std::string search = text::trim(rawSearch);
  const std::string pattern = containsPattern(search);
  // Count and page share this condition, so the total always describes the list being paged. An
  // empty search switches the two LIKE tests off through ?1.
  const std::string where =
      " WHERE a.is_active = 1 AND (?1 = '' OR a.name LIKE ?2 ESCAPE '\\' OR a.reg_number LIKE ?2 ESCAPE '\\')";
  auto hold = db_.hold();
  Page<Asset> out;
  {
    auto count = db_.prepare("SELECT COUNT(*) FROM rental_assets a" + where);
    count.bindValues(search, pattern);
    count.step();
    out.total = count.getInt(0);
  }
  // The id settles equal names. Without it, assets of the same name could change places between
  // pages and be shown twice or missed.
  auto st = db_.prepare(std::string(kAssetColumns) + where + " ORDER BY a.name, a.id LIMIT ?3 OFFSET ?4");
  // Widened before multiplying, so a very high page number cannot overflow an int.
  st.bindValues(search, pattern, static_cast<std::int64_t>(pageSize), static_cast<std::int64_t>(page) * pageSize);
  while (st.step()) out.rows.push_back(readAsset(st));
  return out;
}

// Adds an asset when there is no id and otherwise overwrites an active one. The fields are checked
// before the transaction is opened; checks that need the database (the asset, its supplier, the
// serial) run inside it, where the row they approve is also written.
Asset RentalService::saveAsset(const AssetInput& in) {
  const std::string name = trimmed(in.name);
  if (name.empty()) refuse("Asset Name is required.");
  const std::string category = text::lowerAscii(trimmed(in.category));
  if (category != "machine" && category != "vehicle" && category != "gadget" && category != "staff") {
    refuse("Category must be Machine, Vehicle or Gadget / Tool.");
  }
  const double rateHourly = amountField(in.rate_hourly, "Hourly Customer Rate");
  const double rateDaily = amountField(in.rate_daily, "Daily Customer Rate");
  const double rateMonthly = amountField(in.rate_monthly, "Monthly Customer Rate");
  const double costHourly = amountField(in.cost_hourly, "Hourly Supplier Cost");
  const double costDaily = amountField(in.cost_daily, "Daily Supplier Cost");
  const double costMonthly = amountField(in.cost_monthly, "Monthly Supplier Cost");
  const double deposit = amountField(in.security_deposit, "Security Deposit");
  if (!std::isfinite(in.current_meter) || in.current_meter < 0 || in.current_meter > kMaxQuantity) {
    refuse("Current Meter must be a reading of 0 or more.");
  }
  const double meter = cleanDecimal(in.current_meter);
  // Empty serials are NULL: any number of assets may be without one.
  OptText identifier;
  if (in.identifier && !text::isBlankText(*in.identifier)) identifier = trimmed(*in.identifier);

  db::Transaction tx(db_);
  std::optional<Id> id = in.id;
  std::string color = in.color ? trimmed(*in.color) : "";
  if (id) {
    auto st = db_.prepare("SELECT COALESCE(color, '') FROM rental_assets WHERE id = ?1 AND is_active = 1");
    st.bindValues(*id);
    if (!st.step()) refuse("Asset #" + std::to_string(*id) + " does not exist.");
    // Colour is the one text field here that an edit may leave out: the stored colour is then
    // kept, while an empty colour clears it.
    if (!in.color) color = st.getText(0);
  }
  requireParty(db_, in.supplier_id, "Supplier");
  // Looks at every asset, inactive ones included, so a serial stays taken after its asset leaves
  // the fleet. For a new asset ?2 is NULL and nothing is excluded; for an edit the asset's own row
  // is, so saving it unchanged is not refused.
  if (identifier && db_.queryInt("SELECT COUNT(*) FROM rental_assets WHERE identifier = ?1 AND id IS NOT ?2",
                                 {*identifier, id ? db::Value(*id) : db::Value(nullptr)})
                            .value_or(0) > 0) {
    refuse("Serial / ID " + *identifier + " is already used");
  }
  // The order matches ?1 to ?18 in both statements below; the update adds the id as ?19.
  const std::vector<db::Value> values{category,
                                      name,
                                      trimmed(in.reg_number),
                                      trimmed(in.brand),
                                      trimmed(in.model),
                                      color,
                                      trimmed(in.engine_no),
                                      trimmed(in.chassis_no),
                                      identifier ? db::Value(*identifier) : db::Value(nullptr),
                                      rateHourly,
                                      rateDaily,
                                      rateMonthly,
                                      costHourly,
                                      costDaily,
                                      costMonthly,
                                      in.supplier_id ? db::Value(*in.supplier_id) : db::Value(nullptr),
                                      deposit,
                                      meter};
  if (id) {
    // The status follows the deals: an edit never sets it.
    std::vector<db::Value> update = values;
    update.push_back(*id);
    db_.execute(
        "UPDATE rental_assets SET category = ?1, name = ?2, reg_number = ?3, brand = ?4, model = ?5, color = ?6,"
        " engine_no = ?7, chassis_no = ?8, identifier = ?9, rate_hourly = ?10, rate_daily = ?11, rate_monthly = ?12,"
        " cost_hourly = ?13, cost_daily = ?14, cost_monthly = ?15, supplier_id = ?16, security_deposit = ?17,"
        " current_meter = ?18 WHERE id = ?19",
        update);
  } else {
    id = db_.execute(
                "INSERT INTO rental_assets (category, name, reg_number, brand, model, color, engine_no, chassis_no,"
                " identifier, rate_hourly, rate_daily, rate_monthly, cost_hourly, cost_daily, cost_monthly,"
                " supplier_id, security_deposit, current_meter, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                " ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 'available')",
                values)
             .lastInsertId;
  }
  // "new" looks at the input's id, because the local `id` is set by now for a new asset as well.
  audit::record(db_, kAssetSaved, "rental_assets", *id, std::nullopt,
                ipc::Json{{"asset", name}, {"new", !in.id.has_value()}});
  // Read back before the commit, so the answer is what the row holds and includes the supplier's
  // name.
  Asset saved = assetById(db_, *id);
  tx.commit();
  return saved;
}

Utilisation RentalService::utilisation() {
  auto st = db_.prepare("SELECT COUNT(*), TOTAL(status = 'rented') FROM rental_assets WHERE is_active = 1");
  st.step();
  // The query gives the fleet size first and the rented count second, and the result wants them
  // the other way round. TOTAL gives 0.0 for an empty fleet, where SUM would give NULL, hence the
  // cast from a decimal.
  return Utilisation{static_cast<std::int64_t>(st.getDouble(1)), st.getInt(0)};
}

std::vector<Asset> RentalService::assetChoices(const std::string& rawSearch, std::optional<Id> dealId, int limit) {
  choiceLimit(limit);
  const std::string search = text::trim(rawSearch);
  // Free: no item out on an open deal; an asset out on the deal being edited
  // may come back into its form.
  auto st = db_.prepare(std::string(kAssetColumns) +
                        " WHERE a.is_active = 1 AND (?1 = '' OR a.name LIKE ?2 ESCAPE '\\' OR a.reg_number LIKE ?2"
                        " ESCAPE '\\') AND NOT EXISTS (SELECT 1 FROM rental_deal_items i JOIN rental_deals d ON"
                        " d.id = i.deal_id WHERE i.asset_id = a.id AND " + kNotBack + " AND " + kOpen +
                        " AND d.id IS NOT ?3) ORDER BY a.name, a.id LIMIT ?4");
  // Without a dealId, ?3 is NULL and an asset out on any open deal is held back. With one, the
  // assets out on that deal are offered along with the free ones.
  st.bindValues(search, containsPattern(search), dealId, static_cast<std::int64_t>(limit));
  std::vector<Asset> out;
  while (st.step()) out.push_back(readAsset(st));
  return out;
}

std::vector<PartyCard> RentalService::parties(const std::string& rawSearch, int limit) {
  choiceLimit(limit);
  const std::string search = text::trim(rawSearch);
  // An empty search lists the first active users by name. A user row without an is_active value
  // counts as active.
  auto st = db_.prepare(
      "SELECT id, COALESCE(name, ''), username, phone, mobile, email, cnic, address_line1 FROM users"
      " WHERE COALESCE(is_active, 1) = 1 AND (?1 = '' OR name LIKE ?2 ESCAPE '\\' OR username LIKE ?2 ESCAPE '\\'"
      " OR phone LIKE ?2 ESCAPE '\\' OR cnic LIKE ?2 ESCAPE '\\') ORDER BY name, id LIMIT ?3");
  st.bindValues(search, containsPattern(search), static_cast<std::int64_t>(limit));
  std::vector<PartyCard> out;
  while (st.step()) {
    PartyCard p;
    p.id = st.getInt(0);
    p.name = st.getText(1);
    p.username = st.getOptText(2);
    p.phone = st.getOptText(3);
    p.mobile = st.getOptText(4);
    p.email = st.getOptText(5);
    p.cnic = st.getOptText(6);
    p.address_line1 = st.getOptText(7);
    out.push_back(std::move(p));
  }
  return out;
}

// ---- deals -----------------------------------------------------------------------------

Quote RentalService::quote(const DealInput& input) {
  auto hold = db_.hold();
  std::vector<StoredItem> stored;
  // For an edited deal the stored items are needed, so that kept items keep their rates and
  // returned ones their bills.
  if (input.id) {
    const auto deal = storedDeal(db_, *input.id);
    if (!deal) dealNotFound(*input.id);
    stored = itemsOf(db_, *input.id);
  }
  Quote q;
  std::int64_t total = 0;
  // Prices the form with the same plan a save uses, so the amounts shown match those saved at the
  // same moment. Client, guarantor and witness are not looked at, nor whether another deal has the
  // asset.
  for (const PlannedItem& p : planItems(db_, input, stored, now_)) {
    q.lines.push_back(QuoteLine{p.assetId, basisName(p.basis), money(p.rateCents), p.bill.units, money(p.bill.amountCents)});
    total += p.bill.amountCents;
  }
  q.total = money(total);
  return q;
}

// The order is: check the parties and the deal's state, plan the items, free what was removed,
// make sure added assets are not out elsewhere, then write the deal, its items and the asset
// states. A refusal on the way throws before the commit is reached. An edit does not change the
// deal's date.
Deal RentalService::saveDeal(const DealInput& input) {
  if (!input.client_id || input.items.empty()) refuse(kSelectClientAndAssets);
  const std::string name = dealNameOf(input.deal_name);

  db::Transaction tx(db_);
  requireParty(db_, input.client_id, "Client");
  requireParty(db_, input.guarantor_id, "Guarantor");
  requireParty(db_, input.witness_id, "Witness");
  std::vector<StoredItem> stored;
  if (input.id) {
    const auto deal = storedDeal(db_, *input.id);
    if (!deal) dealNotFound(*input.id);
    // A closed deal is the record of what was billed; a cancelled one stays as it was.
    if (deal->status != "open") conflict("A " + deal->status + " deal cannot be edited.");
    stored = itemsOf(db_, *input.id);
  }
  const std::vector<PlannedItem> planned = planItems(db_, input, stored, now_);

  // Items taken out of the form: one not yet back frees its asset; one back
  // already stays with its bill.
  std::set<Id> keptIds;
  // Added items have no id yet, so only stored ones are noted here.
  for (const PlannedItem& p : planned) {
    if (p.storedId) keptIds.insert(*p.storedId);
  }
  for (const StoredItem& item : stored) {
    if (keptIds.count(item.id) || item.returned) continue;
    db_.execute("DELETE FROM rental_deal_items WHERE id = ?1", {item.id});
    // Freeing runs before the loop that marks assets rented. When a form drops an item and adds
    // the same asset as a new one, the asset is set available here and rented again further down;
    // the other way round it would end up available while out.
    db_.execute("UPDATE rental_assets SET status = 'available' WHERE id = ?1", {item.assetId});
  }
  // Inside the transaction, so two saves can never both take one asset.
  for (const PlannedItem& p : planned) {
    // A stored item already has its asset through this deal, so only added items are checked. This
    // deal is left out of the search too, which lets an asset just removed from it be added again.
    if (p.storedId) continue;
    if (dealHolding(db_, p.assetId, input.id)) refuse("Asset " + p.assetName + " is already rented");
  }

  std::int64_t total = 0, cost = 0;
  for (const PlannedItem& p : planned) {
    total += p.bill.amountCents;
    cost += p.bill.costCents;
  }
  const db::Value guarantor = input.guarantor_id ? db::Value(*input.guarantor_id) : db::Value(nullptr);
  const db::Value witness = input.witness_id ? db::Value(*input.witness_id) : db::Value(nullptr);
  Id dealId = 0;
  // The deal row comes before its items because a new deal's id is needed for theirs. The totals
  // written are a count up to now; while the deal is open, readers count it afresh.
  if (input.id) {
    dealId = *input.id;
    db_.execute(
        "UPDATE rental_deals SET deal_name = ?1, client_id = ?2, guarantor_id = ?3, witness_id = ?4,"
        " total_amount = ?5, supplier_cost = ?6 WHERE id = ?7",
        {name, *input.client_id, guarantor, witness, money(total), money(cost), dealId});
  } else {
    dealId = db_.execute(
                    "INSERT INTO rental_deals (deal_name, deal_date, client_id, guarantor_id, witness_id,"
                    " total_amount, supplier_cost, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'open')",
                    {name, moment::utcStamp(now_), *input.client_id, guarantor, witness, money(total), money(cost)})
                 .lastInsertId;
  }
  for (const PlannedItem& p : planned) {
    // Skipping returned items keeps their return data and also keeps their assets from being
    // marked rented again, since such an asset may be out on another deal by now.
    if (p.returned) continue;
    const auto [date, clock] = moment::utcDateAndClock(p.out);
    if (p.storedId) {
      // meter_out is left alone: the reading taken when the item went out stays the base for its
      // return, even if the asset's meter has been edited since.
      db_.execute(
          "UPDATE rental_deal_items SET rent_basis = ?1, price_at_time = ?2, qty = ?3, checkout_date = ?4,"
          " checkout_time = ?5, time_out = ?6 WHERE id = ?7",
          {std::string(basisName(p.basis)), money(p.rateCents), static_cast<double>(p.bill.units), date, clock,
           moment::utcStamp(p.out), *p.storedId});
    } else {
      // The meter as the asset reads at check-out: the agreement and the
      // return use this reading.
      db_.execute(
          "INSERT INTO rental_deal_items (deal_id, asset_id, rent_basis, price_at_time, qty, meter_out, time_out,"
          " checkout_date, checkout_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          {dealId, p.assetId, std::string(basisName(p.basis)), money(p.rateCents), static_cast<double>(p.bill.units),
           p.meterOut, moment::utcStamp(p.out), date, clock});
    }
    db_.execute("UPDATE rental_assets SET status = 'rented' WHERE id = ?1", {p.assetId});
  }
  audit::record(db_, kDealSaved, "rental_deals", dealId, std::nullopt,
                ipc::Json{{"deal", name}, {"items", static_cast<std::int64_t>(planned.size())}, {"new", !input.id}});
  // Read through deal() inside the transaction, so the caller gets the deal in the same form as
  // when opening it, with the rows just written.
  Deal saved = deal(dealId);
  tx.commit();
  return saved;
}

Deal RentalService::deal(Id id) {
  auto hold = db_.hold();
  const auto stored = storedDeal(db_, id);
  if (!stored) dealNotFound(id);
  const auto items = itemsOf(db_, id);
  Deal d;
  d.id = stored->id;
  d.deal_name = stored->name;
  d.deal_date = stored->date;
  d.status = stored->status;
  // Parties are shown by name whether or not they are still active.
  d.client = partyCard(db_, stored->client);
  d.guarantor = partyCard(db_, stored->guarantor);
  d.witness = partyCard(db_, stored->witness);
  const bool live = stored->status == "open";
  for (const StoredItem& item : items) {
    // The same bill feeds figuresOf below, so on an open deal the item amounts add up to the
    // total. On other deals the total is the stored one, while each item shows its stored quantity
    // at its stored rate.
    const ItemBill bill = billOf(item, live, now_);
    DealItem out;
    out.id = item.id;
    out.asset_id = item.assetId;
    out.asset_name = item.assetName;
    out.reg_number = item.reg;
    out.brand = item.brand;
    out.identifier = item.identifier;
    out.rent_basis = item.basisText;
    out.price_at_time = money(item.rateCents);
    out.qty = bill.units;
    out.amount = money(bill.amountCents);
    out.meter_out = item.meterOut;
    out.meter_in = item.meterIn;
    out.current_meter = item.currentMeter;
    if (item.out) out.time_out = moment::utcStamp(*item.out);
    if (item.in) out.time_in = moment::utcStamp(*item.in);
    out.returned = item.returned;
    d.items.push_back(std::move(out));
  }
  // Profit is taken from cents, so it is exactly the total less the cost as shown.
  const Figures f = figuresOf(*stored, items, now_);
  d.total_amount = money(f.total);
  d.supplier_cost = money(f.cost);
  d.profit = money(f.total - f.cost);
  return d;
}

Page<DealRow> RentalService::deals(const DealFilter& filter) {
  requirePage(filter.page, filter.pageSize);
  const Conditions c = conditionsOf(filter);
  // Both numbers have passed requirePage, so they are plain integers by the time they join the SQL
  // text. The product is widened to 64 bits first.
  const std::string window = " LIMIT " + std::to_string(filter.pageSize) + " OFFSET " +
                             std::to_string(static_cast<std::int64_t>(filter.page) * filter.pageSize);
  const std::string from = " FROM rental_deals d LEFT JOIN users u ON u.id = d.client_id";
  auto hold = db_.hold();
  Page<DealRow> out;
  const auto countAll = [&] {
    auto count = db_.prepare(c.prefix() + "SELECT COUNT(*) FROM rental_deals d" + c.where);
    count.bindAll(c.values);
    count.step();
    return count.getInt(0);
  };
  if (!c.searched) {
    out.total = countAll();
    // Newest first by id, not by deal_date, since ids are unique and give each deal one fixed
    // place across pages.
    auto rows = db_.prepare(std::string("SELECT ") + kRowColumns + from + c.where + " ORDER BY d.id DESC" + window);
    rows.bindAll(c.values);
    while (rows.step()) out.rows.push_back(readRow(rows, 0));
  } else {
    // A search runs once: its matches give both the count and the page.
    auto rows = db_.prepare(c.prefix("m AS MATERIALIZED (SELECT d.id FROM rental_deals d" + c.where + ")") +
                            "SELECT (SELECT COUNT(*) FROM m), " + kRowColumns + from +
                            " WHERE d.id IN (SELECT id FROM m ORDER BY id DESC" + window + ") ORDER BY d.id DESC");
    rows.bindAll(c.values);
    while (rows.step()) {
      out.total = rows.getInt(0);
      out.rows.push_back(readRow(rows, 1));
    }
    // The count travels on the rows, so a page past the end brings none: with 30 matches and 50 a
    // page, page 1 is empty but the total must still be 30. An empty page 0 needs no second query,
    // as its total is truly 0.
    if (out.rows.empty() && filter.page > 0) out.total = countAll();
  }
  completeRows(db_, out.rows, now_);
  return out;
}

DealSummary RentalService::summary(const DealFilter& filter) {
  const Conditions c = conditionsOf(filter);
  auto hold = db_.hold();
  // One statement: the matching deals are found once; closed deals give
  // what they billed (cancelled ones count no money), and the items of the
  // open ones follow as rows, to be billed to now by the same bill as their
  // rows. The first row carries the count and the closed sums.
  const std::string itemColumns = std::string(kItemColumns).substr(std::string("SELECT ").size());
  // Splitting kItemColumns lets the item rows be selected with a tag in front while readItemAt
  // still finds its columns in the expected order, one place further on.
  const std::string columns = itemColumns.substr(0, itemColumns.find(" FROM "));
  const std::string tables = itemColumns.substr(itemColumns.find(" FROM "));
  std::string padding;  // the first row is as wide as an item row
  // The first row has four columns of its own (tag, count, revenue, cost), so 20 NULLs bring it to
  // 24: the tag plus the 23 item columns. UNION ALL requires both halves to be equally wide.
  for (int i = 4; i < 1 + kItemColumnCount; ++i) padding += ", NULL";
  auto st = db_.prepare(
      // Without a search the filters are cheap to apply twice, and the open
      // deals are found by their status index.
      c.prefix(std::string("m AS ") + (c.searched ? "MATERIALIZED" : "NOT MATERIALIZED") +
               " (SELECT d.id, d.status, d.total_amount, d.supplier_cost FROM rental_deals d" + c.where + ")") +
      "SELECT 0, COUNT(*), TOTAL(CASE WHEN m.status IN ('open', 'cancelled') OR m.status IS NULL THEN 0"
      " ELSE m.total_amount END), TOTAL(CASE WHEN m.status IN ('open', 'cancelled') OR m.status IS NULL THEN 0"
      " ELSE m.supplier_cost END)" + padding +
      " FROM m UNION ALL SELECT 1, " + columns + tables +
      " WHERE i.deal_id IN (SELECT id FROM m WHERE m.status = 'open' OR m.status IS NULL)");
  st.bindAll(c.values);
  DealSummary out;
  std::int64_t revenue = 0, cost = 0;
  while (st.step()) {
    // Column 0 is the tag. Row 0 comes even when no deal matches, with a count of 0 and sums of
    // 0.0. Rows tagged 1 are items of open deals, read from column 1 on.
    if (st.getInt(0) == 0) {
      out.count = st.getInt(1);
      revenue += centsOf(st.getDouble(2));
      cost += centsOf(st.getDouble(3));
      continue;
    }
    const ItemBill bill = billOf(readItemAt(st, 1), true, now_);
    revenue += bill.amountCents;
    cost += bill.costCents;
  }
  out.revenue = money(revenue);
  out.cost = money(cost);
  out.profit = money(revenue - cost);
  return out;
}

// ---- returns and removal ------------------------------------------------------------------

ReturnResult RentalService::returnItems(const ReturnRequest& request, bool write) {
  const auto back = moment::fromLocal(text::trim(request.return_date), text::trim(request.return_time));
  if (!back) refuse("Return date and time must be a real date (YYYY-MM-DD) and time (HH:MM).");
  if (request.items.empty()) refuse("Choose the items to return.");
  for (const ReturnItemInput& item : request.items) {
    if (item.meter_in && (!std::isfinite(*item.meter_in) || *item.meter_in < 0 || *item.meter_in > kMaxQuantity)) {
      refuse("Meter reading must be 0 or more.");
    }
  }

  // A preview only reads: it takes no write lock.
  db::Transaction tx(db_, write ? db::Transaction::Mode::Immediate : db::Transaction::Mode::Deferred);
  const auto deal = storedDeal(db_, request.deal_id);
  if (!deal) dealNotFound(request.deal_id);
  if (deal->status != "open") conflict("Only an open deal can be returned; this one is " + deal->status + ".");
  std::vector<StoredItem> items = itemsOf(db_, request.deal_id);
  std::map<Id, StoredItem*> byId;
  // The pointers lead into `items`, so that vector must not grow or shrink until the loop below is
  // done.
  for (StoredItem& item : items) byId[item.id] = &item;

  ReturnResult result;
  result.deal_id = request.deal_id;
  std::set<Id> seen;
  for (const ReturnItemInput& in : request.items) {
    const auto it = byId.find(in.id);
    if (it == byId.end()) refuse("Item #" + std::to_string(in.id) + " is not an item of this deal.");
    if (!seen.insert(in.id).second) refuse("Item #" + std::to_string(in.id) + " is listed twice.");
    StoredItem& item = *it->second;
    if (item.returned) refuse(item.assetName + " is back already.");
    // A return at the very minute of check-out is allowed and bills one unit.
    if (item.out && *back < *item.out) refuse("The return is before the check-out of " + item.assetName + ".");
    // An item without a check-out reading starts from the asset's present meter, and a return
    // without a reading takes that same meter. When both are missing they are equal, and the item
    // passes.
    const double start = item.meterOut.value_or(item.currentMeter);
    const double reading = cleanDecimal(in.meter_in.value_or(item.currentMeter));
    if (reading < start) {
      refuse("Meter reading " + decimalText(reading) + " of " + item.assetName + " is below its check-out reading " +
             decimalText(start) + ".");
    }
    // Billed to the return moment and not to now. By the day at 5000 cents, an item back after 49
    // hours is (176400 + 86399) / 86400 = 3 units, so 15000 cents. An item without a known basis
    // or check-out bills one unit.
    const ItemBill bill = item.basis && item.out ? billItem(*item.basis, item.rateCents, item.costs, *item.out, *back)
                                                 : billFor(item.basis.value_or(Basis::Month), 1, item.rateCents, item.costs);
    // The item in memory is brought up to date in a preview as well, because the sums and the
    // closing test below read it from there. Leaving this to the write branch would make the
    // preview show other totals than the return.
    item.returned = true;
    item.qty = bill.units;
    item.in = back;
    item.meterIn = reading;
    result.items.push_back(ReturnLine{item.id, item.assetName, item.basisText, bill.units, money(item.rateCents),
                                      money(bill.amountCents), money(bill.costCents), start, reading});
    if (!write) continue;
    const auto [date, clock] = moment::utcDateAndClock(*back);
    db_.execute(
        "UPDATE rental_deal_items SET qty = ?1, meter_in = ?2, checkin_date = ?3, checkin_time = ?4, time_in = ?5"
        " WHERE id = ?6",
        {static_cast<double>(bill.units), reading, date, clock, moment::utcStamp(*back), item.id});
    // The reading becomes the asset's current meter, which the next deal then takes as its
    // check-out reading.
    db_.execute("UPDATE rental_assets SET status = 'available', current_meter = ?1 WHERE id = ?2",
                {reading, item.assetId});
  }

  // The deal closes with the sum of its items once the last one is back;
  // until then it keeps its estimate to now.
  const bool allBack = std::all_of(items.begin(), items.end(), [](const StoredItem& i) { return i.returned; });
  std::int64_t total = 0, cost = 0;
  for (const StoredItem& item : items) {
    // Passing `true` is right even when the deal is about to close: the items just returned bill
    // the quantity set above, and those still out are counted to now. An example: one item back at
    // 15000 cents and one out with 2 days at 4000 give 23000.
    const ItemBill bill = billOf(item, true, now_);
    total += bill.amountCents;
    cost += bill.costCents;
  }
  result.status = allBack ? "closed" : "open";
  result.total_amount = money(total);
  result.supplier_cost = money(cost);
  // A preview ends here, before any write to the deal, the audit log or the commit.
  if (!write) return result;
  db_.execute("UPDATE rental_deals SET total_amount = ?1, supplier_cost = ?2, status = ?3 WHERE id = ?4",
              {money(total), money(cost), result.status, request.deal_id});
  audit::record(db_, kItemsReturned, "rental_deals", request.deal_id, std::nullopt,
                ipc::Json{{"deal", deal->name},
                          {"items", static_cast<std::int64_t>(result.items.size())},
                          {"status", result.status}});
  tx.commit();
  return result;
}

namespace {

// Frees the assets of the deal's items not yet back; answers their ids.
std::vector<Id> freeAssets(db::Database& db, Id dealId) {
  std::vector<Id> freed;
  auto st = db.prepare(std::string("SELECT DISTINCT i.asset_id FROM rental_deal_items i WHERE i.deal_id = ?1 AND ") +
                       kNotBack + " AND i.asset_id IS NOT NULL");
  // The ids are gathered first and the assets updated afterwards. Items already back are passed
  // over, because their assets may be on another deal. The items themselves are not changed: after
  // a cancel they still lack return data, and only the deal's status releases them.
  st.bindValues(dealId);
  while (st.step()) freed.push_back(st.getInt(0));
  for (Id asset : freed) db.execute("UPDATE rental_assets SET status = 'available' WHERE id = ?1", {asset});
  return freed;
}

}  // namespace

// Removes an open deal with its items and service logs. The assets are freed first, since
// freeAssets finds them through the items, and the rows that refer to the deal go before the deal
// itself.
std::vector<Id> RentalService::deleteDeal(Id id) {
  db::Transaction tx(db_);
  const auto deal = storedDeal(db_, id);
  if (!deal) dealNotFound(id);
  // A closed deal's number is on a printed agreement: it stays on record.
  if (deal->status == "closed") conflict("A closed deal is not deleted: cancel it instead.");
  if (deal->status != "open") conflict("A " + deal->status + " deal stays on record.");
  const std::vector<Id> freed = freeAssets(db_, id);
  db_.execute("DELETE FROM rental_deal_items WHERE deal_id = ?1", {id});
  db_.execute("DELETE FROM rental_service_logs WHERE deal_id = ?1", {id});
  db_.execute("DELETE FROM rental_deals WHERE id = ?1", {id});
  audit::record(db_, kDealDeleted, "rental_deals", id, std::nullopt, ipc::Json{{"deal", deal->name}});
  tx.commit();
  return freed;
}

// Works on open and closed deals alike and keeps every row. The stored totals are not touched, so
// the deal still shows them, while summary() counts it without its money.
std::vector<Id> RentalService::cancelDeal(Id id) {
  db::Transaction tx(db_);
  const auto deal = storedDeal(db_, id);
  if (!deal) dealNotFound(id);
  if (deal->status == "cancelled") conflict("This deal is cancelled already.");
  // A closed deal has its items back already, so there is nothing to free and its assets are left
  // as other deals have set them.
  const std::vector<Id> freed = deal->status == "open" ? freeAssets(db_, id) : std::vector<Id>{};
  db_.execute("UPDATE rental_deals SET status = 'cancelled' WHERE id = ?1", {id});
  // `deal` was read before the update, so "was" records the status the deal had until now.
  audit::record(db_, kDealCancelled, "rental_deals", id, std::nullopt,
                ipc::Json{{"deal", deal->name}, {"was", deal->status}});
  tx.commit();
  return freed;
}

}  // namespace tradevane::rentals
