// dbtool.*: the read-only explorer of pos.db for support work.
//
//   dbtool.tables  {} -> [name]
//                  (sqlite_master's tables without SQLite's own "sqlite_..." ones, in stored order)
//   dbtool.rows    {table} -> {table, columns: [{name, type}], rows: [object], limit: 200, truncated}
//                  (at most 200 rows, unordered; a name that is not an existing table: 404 "Unknown table:
//                   <name>." and no statement names it)
//   dbtool.dump    {} -> [{table, columns: [{name, type}], rows: [object], truncated}]
//                  (every table in one snapshot, at most 1000 rows each)
//   truncated: the table has more rows than were sent, by the row limit or the byte cap.
//
// Every read goes through a connection of its own opened read-only with query_only, never the
// program's writable one. Each answer stays within the SQL console's byte cap: the rows that
// fit are sent. Values are as stored; a blob reads "(blob, N bytes)"; a text longer than 7,000
// characters is cut and ends "… <n> more characters". Secrets show "••••••" (null stays null):
// columns named as secrets (password, secret, token, api_key, ... in any case), and secrets
// inside values: a URL's password, secret query parameters, Bearer credentials, secret keys of
// stored JSON, and the value of a key/value row whose name is a secret's.
#include "core/admin/dbtool_commands.h"

#include <iostream>

#include "core/admin/dbtool.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::admin {

TV_RECORD(DbColumn, name, type)

namespace {

using ipc::Json;

using ipc::logged;

Json tableJson(const TableRows& t) {
  return Json{{"table", t.table}, {"columns", ipc::toJsonList(t.columns)}, {"rows", t.rows}};
}

}  // namespace

// The explorer opens the file the program itself uses for each call: nothing
// stays open between calls.
void registerDbToolCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("dbtool.tables", [&databases](const Json&) -> Json {
    return logged("Failed to load database.", [&] { return Json(DbTool::forPos(databases).tables()); });
  });

  router.add("dbtool.rows", [&databases](const Json& args) -> Json {
    const auto table = ipc::requiredArg<std::string>(args, "table");
    return logged("Error fetching table:", [&] {
      const TableRows read = DbTool::forPos(databases).rows(table, kRowsShown);
      Json out = tableJson(read);
      out["limit"] = kRowsShown;
      out["truncated"] = read.truncated;
      return out;
    });
  });

  router.add("dbtool.dump", [&databases](const Json&) -> Json {
    return logged("Raw Log Error:", [&] {
      Json out = Json::array();
      for (const TableRows& t : DbTool::forPos(databases).dump()) {
        Json entry = tableJson(t);
        entry["truncated"] = t.truncated;
        out.push_back(std::move(entry));
      }
      return out;
    });
  });
}

}  // namespace tradevane::admin
