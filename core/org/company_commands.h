#pragma once
// The company.* commands: the company record and its branches.
namespace tradevane::host {
class Router;
}
namespace tradevane::db {
class DatabaseService;
}

namespace tradevane::org {

//   company.load          {}                   -> {company: record | null, branches: [record, ...]}
//   company.save          {company, branches}  -> null
//   company.deleteBranch  {id}                 -> number of rows removed
//   company.logEverything {}                   -> [{name, rows: [row, ...]}, ...]
void registerCompanyCommands(host::Router& router, db::DatabaseService& databases);

}  // namespace tradevane::org
