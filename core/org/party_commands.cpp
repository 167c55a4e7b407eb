// parties.*: the party directory, its groups and the point of sale's quick customer.
//
//   parties.list        {branchId?, search?, limit? (1..100, 50), offset? (0)}
//                       -> {rows: [PartyRow], total}          (newest first)
//   parties.groups      {limit? (1..100, 100), offset? (0)} -> {rows: [Group], total}
//   parties.save        {party: PartyInput, branchId?}   -> {id}
//   parties.delete      {id}                             -> number of rows removed
//   parties.saveGroup   {group: Group}                   -> {id}
//   parties.deleteGroup {id}                             -> number of rows removed
//   parties.addCustomer {customer: QuickCustomer, branchId?}
//                       -> {added, customer: NewCustomer | null, existing: KnownCustomer | null}
//                       (a phone that a customer already has: nothing stored, added false and
//                        existing that customer)
//
// branchId absent or null: the remembered active branch, else branch 1.
// PartyRow = {id, name, job_title, email, phone, mobile, cnic, address_line1,
//   address_line2, city, state, team_id, is_active, branch_id, group_name, all_roles}
// PartyInput = {id? (new when absent), types: [type, ...], team_id, is_active,
//   name, job_title, email, phone, mobile, cnic, address_line1, address_line2, city, state}
// Group = {id? (new when absent), name, company_id (the party type)}
// QuickCustomer = {name, email, phone, city, address}
// NewCustomer = {id, name, email, phone, city, address_line1, role_type, branch_id}
// KnownCustomer = {id, name, phone, address}
// Refusals answer 400 with the text the dialogs show.
#include "core/org/party_commands.h"

#include <charconv>

#include "core/org/company_service.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::org {

TV_RECORD(PartyRow, id, name, job_title, email, phone, mobile, cnic, address_line1, address_line2, city, state,
          team_id, is_active, branch_id, group_name, all_roles)
TV_RECORD(PartyInput, id, types, team_id, is_active, name, job_title, email, phone, mobile, cnic, address_line1,
          address_line2, city, state)
TV_RECORD(Group, id, name, company_id)
TV_RECORD(QuickCustomer, name, email, phone, city, address)
TV_RECORD(NewCustomer, id, name, email, phone, city, address_line1, role_type, branch_id)
TV_RECORD(KnownCustomer, id, name, phone, address)
TV_RECORD(QuickCustomerResult, added, customer, existing)

namespace {

using ipc::Json;

std::int64_t rememberedBranch(platform::StoreService* stores) {
  if (!stores) return 1;
  const auto value = stores->load(kSettingsStore)->get(kActiveBranchKey);
  if (!value || value->is_null()) return 1;
  if (value->is_number_integer() && value->get<std::int64_t>() > 0) return value->get<std::int64_t>();
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error == std::errc() && end == text.data() + text.size() && id > 0) return id;
  }
  return 1;
}

std::int64_t branchArg(const Json& args, platform::StoreService* stores) {
  const auto given = ipc::optionalArg<std::optional<std::int64_t>>(args, "branchId");
  return given ? *given : rememberedBranch(stores);
}

template <class Row>
Json pageJson(const ListPage<Row>& page) {
  return Json{{"rows", ipc::field::write(page.rows)}, {"total", page.total}};
}

}  // namespace

void registerPartyCommands(ipc::Router& router, db::DatabaseService& databases, platform::StoreService* stores,
                           ActorSource actor) {
  // The connection is held for the whole call.
  auto with = [&databases, actor](auto&& operation) {
    const auto db = databases.get();
    PartyService service(*db, actor ? actor() : Actor{});
    return operation(service);
  };

  router.add("parties.list", [with, stores](const Json& args) {
    const std::int64_t branch = branchArg(args, stores);
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const int limit = ipc::optionalArg<int>(args, "limit", 50);
    // An offset is a count, not an id: the first page starts at 0.
    const std::int64_t offset = ipc::optionalArg<int>(args, "offset", 0);
    return with([&](PartyService& s) { return pageJson(s.list(branch, search, limit, offset)); });
  });
  router.add("parties.groups", [with](const Json& args) {
    const int limit = ipc::optionalArg<int>(args, "limit", kMaxListSize);
    const std::int64_t offset = ipc::optionalArg<int>(args, "offset", 0);
    return with([&](PartyService& s) { return pageJson(s.groups(limit, offset)); });
  });
  router.add("parties.save", [with, stores](const Json& args) {
    const auto party = ipc::recordArg<PartyInput>(args, "party");
    const std::int64_t branch = branchArg(args, stores);
    return with([&](PartyService& s) { return Json{{"id", s.save(party, branch)}}; });
  });
  router.add("parties.delete", [with](const Json& args) {
    const auto id = ipc::requiredArg<std::int64_t>(args, "id");
    return with([&](PartyService& s) { return Json(s.remove(id)); });
  });
  router.add("parties.saveGroup", [with](const Json& args) {
    const auto group = ipc::recordArg<Group>(args, "group");
    return with([&](PartyService& s) { return Json{{"id", s.saveGroup(group)}}; });
  });
  router.add("parties.deleteGroup", [with](const Json& args) {
    const auto id = ipc::requiredArg<std::int64_t>(args, "id");
    return with([&](PartyService& s) { return Json(s.removeGroup(id)); });
  });
  router.add("parties.addCustomer", [with, stores](const Json& args) {
    const auto customer = ipc::recordArg<QuickCustomer>(args, "customer");
    const std::int64_t branch = branchArg(args, stores);
    return with([&](PartyService& s) { return Json(s.addCustomer(customer, branch)); });
  });
}

}  // namespace tradevane::org
