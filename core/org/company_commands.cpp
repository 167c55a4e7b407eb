// company.*: records as the screens hold them (flags as true/false, NULL
// columns as null) mapped to and from the service's structs.
#include "core/org/company_commands.h"

#include <cmath>
#include <charconv>
#include <cstdlib>

#include "core/org/company_service.h"
#include "db/database_service.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::org {
namespace {

using ipc::CommandError;
using ipc::Json;

constexpr const char* kSettingsStore = "settings.json";
constexpr const char* kActiveBranchKey = "active_branch_id";

bool present(const Json& record, const char* name) {
  return record.contains(name) && !record.at(name).is_null();
}

Text textField(const Json& record, const char* name) {
  if (!present(record, name)) return std::nullopt;
  const Json& v = record.at(name);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return v.dump();
  throw CommandError(400, std::string(name) + " must be text");
}

// A number field of a form: empty or non-numeric text leaves no number (NULL).
std::optional<double> numberField(const Json& record, const char* name) {
  if (!present(record, name)) return std::nullopt;
  const Json& v = record.at(name);
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string text = v.get<std::string>();
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isfinite(d)) return d;
    return std::nullopt;
  }
  throw CommandError(400, std::string(name) + " must be a number");
}

// Absent means the column's default: active.
bool flagField(const Json& record, const char* name) {
  if (!present(record, name)) return true;
  const Json& v = record.at(name);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return v.get<std::string>() == "1" || v.get<std::string>() == "true";
  throw CommandError(400, std::string(name) + " must be a flag");
}

std::int64_t idField(const Json& record, const char* name) {
  if (!record.contains(name)) throw CommandError(400, std::string("missing argument: ") + name);
  const Json& v = record.at(name);
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float() || v.is_string()) {
    const double d = v.is_string() ? std::strtod(v.get<std::string>().c_str(), nullptr) : v.get<double>();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) {
      return static_cast<std::int64_t>(d);
    }
  }
  throw CommandError(400, std::string(name) + " must be an id");
}

Json text(const Text& t) { return t ? Json(*t) : Json(nullptr); }
Json number(const std::optional<double>& d) { return d ? Json(*d) : Json(nullptr); }

Json toJson(const Company& c) {
  return Json{{"id", c.id},
              {"name", text(c.name)},
              {"legal_name", text(c.legal_name)},
              {"company_code", text(c.company_code)},
              {"industry", text(c.industry)},
              {"ownership", text(c.ownership)},
              {"founded_year", text(c.founded_year)},
              {"ntn", text(c.ntn)},
              {"strn", text(c.strn)},
              {"is_active", c.is_active},
              {"filer_status", text(c.filer_status)},
              {"currency", text(c.currency)},
              {"default_tax", number(c.default_tax)},
              {"fiscal_year", text(c.fiscal_year)},
              {"email", text(c.email)},
              {"phone", text(c.phone)},
              {"support_phone", text(c.support_phone)},
              {"website", text(c.website)},
              {"address", text(c.address)},
              {"logo", text(c.logo)}};
}

Json toJson(const Branch& b) {
  return Json{{"id", b.id},
              {"company_id", b.company_id},
              {"name", text(b.name)},
              {"code", text(b.code)},
              {"type", text(b.type)},
              {"address", text(b.address)},
              {"city", text(b.city)},
              {"state", text(b.state)},
              {"country", text(b.country)},
              {"postal_code", text(b.postal_code)},
              {"manager", text(b.manager)},
              {"phone", text(b.phone)},
              {"email", text(b.email)},
              {"currency", text(b.currency)},
              {"default_tax", number(b.default_tax)},
              {"is_active", b.is_active},
              {"notes", text(b.notes)}};
}

Company companyFrom(const Json& r) {
  if (!r.is_object()) throw CommandError(400, "company must be an object");
  Company c;
  c.name = textField(r, "name");
  c.legal_name = textField(r, "legal_name");
  c.company_code = textField(r, "company_code");
  c.industry = textField(r, "industry");
  c.ownership = textField(r, "ownership");
  c.founded_year = textField(r, "founded_year");
  c.ntn = textField(r, "ntn");
  c.strn = textField(r, "strn");
  c.is_active = flagField(r, "is_active");
  c.filer_status = textField(r, "filer_status");
  c.currency = textField(r, "currency");
  c.default_tax = numberField(r, "default_tax");
  c.fiscal_year = textField(r, "fiscal_year");
  c.email = textField(r, "email");
  c.phone = textField(r, "phone");
  c.support_phone = textField(r, "support_phone");
  c.website = textField(r, "website");
  c.address = textField(r, "address");
  c.logo = textField(r, "logo");
  return c;
}

Branch branchFrom(const Json& r) {
  if (!r.is_object()) throw CommandError(400, "branch must be an object");
  Branch b;
  b.id = idField(r, "id");
  b.company_id = present(r, "company_id") ? idField(r, "company_id") : 1;
  b.name = textField(r, "name");
  b.code = textField(r, "code");
  b.type = textField(r, "type");
  b.address = textField(r, "address");
  b.city = textField(r, "city");
  b.state = textField(r, "state");
  b.country = textField(r, "country");
  b.postal_code = textField(r, "postal_code");
  b.manager = textField(r, "manager");
  b.phone = textField(r, "phone");
  b.email = textField(r, "email");
  b.currency = textField(r, "currency");
  b.default_tax = numberField(r, "default_tax");
  b.is_active = flagField(r, "is_active");
  b.notes = textField(r, "notes");
  return b;
}

// Identifiers from data are quoted, never pasted in bare.
std::string quoteIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char ch : name) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

void registerCompanyCommands(ipc::Router& router, db::DatabaseService& databases, platform::StoreService* stores) {
  router.add("company.load", [&databases](const Json&) {
    CompanyService service(*databases.get());
    const Organisation org = service.load();
    Json branches = Json::array();
    for (const Branch& b : org.branches) branches.push_back(toJson(b));
    return Json{{"company", org.company ? toJson(*org.company) : Json(nullptr)}, {"branches", branches}};
  });

  router.add("company.save", [&databases](const Json& args) {
    const Company company = companyFrom(ipc::requireArg(args, "company"));
    std::vector<Branch> branches;
    if (args.contains("branches") && !args.at("branches").is_null()) {
      const Json& list = args.at("branches");
      if (!list.is_array()) throw CommandError(400, "branches must be a list");
      for (const Json& item : list) branches.push_back(branchFrom(item));
    }
    CompanyService(*databases.get()).save(company, branches);
    return Json(nullptr);
  });

  router.add("company.deleteBranch", [&databases](const Json& args) {
    if (!args.is_object()) throw CommandError(400, "missing argument: id");
    return Json(CompanyService(*databases.get()).deleteBranch(idField(args, "id")));
  });

  router.add("company.logEverything", [&databases](const Json&) {
    const auto names = CompanyService(*databases.get()).tableNames();
    Json tables = Json::array();
    for (const std::string& name : names) {
      tables.push_back(Json{{"name", name},
                            {"rows", databases.select(db::kPosDb, "SELECT * FROM " + quoteIdentifier(name),
                                                      Json::array())}});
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
      store->set(kActiveBranchKey, std::to_string(idField(args, "id")));
    }
    store->save();
    return nullptr;
  });
}

}  // namespace tradevane::org
