// company.*: the company record, its branches and the active branch.
//
//   company.load            {}                       -> {company: Company | null, branches: [Branch, ...]}
//   company.save            {company: Company, branches?: [Branch, ...]} -> null
//                           (each branch needs its id; unlisted branches are left alone)
//   company.deleteBranch    {id}                     -> number of rows removed
//   company.logEverything   {}                       -> [{name, rows: [row, ...], truncated}, ...]
//                           (every table by name, read as the database tool's dump reads them:
//                            its own read-only connection, one snapshot, at most 1000 rows a
//                            table, the SQL console's byte cap for the whole answer, long texts
//                            cut and secrets masked; truncated: the table has more rows)
//   company.activeBranch    {}                       -> id | null (the remembered active branch)
//   company.setActiveBranch {id: id | null}          -> null (null forgets it)
//
// Company and Branch are the rows of `companies` and `branches`, field for
// field as declared below; flags are true/false and NULL columns null.
#include "core/org/company_commands.h"

#include <algorithm>
#include <charconv>

#include "core/admin/dbtool.h"
#include "core/org/company_service.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::org {

TV_RECORD(Company, id, name, legal_name, company_code, industry, ownership, founded_year, ntn, strn, is_active,
          filer_status, currency, default_tax, fiscal_year, email, phone, support_phone, website, address, logo)
TV_RECORD(Branch, id, company_id, name, code, type, address, city, state, country, postal_code, manager, phone,
          email, currency, default_tax, is_active, notes)

namespace {

using ipc::CommandError;
using ipc::Json;


}  // namespace

void registerCompanyCommands(ipc::Router& router, db::DatabaseService& databases, platform::StoreService* stores) {
  router.add("company.load", [&databases](const Json&) {
    CompanyService service(*databases.get());
    const Organisation org = service.load();
    return Json{{"company", ipc::field::write(org.company)}, {"branches", ipc::field::write(org.branches)}};
  });

  router.add("company.save", [&databases](const Json& args) {
    Company company = ipc::recordArg<Company>(args, "company");
    company.id = 1;  // the program keeps one company, row 1
    const auto branches = ipc::optionalArg<std::vector<Branch>>(args, "branches");
    for (const Branch& branch : branches) {
      if (branch.id <= 0) throw CommandError(400, "each branch needs its id");
    }
    CompanyService(*databases.get()).save(company, branches);
    return Json(nullptr);
  });

  router.add("company.deleteBranch", [&databases](const Json& args) {
    return Json(CompanyService(*databases.get()).deleteBranch(ipc::requiredArg<std::int64_t>(args, "id")));
  });

  // Never on the program's connection: a dump of a large shop would hold it
  // while sales and searches wait.
  router.add("company.logEverything", [&databases](const Json&) {
    auto dump = admin::DbTool::forPos(databases).dump();
    std::sort(dump.begin(), dump.end(), [](const auto& a, const auto& b) { return a.table < b.table; });
    Json tables = Json::array();
    for (admin::TableRows& table : dump) {
      tables.push_back(Json{{"name", table.table}, {"rows", std::move(table.rows)}, {"truncated", table.truncated}});
    }
    return tables;
  });

  if (!stores) return;
  // The active branch is remembered in settings.json in the per-user data
  // folder, so it survives a restart whatever port the page is served from.
  router.add("company.activeBranch", [stores](const Json&) -> Json {
    const auto value = stores->load(kSettingsStore)->get(kActiveBranchKey);
    if (!value || value->is_null()) return nullptr;
    // Older files keep the id as text.
    if (value->is_string()) {
      const std::string text = value->get<std::string>();
      std::int64_t id = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
      if (error != std::errc() || end != text.data() + text.size() || id <= 0) return nullptr;
      return id;
    }
    if (value->is_number_integer() && value->get<std::int64_t>() > 0) return value->get<std::int64_t>();
    return nullptr;
  });
  router.add("company.setActiveBranch", [stores](const Json& args) -> Json {
    const Json& id = ipc::requireArg(args, "id");
    const auto store = stores->load(kSettingsStore);
    if (id.is_null()) {
      store->erase(kActiveBranchKey);
    } else {
      store->set(kActiveBranchKey, std::to_string(ipc::requiredArg<std::int64_t>(args, "id")));
    }
    store->save();
    return nullptr;
  });
}

}  // namespace tradevane::org
