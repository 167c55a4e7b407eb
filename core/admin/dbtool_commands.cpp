// dbtool.*: the read-only explorer of pos.db for support work.
//
//   dbtool.tables  {} -> [name]
//                  (sqlite_master's tables without SQLite's own "sqlite_..." ones, in stored order)
//   dbtool.rows    {table} -> {table, columns: [{name, type}], rows: [object], limit: 200}
//                  (at most 200 rows, unordered; a name that is not an existing table: 404 "Unknown table:
//                   <name>." and no statement names it)
//   dbtool.dump    {} -> [{table, columns: [{name, type}], rows: [object], truncated}]
//                  (every table in one snapshot, at most 1000 rows each; truncated: the table has more)
//
// Every read goes through a connection of its own opened read-only with query_only, never the
// program's writable one. Values are as stored; a blob reads "(blob, N bytes)". Columns whose name
// holds password, secret, api_key, token, private_key or client_secret (any case) show "••••••"
// for every value that is not null.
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

// The explorer opens the file the program itself uses (loaded, so migrated,
// first) for each call: nothing stays open between calls.
void registerDbToolCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("dbtool.tables", [&databases](const Json&) -> Json {
    return logged("Failed to load database.", [&] { return Json(DbTool(databases.get()->path()).tables()); });
  });

  router.add("dbtool.rows", [&databases](const Json& args) -> Json {
    const auto table = ipc::requiredArg<std::string>(args, "table");
    return logged("Error fetching table:", [&] {
      Json out = tableJson(DbTool(databases.get()->path()).rows(table, kRowsShown));
      out["limit"] = kRowsShown;
      return out;
    });
  });

  router.add("dbtool.dump", [&databases](const Json&) -> Json {
    return logged("Raw Log Error:", [&] {
      Json out = Json::array();
      for (const TableRows& t : DbTool(databases.get()->path()).dump()) {
        Json entry = tableJson(t);
        entry["truncated"] = t.truncated;
        out.push_back(std::move(entry));
      }
      return out;
    });
  });
}

}  // namespace tradevane::admin
