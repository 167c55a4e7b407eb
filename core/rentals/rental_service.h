#pragma once
// Rentals: the fleet of hireable assets, hire deals with their items, the
// return of items and the figures of the deal list and the report. Every
// write is one transaction with its access-log row; a refusal leaves nothing
// written. Stored moments are UTC; what people type (check-out and return
// dates and clock times, the report's days) is local and turned into UTC here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/moment.h"
#include "db/database.h"

namespace tradevane::rentals {

using Id = std::int64_t;
using OptText = std::optional<std::string>;

// ---- the fleet -------------------------------------------------------------

// An active asset as the fleet screen shows it.
struct Asset {
  Id id = 0;
  std::optional<Id> supplier_id;
  OptText supplier_name;  // the owner's name, active or not; none: the shop's own
  std::string category;
  std::string name;
  std::string reg_number, brand, model, color, engine_no, chassis_no;
  OptText identifier;
  double rate_hourly = 0, rate_daily = 0, rate_monthly = 0;
  double cost_hourly = 0, cost_daily = 0, cost_monthly = 0;
  double security_deposit = 0, current_meter = 0;
  std::string status;
};

// What the asset dialog saves; no id adds an asset. The status is never
// taken from here: a new asset is available, an edited one keeps its own.
struct AssetInput {
  std::optional<Id> id;
  std::string category = "machine";
  std::optional<Id> supplier_id;
  std::string name;
  std::string reg_number, brand, model, engine_no, chassis_no;
  OptText color;  // none: an edit keeps the stored colour
  OptText identifier;
  double rate_hourly = 0, rate_daily = 0, rate_monthly = 0;
  double cost_hourly = 0, cost_daily = 0, cost_monthly = 0;
  double security_deposit = 0, current_meter = 0;
};

template <class Row>
struct Page {
  std::vector<Row> rows;
  std::int64_t total = 0;
};

struct Utilisation {
  std::int64_t rented = 0;
  std::int64_t total = 0;
};

// ---- parties ---------------------------------------------------------------

// A party as the deal screens and the agreement read it.
struct PartyCard {
  Id id = 0;
  std::string name;
  OptText username, phone, mobile, email, cnic, address_line1;
  bool is_active = true;
};

// ---- deals -----------------------------------------------------------------

// An item of the deal form. Check-out is the local date and clock time typed.
struct DealItemInput {
  std::optional<Id> id;  // an item already stored on the deal being edited
  Id asset_id = 0;
  std::string rent_basis = "day";
  std::string checkout_date;
  std::string checkout_time;
};

struct DealInput {
  std::optional<Id> id;  // none: a new deal
  std::string deal_name;
  std::optional<Id> client_id, guarantor_id, witness_id;
  std::vector<DealItemInput> items;
};

// An item of a stored deal. Moments are UTC stamps; an item not yet back
// carries its quantity and amount counted to now.
struct DealItem {
  Id id = 0;
  Id asset_id = 0;
  std::string asset_name;
  std::string reg_number, brand;
  OptText identifier;
  std::string rent_basis;
  double price_at_time = 0;
  std::int64_t qty = 1;
  double amount = 0;
  std::optional<double> meter_out, meter_in;
  double current_meter = 0;  // the asset's reading now
  OptText time_out, time_in;
  bool returned = false;
};

struct Deal {
  Id id = 0;
  std::string deal_name;
  OptText deal_date;  // the UTC moment the deal was made
  std::string status;
  std::optional<PartyCard> client, guarantor, witness;
  double total_amount = 0;  // an open deal's figures are counted to now
  double supplier_cost = 0;
  double profit = 0;
  std::vector<DealItem> items;
};

// The deal list and the report: every filter is optional. from/to are local
// days on the deal's date; search matches the names, usernames and ID
// numbers of the deal's client, guarantor and witness, the deal's reference,
// its number, and the name, plate, brand and serial of its own assets.
struct DealFilter {
  OptText search, from, to, status;
  std::optional<Id> clientId;
  int page = 0;
  int pageSize = 50;
};

struct DealRow {
  Id id = 0;
  std::string deal_name;
  OptText deal_date;
  std::string status;
  std::optional<Id> client_id;
  OptText client_name, client_username;
  std::int64_t item_count = 0, out_count = 0;
  OptText first_out, last_in;  // UTC stamps
  std::string assets;          // the assets' names, shortened
  std::string units;           // quantity and basis per item, e.g. "3 day, 2 hour"
  double total_amount = 0, supplier_cost = 0, profit = 0;
};

struct DealSummary {
  std::int64_t count = 0;  // every matching deal; cancelled ones count no money
  double revenue = 0, cost = 0, profit = 0;
};

// The live figures of a deal form: each item's quantity and amount to now.
struct QuoteLine {
  Id asset_id = 0;
  std::string rent_basis;
  double rate = 0;
  std::int64_t qty = 1;
  double amount = 0;
};

struct Quote {
  std::vector<QuoteLine> lines;
  double total = 0;
};

// ---- returns ---------------------------------------------------------------

struct ReturnItemInput {
  Id id = 0;
  std::optional<double> meter_in;  // none: the asset's present reading
};

struct ReturnRequest {
  Id deal_id = 0;
  std::string return_date;  // local
  std::string return_time;
  std::vector<ReturnItemInput> items;
};

struct ReturnLine {
  Id id = 0;
  std::string asset_name;
  std::string rent_basis;
  std::int64_t qty = 1;
  double rate = 0;
  double amount = 0;
  double cost = 0;
  double meter_out = 0;
  double meter_in = 0;
};

struct ReturnResult {
  Id deal_id = 0;
  std::string status;  // "closed" once the last item is back
  std::vector<ReturnLine> items;
  double total_amount = 0, supplier_cost = 0;
};

class RentalService {
 public:
  // `now` fixes the clock for tests; otherwise the present moment.
  explicit RentalService(db::Database& db, std::optional<moment::Moment> now = std::nullopt);

  Page<Asset> assets(const std::string& search, int page, int pageSize);
  Asset saveAsset(const AssetInput& input);
  Utilisation utilisation();
  // Active assets free to hire (and those out on `dealId`, which the edited
  // deal may take back), by name.
  std::vector<Asset> assetChoices(const std::string& search, std::optional<Id> dealId, int limit);

  // Active parties by name whose name, username, phone or ID number contains `search`.
  std::vector<PartyCard> parties(const std::string& search, int limit);

  Quote quote(const DealInput& input);
  Deal saveDeal(const DealInput& input);
  Deal deal(Id id);
  Page<DealRow> deals(const DealFilter& filter);
  DealSummary summary(const DealFilter& filter);

  // `write` false answers what the return would bill without storing it.
  ReturnResult returnItems(const ReturnRequest& request, bool write = true);
  // Only an open deal is deleted; its items not yet back free their assets.
  std::vector<Id> deleteDeal(Id id);
  // A deal stays on record as cancelled; items not yet back free their assets.
  std::vector<Id> cancelDeal(Id id);

 private:
  db::Database& db_;
  moment::Moment now_;
};

}  // namespace tradevane::rentals
