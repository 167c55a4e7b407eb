#include "core/org/audit_log.h"

#include "common/text.h"

namespace tradevane::audit {

std::int64_t record(db::Database& db, const std::string& action, const std::string& table, std::int64_t recordId,
                    std::optional<std::int64_t> userId, const ipc::Json& payload) {
  const ipc::Json body = payload.is_object() ? payload : ipc::Json::object();
  return db
      .execute("INSERT INTO audit_logs (action, table_name, record_id, user_id, payload) VALUES (?1, ?2, ?3, ?4, ?5)",
               {action, table, recordId, userId ? db::Value(*userId) : db::Value(nullptr), body.dump()})
      .lastInsertId;
}

namespace {

// The viewer's columns read from the row: the user's name from the party
// table when the id is known there, else from the payload (a cloud user of a
// sign-in need not be a local party). The program runs on this PC, so an
// entry without an address is local.
constexpr const char* kEntries =
    "SELECT a.id, COALESCE(u.name, json_extract(a.payload, '$.user'), 'System') AS user_name, "
    "COALESCE(json_extract(a.payload, '$.role'), '') AS role, a.action, "
    "COALESCE(json_extract(a.payload, '$.ip'), '127.0.0.1') AS ip, "
    "COALESCE(strftime('%Y-%m-%d %H:%M:%S', a.timestamp), '') AS time, a.table_name, a.record_id "
    "FROM audit_logs a LEFT JOIN users u ON u.id = a.user_id";

// LIKE is case-blind for ASCII; instr() keeps the address match as typed.
constexpr const char* kFilter =
    " WHERE ?1 = '' OR user_name LIKE '%' || ?2 || '%' ESCAPE '\\' OR a.action LIKE '%' || ?2 || '%' ESCAPE '\\' "
    "OR instr(ip, ?1) > 0";

std::string escapeLike(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace

Page list(db::Database& db, const std::string& rawSearch, int limit, std::int64_t offset) {
  if (limit < 1 || limit > kMaxPageSize) throw ipc::CommandError(400, "limit must be between 1 and 100");
  if (offset < 0) throw ipc::CommandError(400, "offset must not be negative");
  const std::string search = text::trim(rawSearch);
  const std::string like = escapeLike(search);
  auto hold = db.hold();  // the count and the page see one state of the file
  Page page;
  {
    auto count = db.prepare(std::string("SELECT COUNT(*) FROM (") + kEntries + kFilter + ")");
    count.bindValues(search, like);
    if (count.step()) page.total = count.getInt(0);
  }
  auto rows = db.prepare(std::string(kEntries) + kFilter + " ORDER BY a.id DESC LIMIT ?3 OFFSET ?4");
  rows.bindValues(search, like, static_cast<std::int64_t>(limit), offset);
  while (rows.step()) {
    Entry e;
    e.id = rows.getInt(0);
    e.user = rows.getText(1);
    e.role = rows.getText(2);
    e.action = rows.getText(3);
    e.ip = rows.getText(4);
    e.time = rows.getText(5);
    e.table_name = rows.getText(6);
    e.record_id = rows.getInt(7);
    page.rows.push_back(std::move(e));
  }
  return page;
}

}  // namespace tradevane::audit
