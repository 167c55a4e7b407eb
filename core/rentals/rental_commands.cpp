// rentals.*: the fleet, hire deals, returns, the deal list and the rental report.
//
//   Asset      = {id, supplier_id: id | null, supplier_name: text | null (null: the shop's own), category, name,
//                 reg_number, brand, model, color, engine_no, chassis_no, identifier: text | null, rate_hourly,
//                 rate_daily, rate_monthly, cost_hourly, cost_daily, cost_monthly, security_deposit,
//                 current_meter, status}
//   AssetInput = {id?: id (none: a new asset), category ("machine" | "vehicle" | "gadget" | "staff"),
//                 supplier_id: id | null, name, reg_number, brand, model, engine_no, chassis_no, color?,
//                 identifier: text | null, rate_hourly, rate_daily, rate_monthly, cost_hourly, cost_daily,
//                 cost_monthly, security_deposit, current_meter}   (numbers or decimal text; "" is 0)
//   PartyCard  = {id, name, username, phone, mobile, email, cnic, address_line1, is_active}
//   DealInput  = {id?: id (none: a new deal), deal_name ("" stores "Rental"), client_id, guarantor_id: id | null,
//                 witness_id: id | null, items: [{id?: id (an item of the edited deal), asset_id,
//                 rent_basis: "hour" | "day" | "month", checkout_date: "YYYY-MM-DD", checkout_time: "HH:MM"}]}
//                (check-out as typed, local time)
//   Deal       = {id, deal_name, deal_date (UTC moment), status: "open" | "closed" | "cancelled",
//                 client, guarantor, witness: PartyCard | null, total_amount, supplier_cost, profit,
//                 items: [{id, asset_id, asset_name, reg_number, brand, identifier, rent_basis, price_at_time,
//                          qty, amount, meter_out, meter_in, current_meter, time_out, time_in (UTC moments),
//                          returned}]}
//                (an open deal's qty, amount and figures are counted to now)
//   DealFilter = {search?, from?, to? (local "YYYY-MM-DD" on the deal's date), status? ("all" | "open" |
//                 "closed" | "cancelled"), clientId?, page? (0), pageSize? (1..100, 50)}
//
//   rentals.assets       {search?, page? (0), pageSize? (1..100, 50)} -> {rows: [Asset], total}
//                        (active assets by name; search: name or plate contains it, ignoring case)
//   rentals.saveAsset    {asset: AssetInput} -> Asset
//                        (400 "Asset Name is required.", "<label> cannot be negative.", "<label> must be a
//                         number", "Serial / ID <x> is already used", "Supplier #<id> does not exist."; the
//                         status is never written by an edit)
//   rentals.utilisation  {} -> {rented, total}   (active assets)
//   rentals.assetChoices {search?, dealId?, limit? (1..50, 20)} -> [Asset]
//                        (active assets not out on an open deal, or out on dealId)
//   rentals.parties      {search?, limit? (1..50, 20)} -> [PartyCard]   (active parties by name)
//   rentals.quote        {deal: DealInput} -> {lines: [{asset_id, rent_basis, rate, qty, amount}], total}
//                        (what each item bills up to now; no client needed, nothing written)
//   rentals.saveDeal     {deal: DealInput} -> Deal
//                        (400 "Select Client & Assets." without a client or items; 400 "Asset <name> is
//                         already rented" when another open deal has it out, checked in the same transaction;
//                         409 for a closed or cancelled deal; items left out of an edit free their assets,
//                         returned items stay; the rate is the asset's for the basis when an item is added or
//                         its basis changes)
//   rentals.deal         {id} -> Deal   (404 "Deal #<id> not found.")
//   rentals.deals        DealFilter -> {rows: [{id, deal_name, deal_date, status, client_id, client_name,
//                                        client_username, item_count, out_count, first_out, last_in, assets,
//                                        units, total_amount, supplier_cost, profit}], total}   (newest first)
//   rentals.summary      DealFilter (page fields unused) -> {count, revenue, cost, profit}
//                        (one pass over every matching deal: closed deals as billed, open deals counted to
//                         now, cancelled deals count no money)
//   rentals.returnItems  {deal_id, return_date, return_time (local), items: [{id, meter_in: number | null}]}
//                        -> {deal_id, status, items: [{id, asset_name, rent_basis, qty, rate, amount, cost,
//                            meter_out, meter_in}], total_amount, supplier_cost}
//                        (each item billed from its check-out to the return; the deal closes with the sum
//                         when its last item is back; 400 for a return before check-out or a meter below the
//                         check-out reading; 409 unless the deal is open)
//   rentals.returnPreview the arguments of rentals.returnItems -> its answer, nothing written
//   rentals.deleteDeal   {id} -> {freed: [asset id]}   (open deals only, else 409; items not yet back free
//                         their assets)
//   rentals.cancelDeal   {id} -> {freed: [asset id]}   (the deal stays on record as cancelled)
#include "core/rentals/rental_commands.h"

#include <string_view>
#include <utility>

#include "core/rentals/rental_service.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::rentals {

TV_RECORD(Asset, id, supplier_id, supplier_name, category, name, reg_number, brand, model, color, engine_no,
          chassis_no, identifier, rate_hourly, rate_daily, rate_monthly, cost_hourly, cost_daily, cost_monthly,
          security_deposit, current_meter, status)
TV_RECORD(AssetInput, id, category, supplier_id, name, reg_number, brand, model, engine_no, chassis_no, color,
          identifier, rate_hourly, rate_daily, rate_monthly, cost_hourly, cost_daily, cost_monthly, security_deposit,
          current_meter)
TV_RECORD(Page<Asset>, rows, total)
TV_RECORD(Utilisation, rented, total)
TV_RECORD(PartyCard, id, name, username, phone, mobile, email, cnic, address_line1, is_active)
TV_RECORD(DealItemInput, id, asset_id, rent_basis, checkout_date, checkout_time)
TV_RECORD(DealInput, id, deal_name, client_id, guarantor_id, witness_id, items)
TV_RECORD(DealItem, id, asset_id, asset_name, reg_number, brand, identifier, rent_basis, price_at_time, qty, amount,
          meter_out, meter_in, current_meter, time_out, time_in, returned)
TV_RECORD(Deal, id, deal_name, deal_date, status, client, guarantor, witness, total_amount, supplier_cost, profit,
          items)
TV_RECORD(DealFilter, search, from, to, status, clientId, page, pageSize)
TV_RECORD(DealRow, id, deal_name, deal_date, status, client_id, client_name, client_username, item_count, out_count,
          first_out, last_in, assets, units, total_amount, supplier_cost, profit)
TV_RECORD(Page<DealRow>, rows, total)
TV_RECORD(DealSummary, count, revenue, cost, profit)
TV_RECORD(QuoteLine, asset_id, rent_basis, rate, qty, amount)
TV_RECORD(Quote, lines, total)
TV_RECORD(ReturnItemInput, id, meter_in)
TV_RECORD(ReturnRequest, deal_id, return_date, return_time, items)
TV_RECORD(ReturnLine, id, asset_name, rent_basis, qty, rate, amount, cost, meter_out, meter_in)
TV_RECORD(ReturnResult, deal_id, status, items, total_amount, supplier_cost)

namespace {

using ipc::Json;
using ipc::logged;

// The asset dialog's labels for the fields the record layer names, so a rate
// typed as text is refused in the words of the dialog.
constexpr std::pair<std::string_view, std::string_view> kAssetLabels[] = {
    {"rate_hourly", "Hourly Customer Rate"},   {"rate_daily", "Daily Customer Rate"},
    {"rate_monthly", "Monthly Customer Rate"}, {"cost_hourly", "Hourly Supplier Cost"},
    {"cost_daily", "Daily Supplier Cost"},     {"cost_monthly", "Monthly Supplier Cost"},
    {"security_deposit", "Security Deposit"},  {"current_meter", "Current Meter"},
    {"supplier_id", "Supplier / Owner"},       {"identifier", "Serial / ID"},
    {"name", "Asset Name"},
};

AssetInput assetArg(const Json& args) {
  try {
    return ipc::recordArg<AssetInput>(args, "asset");
  } catch (const ipc::CommandError& e) {
    const std::string_view message = e.what();
    for (const auto& [field, label] : kAssetLabels) {
      if (message.size() > field.size() && message.substr(0, field.size()) == field && message[field.size()] == ' ') {
        throw ipc::CommandError(e.status(), std::string(label) + std::string(message.substr(field.size())));
      }
    }
    throw;
  }
}

DealFilter filterArg(const Json& args) {
  DealFilter filter;
  if (!args.is_null()) ipc::readArgs(args, filter);
  return filter;
}

Json freedJson(const std::vector<Id>& freed) { return Json{{"freed", ipc::field::write(freed)}}; }

}  // namespace

void registerRentalCommands(ipc::Router& router, db::DatabaseService& databases) {
  // The connection is held for the whole call.
  auto with = [&databases](const char* prefix, auto&& operation) {
    return logged(prefix, [&] {
      const auto db = databases.get();
      RentalService service(*db);
      return operation(service);
    });
  };

  router.add("rentals.assets", [with](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto page = ipc::optionalArg<int>(args, "page", 0);
    const auto pageSize = ipc::optionalArg<int>(args, "pageSize", 50);
    return with("RentalContext Sync Error:", [&](RentalService& s) { return Json(s.assets(search, page, pageSize)); });
  });
  router.add("rentals.saveAsset", [with](const Json& args) -> Json {
    const AssetInput asset = assetArg(args);
    return with("Asset save error:", [&](RentalService& s) { return Json(s.saveAsset(asset)); });
  });
  router.add("rentals.utilisation", [with](const Json&) -> Json {
    return with("RentalContext Sync Error:", [&](RentalService& s) { return Json(s.utilisation()); });
  });
  router.add("rentals.assetChoices", [with](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto dealId = ipc::optionalArg<std::optional<Id>>(args, "dealId");
    const auto limit = ipc::optionalArg<int>(args, "limit", 20);
    return with("RentalContext Sync Error:",
                [&](RentalService& s) { return ipc::toJsonList(s.assetChoices(search, dealId, limit)); });
  });
  router.add("rentals.parties", [with](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto limit = ipc::optionalArg<int>(args, "limit", 20);
    return with("RentalContext Sync Error:", [&](RentalService& s) { return ipc::toJsonList(s.parties(search, limit)); });
  });
  router.add("rentals.quote", [with](const Json& args) -> Json {
    const auto deal = ipc::recordArg<DealInput>(args, "deal");
    return with("Rental quote error:", [&](RentalService& s) { return Json(s.quote(deal)); });
  });
  router.add("rentals.saveDeal", [with](const Json& args) -> Json {
    const auto deal = ipc::recordArg<DealInput>(args, "deal");
    return with("Deal save error:", [&](RentalService& s) { return Json(s.saveDeal(deal)); });
  });
  router.add("rentals.deal", [with](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return with("RentalContext Sync Error:", [&](RentalService& s) { return Json(s.deal(id)); });
  });
  router.add("rentals.deals", [with](const Json& args) -> Json {
    const DealFilter filter = filterArg(args);
    return with("RentalContext Sync Error:", [&](RentalService& s) { return Json(s.deals(filter)); });
  });
  router.add("rentals.summary", [with](const Json& args) -> Json {
    const DealFilter filter = filterArg(args);
    return with("RentalContext Sync Error:", [&](RentalService& s) { return Json(s.summary(filter)); });
  });
  router.add("rentals.returnItems", [with](const Json& args) -> Json {
    ReturnRequest request;
    ipc::readArgs(args, request, {"deal_id", "items"});
    return with("Database Error:", [&](RentalService& s) { return Json(s.returnItems(request, true)); });
  });
  router.add("rentals.returnPreview", [with](const Json& args) -> Json {
    ReturnRequest request;
    ipc::readArgs(args, request, {"deal_id", "items"});
    return with("Rental quote error:", [&](RentalService& s) { return Json(s.returnItems(request, false)); });
  });
  router.add("rentals.deleteDeal", [with](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return with("Deal delete error:", [&](RentalService& s) { return freedJson(s.deleteDeal(id)); });
  });
  router.add("rentals.cancelDeal", [with](const Json& args) -> Json {
    const auto id = ipc::requiredArg<Id>(args, "id");
    return with("Deal cancel error:", [&](RentalService& s) { return freedJson(s.cancelDeal(id)); });
  });
}

}  // namespace tradevane::rentals
