// audit.*: the access log.
//
//   audit.list {search?, limit? (1..100, 50), offset? (0)} -> {rows: [Entry], total}
//
// Entry = {id, user, role, action, ip, time ("YYYY-MM-DD HH:MM:SS"), table_name, record_id},
// newest first. An entry matches when its user or action contains the search
// ignoring case, or its address contains it as typed.
#include "core/org/audit_log.h"
#include "core/org/party_commands.h"
#include "db/database_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::audit {
TV_RECORD(Entry, id, user, role, action, ip, time, table_name, record_id)
}  // namespace tradevane::audit

namespace tradevane::org {

void registerAuditCommands(ipc::Router& router, db::DatabaseService& databases) {
  router.add("audit.list", [&databases](const ipc::Json& args) {
    const audit::Page page = audit::list(*databases.get(), ipc::optionalArg<std::string>(args, "search"),
                                         ipc::optionalArg<int>(args, "limit", 50),
                                         ipc::optionalArg<int>(args, "offset", 0));
    return ipc::Json{{"rows", ipc::field::write(page.rows)}, {"total", page.total}};
  });
}

}  // namespace tradevane::org
