/*
 * Sets up and reads the bookkeeping a till keeps inside pos.db. install creates the tables, adds
 * triggers generated from the lists in tables.cpp, and on the first run notes the existing rows as
 * unsent. From then on the triggers do the noting: a write to a listed table, or to one of its
 * child tables, leaves an entry for the parent row in sync_outbox, unless sync_guard holds a row.
 * The state functions read and write single values in sync_state and need that table to exist;
 * installed and invoiceInfix look for it first.
 */
#include "core/sync/till_store.h"

#include "core/sync/tables.h"

namespace tradevane::sync::till {

namespace {

// AUTOINCREMENT keeps SQLite from handing out a seq again after its entry is deleted, so a renewed
// entry always has a higher number than the one it replaces. UNIQUE (tbl, row_id) holds the outbox
// to one entry per row.
constexpr const char* kTables = R"SQL(
CREATE TABLE IF NOT EXISTS sync_state (key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_outbox (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    tbl TEXT NOT NULL,
    row_id INTEGER NOT NULL,
    UNIQUE (tbl, row_id)
);
CREATE INDEX IF NOT EXISTS sync_outbox_order ON sync_outbox (tbl, seq);
CREATE TABLE IF NOT EXISTS sync_map (
    tbl TEXT NOT NULL,
    gid INTEGER NOT NULL,
    local_id INTEGER NOT NULL,
    PRIMARY KEY (tbl, gid)
) WITHOUT ROWID;
CREATE UNIQUE INDEX IF NOT EXISTS sync_map_local ON sync_map (tbl, local_id);
CREATE TABLE IF NOT EXISTS sync_guard (applying INTEGER NOT NULL);
)SQL";

// Notes a row as changed: its entry is taken out and put back, so it gets the
// newest seq. (A plain DELETE and INSERT, never INSERT OR REPLACE: a trigger's
// own conflict clause yields to the outer statement's, and INSERT OR IGNORE
// on the table would then keep the old seq.)
std::string note(const std::string& table, const std::string& id) {
  return "DELETE FROM sync_outbox WHERE tbl = '" + table + "' AND row_id = " + id +
         "; INSERT INTO sync_outbox (tbl, row_id) VALUES ('" + table + "', " + id + "); ";
}

// The presence of a row is what counts, not its applying value.
constexpr const char* kQuiet = "NOT EXISTS (SELECT 1 FROM sync_guard)";

std::string columnList(const std::vector<Column>& columns, const char* extra = nullptr) {
  // The extra name goes first, and the comma depends on whether anything is there yet: "id" with
  // name and code gives "id, name, code", and without an extra the list starts at "name".
  std::string out = extra ? extra : "";
  for (const Column& c : columns) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

// Every name here comes from the fixed table list, never from input.
std::string triggers() {
  std::string sql;
  for (const Entity& e : entities()) {
    const std::string t = e.table;
    sql += "CREATE TRIGGER IF NOT EXISTS sync_" + t + "_insert AFTER INSERT ON " + t + " WHEN " + kQuiet +
           " BEGIN " + note(t, "NEW.id") + "END;\n";
    sql += "CREATE TRIGGER IF NOT EXISTS sync_" + t + "_update AFTER UPDATE OF " + columnList(e.columns, "id") +
           " ON " + t + " WHEN " + kQuiet + " BEGIN " + note(t, "NEW.id") + "END;\n";
    sql += "CREATE TRIGGER IF NOT EXISTS sync_" + t + "_delete AFTER DELETE ON " + t + " WHEN " + kQuiet +
           " BEGIN " + note(t, "OLD.id") + "END;\n";
    // A child row is never noted under its own table. Deleting an invoice_items row whose
    // invoice_id is 7 notes invoices 7, so the whole set goes again with its parent.
    for (const ChildSet& c : e.children) {
      const std::string ct = c.local;
      const std::string p = c.parentColumn;
      sql += "CREATE TRIGGER IF NOT EXISTS sync_" + ct + "_insert AFTER INSERT ON " + ct + " WHEN " + kQuiet +
             " AND NEW." + p + " IS NOT NULL BEGIN " + note(t, "NEW." + p) + "END;\n";
      // COALESCE covers a line detached from its parent: NEW is null then, and the old parent is
      // noted. For a line moved from 7 to 9 this trigger notes 9 and the next one notes 7.
      sql += "CREATE TRIGGER IF NOT EXISTS sync_" + ct + "_update AFTER UPDATE OF " + columnList(c.columns, p.c_str()) +
             " ON " + ct + " WHEN " + kQuiet + " AND COALESCE(NEW." + p + ", OLD." + p + ") IS NOT NULL BEGIN " +
             note(t, "COALESCE(NEW." + p + ", OLD." + p + ")") + "END;\n";
      // A line moved to another parent changes both.
      sql += "CREATE TRIGGER IF NOT EXISTS sync_" + ct + "_move AFTER UPDATE OF " + p + " ON " + ct + " WHEN " +
             kQuiet + " AND OLD." + p + " IS NOT NULL AND OLD." + p + " IS NOT NEW." + p + " BEGIN " +
             note(t, "OLD." + p) + "END;\n";
      sql += "CREATE TRIGGER IF NOT EXISTS sync_" + ct + "_delete AFTER DELETE ON " + ct + " WHEN " + kQuiet +
             " AND OLD." + p + " IS NOT NULL BEGIN " + note(t, "OLD." + p) + "END;\n";
    }
  }
  return sql;
}

}  // namespace

bool installed(db::Database& db) {
  auto hold = db.hold();
  // Looked up first because a query on a table that does not exist is an error in SQLite, not an
  // empty result.
  if (!db.queryInt("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'sync_state'")) return false;
  return db.queryInt("SELECT 1 FROM sync_state WHERE key = 'installed'").has_value();
}

void install(db::Database& db) {
  db::Transaction tx(db);
  db.executeScript(kTables);
  db.executeScript(triggers());
  // A later call skips this block, so rows already sent are not queued again; the scripts above
  // still add a table or trigger that is absent.
  if (!db.queryInt("SELECT 1 FROM sync_state WHERE key = 'installed'")) {
    // Everything already in the file goes with the first pass, the tables in
    // the order they are sent.
    for (const Entity& e : entities()) {
      db.execute(std::string("INSERT INTO sync_outbox (tbl, row_id) SELECT '") + e.table + "', id FROM " + e.table +
                 " ORDER BY id");
    }
    for (const Ledger& l : ledgers()) {
      // IS NOT 0 also catches NULL, which a plain <> 0 would pass over.
      if (l.hasSyncedFlag) db.execute(std::string("UPDATE ") + l.table + " SET is_synced = 0 WHERE is_synced IS NOT 0");
    }
    db.execute("INSERT INTO sync_state (key, value) VALUES ('installed', '1')");
  }
  tx.commit();
}

std::optional<std::string> state(db::Database& db, const std::string& key) {
  auto st = db.prepare("SELECT value FROM sync_state WHERE key = ?1");
  st.bindValues(key);
  if (!st.step()) return std::nullopt;
  return st.getOptText(0);
}

// Falls back on a missing key, an empty text, a text with no leading number and a number too large
// for 64 bits.
std::int64_t stateInt(db::Database& db, const std::string& key, std::int64_t fallback) {
  const auto value = state(db, key);
  if (!value || value->empty()) return fallback;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return fallback;
  }
}

void setState(db::Database& db, const std::string& key, const std::string& value) {
  db.execute("INSERT INTO sync_state (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, value});
}

std::string invoiceInfix(db::Database& db) {
  auto hold = db.hold();
  if (!db.queryInt("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'sync_state'")) return "";
  const std::int64_t tillNo = stateInt(db, "till_no", 0);
  // A missing till_no reads as 0 and gives the empty infix, as till 1 does; till 3 gives "-T3-".
  return tillNo >= 2 ? "-T" + std::to_string(tillNo) + "-" : "";
}

}  // namespace tradevane::sync::till
