// sql.*: the generic database service, for the database tool and scripts.
//
//   sql.load    {db}                  -> db (the connection string, once loaded and migrated)
//   sql.execute {db, query, values?}  -> [rowsAffected, lastInsertId]
//   sql.select  {db, query, values?}  -> [{column: value, ...}, ...] in SELECT order
//   sql.close   {db?}                 -> true (one connection, or every one without db)
#include <optional>
#include <string>

#include "db/database_service.h"
#include "ipc/router.h"

namespace tradevane::db {

using ipc::Json;

void registerSqlCommands(ipc::Router& router, DatabaseService& service) {
  const auto valuesArg = [](const Json& args) -> Json {
    if (!args.is_object() || !args.contains("values")) return Json::array();
    return args.at("values");
  };
  router.add("sql.load", [&service](const Json& args) { return Json(service.load(ipc::stringArg(args, "db"))); });
  router.add("sql.execute", [&service, valuesArg](const Json& args) {
    return service.execute(ipc::stringArg(args, "db"), ipc::stringArg(args, "query"), valuesArg(args));
  });
  router.add("sql.select", [&service, valuesArg](const Json& args) {
    return service.select(ipc::stringArg(args, "db"), ipc::stringArg(args, "query"), valuesArg(args));
  });
  router.add("sql.close", [&service](const Json& args) {
    std::optional<std::string> db;
    if (args.is_object() && args.contains("db") && !args.at("db").is_null()) db = ipc::stringArg(args, "db");
    return Json(service.close(db));
  });
}

}  // namespace tradevane::db
