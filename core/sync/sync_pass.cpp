/*
 * Carries one till's pos.db and the head office's PostgreSQL into step: outbox changes and ledger
 * rows go up in batches, then other tills' rows come down. An upload batch is read through a
 * query-only second connection, stored remotely together with its high-water mark, and then
 * acknowledged in pos.db, so a lost answer can be made good from the mark on the next pass.
 * Downloads follow a change-number cursor per table, which moves in the same local transaction as
 * the rows it covers. Rows travel under global ids; aliases and sync_map tie those to local ids
 * when two tills hold the same row. SQL text is built from the column lists, so the order of
 * names, placeholders and values has to agree throughout.
 */
#include "core/sync/sync_pass.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/sync/head_office.h"
#include "core/sync/tables.h"
#include "core/sync/till_store.h"

namespace tradevane::sync {

namespace {

using Wire = nlohmann::json;
using pg::Failure;
using pg::PgError;

// Every storing transaction takes this lock before it numbers anything, so
// change numbers follow commit order (a reader never sees number n+1 before n).
constexpr const char* kCommitOrderLock = "SELECT pg_advisory_xact_lock(7461001)";

// Bytes that are not valid UTF-8 become the replacement character; the library's default handler
// would throw, and one damaged text would then stop the pass.
std::string dumpWire(const Wire& value) { return value.dump(-1, ' ', false, Wire::error_handler_t::replace); }

// Writes a PostgreSQL array literal, so 5 and 9 give {5,9}. An empty list gives {}, and gid <> ALL
// of an empty array is true, so passing no aliased ids to the statements below filters nothing
// out.
std::string gidArray(const std::vector<std::int64_t>& gids) {
  std::string out = "{";
  for (std::size_t i = 0; i < gids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(gids[i]);
  }
  out += '}';
  return out;
}

// The default branch takes in whole numbers and the id kinds. RefOrText is bigint here because its
// text half travels in a separate _text column.
std::string pgType(Kind kind) {
  switch (kind) {
    case Kind::Real:
      return "numeric";
    case Kind::Text:
      return "text";
    default:
      return "bigint";
  }
}

// The record definition jsonb_to_recordset reads a batch with.
std::string recordColumns(const std::vector<Column>& columns) {
  // The result starts with a comma, since callers append it after a fixed first column such as
  // gid. A RefOrText column adds two definitions, its name and its name with _text.
  std::string out;
  for (const Column& c : columns) {
    out += std::string(", ") + c.name + " " + pgType(c.kind);
    if (c.kind == Kind::RefOrText) out += std::string(", ") + c.name + "_text text";
  }
  return out;
}

// References made canonical: one LEFT JOIN on the (small) alias table per
// reference, far cheaper than a lookup per value.
class Canon {
 public:
  // Works on SQL text: calls to of() and columns() collect joins, and from() returns what has been
  // collected so far. Take from() last, or the expressions will name join aliases that the FROM
  // clause lacks.
  explicit Canon(std::string from) : from_(std::move(from)) {}
  // The canonical form of `expr`, a global id of a row of `table`.
  std::string of(const std::string& table, const std::string& expr) {
    // A fresh alias per call (c1, c2, ...) lets two columns refer to the same table without their
    // joins colliding. A gid without an alias row comes back unchanged through COALESCE, and a
    // NULL reference stays NULL. The table name and expression are spliced in as they are, so they
    // have to come from the table definitions and not from data.
    std::string a = "c";
    a += std::to_string(++n_);
    joins_ += " LEFT JOIN tradevane.aliases " + a + " ON " + a + ".tbl = '" + table + "' AND " + a + ".gid = " + expr;
    return "COALESCE(" + a + ".canonical, " + expr + ")";
  }
  // The record's columns as stored, references made canonical.
  std::string columns(const std::vector<Column>& columns, const std::string& record) {
    // Emits the columns in the same order as storedNames, because INSERT matches its column list
    // and its SELECT by position. Change one and the other has to follow.
    std::string out;
    for (const Column& c : columns) {
      const std::string name = c.name;
      if (c.kind == Kind::Ref || c.kind == Kind::RefOrText) {
        out += ", " + of(c.ref, record + "." + name) + " AS " + name;
        if (c.kind == Kind::RefOrText) out += ", " + record + "." + name + "_text AS " + name + "_text";
      } else {
        out += ", " + record + "." + name;
      }
    }
    return out;
  }
  std::string from() const { return " FROM " + from_ + joins_; }

 private:
  std::string from_;
  std::string joins_;
  int n_ = 0;
};

// The column list for inserts and updates; a RefOrText column counts twice, directly followed by
// its _text partner.
std::vector<std::string> storedNames(const std::vector<Column>& columns) {
  std::vector<std::string> out;
  for (const Column& c : columns) {
    out.push_back(c.name);
    if (c.kind == Kind::RefOrText) out.push_back(std::string(c.name) + "_text");
  }
  return out;
}

// For example, names a and b with prefix "k." give "k.a, k.b", without the leading comma that the
// other builders produce.
std::string joined(const std::vector<std::string>& names, const std::string& prefix = "") {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + prefix + n;
  return out;
}

// The statements for one entity, built once per pass by sqlFor. alias and touch stay empty without
// natural keys, and the down texts stay empty for an entity that does not come down. The child
// vectors run parallel to Entity::children, so index k means the same child set in each of them.
struct EntitySql {
  std::string alias;      // natural keys: new rows that are another till's row already
  std::string touch;      // the canonical rows of new aliases come down again
  std::string upsert;
  std::vector<std::string> childDelete, childInsert;
  std::string downRows;
  std::vector<std::string> downChildren;
  std::string downMax;
};

// Parameters are bound by position in sendEntity and receiveEntity, so a change in numbering here
// needs the same change there.
EntitySql entitySql(const Entity& e) {
  EntitySql s;
  const std::string t = std::string("tradevane.") + e.table;
  const std::string tbl = e.table;
  const std::vector<std::string> names = storedNames(e.columns);
  const bool invoices = tbl == "invoices";

  // A match on any one natural key is enough. Blank keys are left out of the comparison; otherwise
  // two rows that both lack a code would be taken for the same thing.
  if (!e.naturalKeys.empty()) {
    std::string keys, match;
    for (const char* k : e.naturalKeys) {
      keys += std::string(", ") + k + " text";
      const std::string key = k;
      const std::string l = e.lowerKeys ? "lower(t." + key + ") = lower(r." + key + ")" : "t." + key + " = r." + key;
      match += (match.empty() ? "" : " OR ") + std::string("(COALESCE(r.") + key + ", '') <> '' AND " + l + ")";
    }
    // Considers incoming rows that are not deleted, not stored under their own gid and not aliased
    // yet. DISTINCT ON with the order by change_seq picks one stored row per incoming gid, the one
    // with the lowest change number, when several match. RETURNING hands back just the aliases
    // made by this statement, which is how sendEntity knows which rows to hold out of the upsert.
    s.alias = "INSERT INTO tradevane.aliases (tbl, gid, canonical) SELECT DISTINCT ON (r.gid) '" + tbl +
              "', r.gid, t.gid FROM jsonb_to_recordset($1::jsonb) AS r(gid bigint, deleted boolean" + keys +
              ") JOIN " + t + " t ON NOT t.deleted AND t.gid <> r.gid AND (" + match +
              ") WHERE NOT COALESCE(r.deleted, false) AND NOT EXISTS (SELECT 1 FROM " + t +
              " x WHERE x.gid = r.gid) AND NOT EXISTS (SELECT 1 FROM tradevane.aliases a WHERE a.tbl = '" + tbl +
              "' AND a.gid = r.gid) ORDER BY r.gid, t.change_seq ON CONFLICT DO NOTHING RETURNING gid, canonical";
    // changed_by = 0 makes the download filter "changed_by <> till" true for the sending till too,
    // as 0 means "no number yet" in run(). The till whose row was aliased therefore receives the
    // canonical row's values in place of its own.
    s.touch = "UPDATE " + t + " SET change_seq = nextval('tradevane.change_seq'), changed_by = 0 WHERE gid = ANY($1::bigint[])";
  }

  // A deleted row arrives with just n, gid and the deleted flag, so its other columns read as
  // NULL. The CASE keeps the stored values under the deletion mark and stops those NULLs from
  // overwriting them.
  std::string updates;
  for (const std::string& n : names) {
    updates += ", " + n + " = CASE WHEN excluded.deleted THEN t." + n + " ELSE excluded." + n + " END";
  }
  if (invoices) updates += ", invoice_day = CASE WHEN excluded.deleted THEN t.invoice_day ELSE excluded.invoice_day END";
  {
    // The gid and column texts are built as locals first because they add joins to canon; operands
    // of + have no fixed evaluation order, so calling them inside the big expression could run
    // from() too early.
    Canon canon("r");
    const std::string gid = canon.of(tbl, "r.gid");
    const std::string cols = canon.columns(e.columns, "r");
    // $1 is the batch, $2 the till and $3 the gids aliased just now, whose values must not replace
    // the canonical row's. Two entries can end on one canonical gid, and ON CONFLICT DO UPDATE may
    // not touch a row twice in one statement, so DISTINCT ON keeps the highest n: of n = 0 and n =
    // 4, n = 4 is stored. A deletion of a row the head office does not hold stores nothing. The
    // till number is the part above bit 40: gid 3298534883335 gives 3.
    s.upsert = "WITH r AS (SELECT * FROM jsonb_to_recordset($1::jsonb) AS x(n int, gid bigint, deleted boolean" +
               recordColumns(e.columns) + ")), k AS (SELECT DISTINCT ON (" + gid + ") " + gid +
               " AS gid, COALESCE(r.deleted, false) AS deleted" + cols + canon.from() +
               " WHERE r.gid <> ALL($3::bigint[]) ORDER BY " + gid + ", r.n DESC) INSERT INTO " + t +
               " AS t (gid, till_no, deleted, change_seq, changed_by, " + joined(names) +
               (invoices ? ", invoice_day" : "") +
               ") SELECT k.gid, (k.gid >> 40)::int, k.deleted, nextval('tradevane.change_seq'), $2::int, " +
               joined(names, "k.") + (invoices ? ", tradevane.day_of(k.invoice_date)" : "") +
               " FROM k WHERE NOT k.deleted OR EXISTS (SELECT 1 FROM " + t +
               " e WHERE e.gid = k.gid) ON CONFLICT (gid) DO UPDATE SET deleted = excluded.deleted, change_seq = "
               "excluded.change_seq, changed_by = excluded.changed_by" + updates;
  }

  for (const ChildSet& c : e.children) {
    const std::string ct = std::string("tradevane.") + c.remote;
    const std::vector<std::string> cnames = storedNames(c.columns);
    // Children are replaced as a set: those of the batch's parents are deleted, then the ones sent
    // are inserted. The parent gids are made canonical in both statements, or the delete and the
    // insert would work on different owners. Parents aliased in this batch are left out of both,
    // so the canonical row keeps its children.
    Canon parents("unnest($1::bigint[]) AS g(gid)");
    const std::string parent = parents.of(tbl, "g.gid");
    s.childDelete.push_back("DELETE FROM " + ct + " WHERE parent_gid IN (SELECT " + parent + parents.from() +
                            " WHERE g.gid <> ALL($2::bigint[]))");
    Canon canon("jsonb_to_recordset($1::jsonb) AS r(parent_gid bigint" + std::string(c.keyed ? ", gid bigint" : "") +
                recordColumns(c.columns) + ")");
    const std::string owner = canon.of(tbl, "r.parent_gid");
    const std::string cols = canon.columns(c.columns, "r");
    std::string insert = "INSERT INTO " + ct + " (parent_gid" + (c.keyed ? ", gid, till_no" : "") + ", " +
                         joined(cnames) + ") SELECT " + owner + (c.keyed ? ", r.gid, (r.gid >> 40)::int" : "") + cols +
                         canon.from() + " WHERE r.parent_gid <> ALL($2::bigint[])";
    // A keyed child has a global id of its own and may still be stored under another parent. The
    // conflict branch moves it to the new parent and refreshes its columns, where a plain insert
    // would fail on the duplicate gid.
    if (c.keyed) {
      insert += " ON CONFLICT (gid) DO UPDATE SET parent_gid = excluded.parent_gid";
      for (const std::string& n : cnames) insert += ", " + n + " = excluded." + n;
    }
    s.childInsert.push_back(insert);
  }

  if (e.comesDown) {
    // References are made canonical again while reading, because an alias may have been made after
    // the referring row was stored. json_agg over no rows gives NULL, which COALESCE turns into an
    // empty array the caller can parse.
    Canon canon(t + " t");
    const std::string cols = canon.columns(e.columns, "t");
    s.downRows = "SELECT COALESCE(json_agg(x ORDER BY x.change_seq), '[]')::text FROM (SELECT t.gid, t.deleted, "
                 "t.change_seq" + cols + canon.from() + " WHERE t.change_seq > $1::bigint AND t.changed_by <> $2::int "
                 "ORDER BY t.change_seq LIMIT $3::int) x";
    // Child rows carry their parent's gid, and receiveEntity groups them by it; no order is
    // promised among them.
    for (const ChildSet& c : e.children) {
      Canon kids(std::string("tradevane.") + c.remote + " t");
      const std::string ccols = kids.columns(c.columns, "t");
      s.downChildren.push_back("SELECT COALESCE(json_agg(x), '[]')::text FROM (SELECT t.parent_gid" + ccols +
                               kids.from() + " WHERE t.parent_gid = ANY($1::bigint[])) x");
    }
    // Taken over the whole table, this till's own rows included, so that finishCursor can step
    // past rows that downRows filters out.
    s.downMax = "SELECT COALESCE(max(change_seq), 0) FROM " + t;
  }
  return s;
}

// Sales per branch per day follow the invoices of a batch: their old figures
// are taken out before the batch is stored and the new ones added after.
std::string salesDaily(int sign) {
  // Both calls read the invoices as stored at that moment, so the order around the upsert decides
  // the result. An invoice changed from 100 to 80 first adds -1 and -100, then 1 and 80: the count
  // stays and the total falls by 20. If its day or branch changed, the old group loses it and the
  // new one gains it. An invoice without a branch counts under branch 0.
  const std::string k = sign < 0 ? "-1" : "1";
  return "INSERT INTO tradevane.sales_daily AS s (branch_id, day, invoices, total) "
         "SELECT COALESCE(branch_id, 0), invoice_day, " + k + " * count(*), " + k +
         " * COALESCE(sum(total_amount), 0) FROM tradevane.invoices WHERE gid = ANY($1::bigint[]) "
         "AND invoice_day IS NOT NULL AND tradevane.counts_as_sale(status, deleted_at, deleted) "
         "GROUP BY 1, 2 ORDER BY 2, 1 ON CONFLICT (day, branch_id) DO UPDATE SET "
         "invoices = s.invoices + excluded.invoices, total = s.total + excluded.total";
}

// GREATEST keeps the mark from going back when a lower number arrives. The mark's unit depends on
// the stream: an outbox seq for entities, a local row id for ledgers.
constexpr const char* kMark =
    "INSERT INTO tradevane.till_marks (till_no, stream, high_water, batches) VALUES ($1::int, $2, $3::bigint, 1) "
    "ON CONFLICT (till_no, stream) DO UPDATE SET high_water = GREATEST(tradevane.till_marks.high_water, "
    "excluded.high_water), batches = tradevane.till_marks.batches + 1, updated_at = now()";

// --- values between SQLite and the wire ------------------------------------

std::optional<std::int64_t> wholeOf(const db::Statement& st, int col) {
  // SQLite may hold any storage class in a column, so the value's own type decides. 12.0 and "12"
  // give 12, while 12.5, "12x", an empty text, a blob and NULL give nothing. The bound 9e15 lies
  // below 2^53, where a double still holds whole numbers exactly and the cast cannot overflow.
  switch (st.columnType(col)) {
    case SQLITE_INTEGER:
      return st.getInt(col);
    case SQLITE_FLOAT: {
      const double d = st.getDouble(col);
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
      return std::nullopt;
    }
    case SQLITE_TEXT: {
      const std::string text = st.getText(col);
      if (text == "true" || text == "TRUE") return 1;
      if (text == "false" || text == "FALSE") return 0;
      std::int64_t v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return v;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// What cannot be read as a finite number, such as infinity, "abc" or a blob, becomes JSON null and
// so arrives as NULL in the numeric column.
Wire realOf(const db::Statement& st, int col) {
  switch (st.columnType(col)) {
    case SQLITE_INTEGER:
      return st.getInt(col);
    case SQLITE_FLOAT: {
      // 10.0 goes as 10: the head office's numeric keeps the figure as a person writes it.
      const double d = st.getDouble(col);
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
      return std::isfinite(d) ? Wire(d) : Wire();
    }
    case SQLITE_TEXT: {
      const std::string text = st.getText(col);
      double d = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
      if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(d)) return d;
      return Wire();
    }
    default:
      return Wire();
  }
}

// PostgreSQL text holds no NUL byte; SQLite text may.
std::string pgText(std::string text) {
  std::erase(text, '\0');
  return text;
}

// A number kept in a text column goes up as its digits, so 42 becomes "42". NULL and blobs become
// JSON null.
Wire textOf(const db::Statement& st, int col) {
  switch (st.columnType(col)) {
    case SQLITE_INTEGER:
      return std::to_string(st.getInt(col));
    case SQLITE_FLOAT:
      return pg::decimalText(st.getDouble(col));
    case SQLITE_TEXT:
      return pgText(st.getText(col));
    default:
      return Wire();
  }
}

// Callers put one leading column before this list, so column i of the definition is result column
// i + 1 when values are read.
std::string selectColumns(const std::vector<Column>& columns) {
  std::string out;
  for (const Column& c : columns) out += std::string(", ") + c.name;
  return out;
}

// The way back from JSON to SQLite. A value of the wrong type becomes NULL for numbers, while for
// text its JSON form is kept, so the number 5 is stored as "5". A fraction in a whole-number
// column is cut toward zero: 2.9 gives 2.
db::Value localValue(const Wire& v, Kind kind) {
  if (v.is_null()) return nullptr;
  switch (kind) {
    case Kind::Real:
      return v.is_number() ? db::Value(v.get<double>()) : db::Value(nullptr);
    case Kind::Text:
      return v.is_string() ? db::Value(v.get<std::string>()) : db::Value(v.dump());
    default:
      if (v.is_number_integer()) return v.get<std::int64_t>();
      if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
      if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
      return nullptr;
  }
}

// A missing or non-numeric field reads as 0. As a change number, 0 is not above a cursor that
// starts at 0, so applyDownBatch skips such a row.
std::int64_t wireInt(const Wire& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

// Rounds up: 101 rows in batches of 50 give (101 + 49) / 50 = 3, and 0 rows give 0. The size must
// not be zero.
int batchesOf(std::int64_t rows, int size) { return static_cast<int>((rows + size - 1) / size); }

// State for one pass. Its caches and limits describe the files as this pass found them, so an
// object is meant for one call of run().
class Pass {
 public:
  Pass(db::Database& main, const TillIdentity& till, const HeadOfficeTarget& target, const PassOptions& options)
      : main_(main), till_(till), target_(target), options_(options) {}

  // The order matters. Identity checks come before any row moves, reconcile() before plan() so
  // that batches already stored are not counted again, and sending before receiving because
  // applyRow skips rows that still wait in the outbox.
  PassResult run() {
    pg::Connection conn(target_.address, target_.password, options_.connect);
    conn_ = &conn;
    if (options_.onConnection) options_.onConnection(&conn);
    // Declared after conn, so it is destroyed before it: the listener gets nullptr while the
    // connection still exists, on normal return and on an exception alike.
    struct Forget {
      Pass* pass;
      ~Forget() {
        if (pass->options_.onConnection) pass->options_.onConnection(nullptr);
        pass->conn_ = nullptr;
      }
    } forget{this};

    // bind() runs before registerTill(), so a pos.db that belongs to another till or another head
    // office is refused before this pass registers the till there.
    const HeadOfficeInfo info = checkHeadOffice(conn);
    till::install(main_);
    bind(info);
    const TillRegistration reg = registerTill(conn, till_.tillId, till_.name);
    me_ = reg.tillNo;
    result_.tillNo = reg.tillNo;
    result_.tills = reg.tills;
    {
      db::Transaction tx(main_);
      // 0 means that no number has been stored yet. A different number has to stop the pass,
      // because the global ids of rows already sent contain the old one.
      const std::int64_t known = till::stateInt(main_, "till_no", 0);
      if (known != 0 && known != me_) {
        throw PgError(Failure::Setup, "The head office numbers this till " + std::to_string(me_) +
                                          " but pos.db was sent as till " + std::to_string(known) + ".");
      }
      till::setState(main_, "till_no", std::to_string(me_));
      tx.commit();
    }

    // A second connection to the same file, so a batch is read in its own read transaction, apart
    // from the writes on main_. query_only makes SQLite refuse changes through it.
    reader_ = std::make_unique<db::Database>(main_.path());
    reader_->executeScript("PRAGMA query_only = 1");
    reconcile();
    plan();
    for (const Entity& e : entities()) sendEntity(e);
    for (const Ledger& l : ledgers()) sendLedger(l);
    receive();
    conn.exec("UPDATE tradevane.tills SET last_seen_at = now() WHERE till_no = $1::int", {std::to_string(me_)});
    progress("", true);
    return result_;
  }

 private:
  // pos.db belongs to one till of one head office; anything else would send
  // its rows a second time under another name.
  void bind(const HeadOfficeInfo& info) {
    // The first pass writes both ids into the file and later passes compare against them. Both
    // checks come before the first write, so a file refused for one id does not get the other one
    // recorded.
    db::Transaction tx(main_);
    const auto tillId = till::state(main_, "till_id");
    const auto shopId = till::state(main_, "shop_id");
    if (tillId && *tillId != till_.tillId) {
      throw PgError(Failure::Setup, "This pos.db was sent to the head office as till " + *tillId +
                                        ", but this computer's settings name till " + till_.tillId +
                                        ". Put back the settings.json that belongs with this pos.db.");
    }
    if (shopId && *shopId != info.shopId) {
      throw PgError(Failure::Setup, "This till already sends to another head office (shop " + *shopId +
                                        "); the address now names shop " + info.shopId + ".");
    }
    if (!tillId) till::setState(main_, "till_id", till_.tillId);
    if (!shopId) till::setState(main_, "shop_id", info.shopId);
    tx.commit();
  }

  // What the head office already stored (an answer lost last time) counts as sent.
  void reconcile() {
    // Brings pos.db level after a pass that ended between the remote commit and the local one. The
    // marks tell how far each stream got, and the aliases made for this till's rows are fetched
    // again, since they may have been lost with the same answer.
    const std::string me = std::to_string(me_);
    const pg::Result marks =
        conn_->exec("SELECT stream, high_water FROM tradevane.till_marks WHERE till_no = $1::int", {me});
    // The half-open range from gidOf(me_, 0) to gidOf(me_ + 1, 0) holds this till's gids. With the
    // till number above bit 40, till 3 covers 3298534883328 up to, but not including,
    // 4398046511104.
    const pg::Result aliases = conn_->exec(
        "SELECT tbl, gid, canonical FROM tradevane.aliases WHERE gid >= $1::bigint AND gid < $2::bigint",
        {std::to_string(gidOf(me_, 0)), std::to_string(gidOf(me_ + 1, 0))});
    db::Transaction tx(main_);
    for (int i = 0; i < marks.rows(); ++i) {
      const std::string stream = marks.text(i, 0);
      const std::int64_t high = marks.integer(i, 1);
      // For an entity the mark is an outbox seq. A row edited after the lost answer has an entry
      // with a higher seq, which survives the delete and goes up in this pass.
      if (const Entity* e = findEntity(stream)) {
        markSent(*e, "seq <= ?1", {high});
        continue;
      }
      for (const Ledger& l : ledgers()) {
        if (stream != l.table) continue;
        // For a ledger the mark is a row id. Rows between the cursor and the mark are flagged
        // before the cursor moves over them; a mark at or below the cursor brings nothing new.
        const std::int64_t cursor = till::stateInt(main_, std::string("up:") + l.table, 0);
        if (high <= cursor) continue;
        if (l.hasSyncedFlag) {
          main_.execute(std::string("UPDATE ") + l.table + " SET is_synced = 1 WHERE id > ?1 AND id <= ?2 AND is_synced = 0",
                        {cursor, high});
        }
        till::setState(main_, std::string("up:") + l.table, std::to_string(high));
      }
    }
    for (int i = 0; i < aliases.rows(); ++i) learnAlias(aliases.text(i, 0), aliases.integer(i, 1), aliases.integer(i, 2));
    tx.commit();
  }

  // Clears the outbox entries that `where` picks for the entity (inside the
  // caller's transaction) and marks sent rows that have no newer change.
  void markSent(const Entity& e, const std::string& where, const std::vector<db::Value>& values) {
    // The row ids are collected before the delete, since they cannot be read from the outbox
    // afterwards, and flagSent runs after it because it looks for entries that remain. `where` may
    // refer to nothing beyond the values passed along.
    std::vector<std::int64_t> rows;
    {
      auto st = main_.prepare("SELECT row_id FROM sync_outbox WHERE tbl = '" + std::string(e.table) + "' AND " + where);
      st.bindAll(values);
      while (st.step()) rows.push_back(st.getInt(0));
    }
    main_.execute("DELETE FROM sync_outbox WHERE tbl = '" + std::string(e.table) + "' AND " + where, values);
    flagSent(e, rows);
  }

  void flagSent(const Entity& e, const std::vector<std::int64_t>& rows) {
    // Of the entities, just invoices and users are flagged here, along with their payments and
    // company links; for other tables this returns at once.
    const std::string t = e.table;
    if (t != "invoices" && t != "users") return;
    // A row edited while its batch was on the way has a new outbox entry, and this condition
    // leaves its flag alone. The sent entries have to be gone by now, or they would count as
    // pending themselves. ?1 appears twice in the statement but is bound once.
    const std::string pending = " AND NOT EXISTS (SELECT 1 FROM sync_outbox WHERE tbl = '" + t + "' AND row_id = ?1)";
    auto parent = main_.prepare("UPDATE " + t + " SET is_synced = 1 WHERE id = ?1 AND is_synced IS NOT 1" + pending);
    auto child = main_.prepare(t == "invoices"
                                   ? "UPDATE invoice_payments SET is_synced = 1 WHERE invoice_id = ?1 AND is_synced IS NOT 1" + pending
                                   : "UPDATE user_companies SET is_synced = 1 WHERE user_id = ?1 AND is_synced IS NOT 1" + pending);
    for (std::int64_t id : rows) {
      parent.bindValues(id);
      parent.run();
      parent.reset();
      child.bindValues(id);
      child.run();
      child.reset();
    }
  }

  void learnAlias(const std::string& table, std::int64_t gid, std::int64_t canonical) {
    // Maps the canonical gid to the local row, so later uploads go out under the canonical id and
    // its downloads update this row instead of adding a second one. If row 7 of till 3 matches row
    // 20 of till 1, sync_map gets gid 1099511627796 with local id 7. The cache entry is
    // overwritten because upGid may already have stored the till's own gid.
    if (tillOf(gid) != me_) return;
    main_.execute("INSERT OR IGNORE INTO sync_map (tbl, gid, local_id) VALUES (?1, ?2, ?3)",
                  {table, canonical, localOf(gid)});
    upCache_[{table, localOf(gid)}] = canonical;
  }

  // --- counting the batches for the tile ---------------------------------

  void plan() {
    // One read transaction gives the limits and counts the same view of pos.db. The limits also
    // bound the work: rows written during the pass lie above them and wait for the next one, so a
    // busy shop cannot keep the send loops running.
    db::Transaction tx(*reader_, db::Transaction::Mode::Deferred);
    for (const Entity& e : entities()) {
      // The highest seq of the whole outbox, not of this table; the table filter is applied where
      // entries are picked.
      limits_[e.table] = reader_->queryInt("SELECT COALESCE(MAX(seq), 0) FROM sync_outbox").value_or(0);
      const std::int64_t n =
          reader_->queryInt("SELECT count(*) FROM sync_outbox WHERE tbl = ?1 AND seq <= ?2", {e.table, limits_[e.table]})
              .value_or(0);
      total_ += batchesOf(n, options_.entityBatch);
    }
    for (const Ledger& l : ledgers()) {
      const std::string t = l.table;
      limits_[t] = reader_->queryInt("SELECT COALESCE(MAX(id), 0) FROM " + t).value_or(0);
      const std::int64_t cursor = till::stateInt(*reader_, "up:" + t, 0);
      const std::int64_t n =
          reader_->queryInt("SELECT count(*) FROM " + t + " WHERE id > ?1 AND id <= ?2" +
                                (l.hasSyncedFlag ? " AND is_synced = 0" : ""),
                            {cursor, limits_[t]})
              .value_or(0);
      total_ += batchesOf(n, options_.ledgerBatch);
    }
    tx.commit();
    const std::string me = std::to_string(me_);
    for (const Entity& e : entities()) {
      if (!e.comesDown) continue;
      const std::string cursor = std::to_string(till::stateInt(main_, std::string("down:") + e.table, 0));
      // An estimate for the progress display. Rows touched during this pass's own upload are
      // numbered later and can add batches.
      const pg::Result n = conn_->exec(std::string("SELECT count(*) FROM tradevane.") + e.table +
                                           " WHERE change_seq > $1::bigint AND changed_by <> $2::int",
                                       {cursor, me});
      total_ += batchesOf(n.integer(0, 0), options_.entityBatch);
    }
    for (const Ledger& l : ledgers()) {
      if (!l.comesDown) continue;
      const std::string cursor = std::to_string(till::stateInt(main_, std::string("down:") + l.table, 0));
      const pg::Result n = conn_->exec(std::string("SELECT count(*) FROM tradevane.") + l.table +
                                           " WHERE change_seq > $1::bigint AND till_no <> $2::int",
                                       {cursor, me});
      total_ += batchesOf(n.integer(0, 0), options_.ledgerBatch);
    }
    progress("", false);
  }

  void progress(const std::string& stage, bool finished) {
    // Progress calls double as stopping points, apart from the closing one: a pass that has done
    // its work is not reported as stopped.
    if (!finished) checkStop();
    if (!options_.onProgress) return;
    PassProgress p;
    p.batchesDone = done_;
    // More batches can be done than planned, for instance when batchBytes cuts them short. The
    // total then grows with the count, and at the end it is set to what was done.
    p.batchesTotal = std::max(total_, done_);
    if (finished) p.batchesTotal = p.batchesDone;
    p.stage = stage;
    options_.onProgress(p);
  }

  void checkStop() {
    // Leaves the pass by exception. Batches committed before this point stay, and the next pass
    // goes on from the marks and cursors.
    if (options_.stop && options_.stop->load()) throw std::runtime_error("The pass was stopped.");
  }

  void event(const char* table, const char* label, const char* direction, bool ended, std::int64_t rows) {
    if (options_.onEvent) options_.onEvent(PassEvent{table, label, direction, ended, rows});
  }

  // --- up -------------------------------------------------------------------

  // The global id a row of this till is known by.
  std::int64_t upGid(const std::string& table, std::int64_t localId) {
    // A row that came from another till, or was aliased to one, has its gid in sync_map; others
    // get this till's number combined with the local id. The result is cached because the same
    // branch or product tends to recur across many rows.
    const auto key = std::make_pair(table, localId);
    if (auto it = upCache_.find(key); it != upCache_.end()) return it->second;
    const auto mapped = reader_->queryInt("SELECT gid FROM sync_map WHERE tbl = ?1 AND local_id = ?2", {table, localId});
    const std::int64_t gid = mapped ? *mapped : gidOf(me_, localId);
    upCache_[key] = gid;
    return gid;
  }

  // Adds one column to the JSON row in the form recordColumns declares. Ids of 0 or below count as
  // "no reference" and go up as null.
  void putValue(Wire& row, const db::Statement& st, int col, const Column& c) {
    switch (c.kind) {
      case Kind::Int: {
        const auto v = wholeOf(st, col);
        row[c.name] = v ? Wire(*v) : Wire();
        break;
      }
      case Kind::Real:
        row[c.name] = realOf(st, col);
        break;
      case Kind::Text:
        row[c.name] = textOf(st, col);
        break;
      case Kind::Ref: {
        const auto v = wholeOf(st, col);
        row[c.name] = v && *v > 0 ? Wire(upGid(c.ref, *v)) : Wire();
        break;
      }
      case Kind::RefOrText: {
        const auto v = wholeOf(st, col);
        // A text such as "12" counts as a reference to row 12, while "Walk-in" goes into the _text
        // column. For NULL neither key is written, which jsonb_to_recordset reads as NULL in both
        // columns.
        if (v && *v > 0 && st.columnType(col) != SQLITE_FLOAT) {
          row[c.name] = upGid(c.ref, *v);
        } else if (st.columnType(col) == SQLITE_TEXT) {
          row[std::string(c.name) + "_text"] = pgText(st.getText(col));
        }
        break;
      }
      // Built from this till's number without looking in sync_map, so the id names the row on this
      // till even if that row is known elsewhere under a canonical gid.
      case Kind::OwnId: {
        const auto v = wholeOf(st, col);
        row[c.name] = v && *v > 0 ? Wire(gidOf(me_, *v)) : Wire();
        break;
      }
    }
  }

  // Repeats until no outbox entry up to the limit is left for the table. A round reads one batch,
  // stores it remotely, then clears exactly those entries locally; without that last step the next
  // round would pick the same ones again.
  void sendEntity(const Entity& e) {
    const EntitySql& sql = sqlFor(e);
    const std::string table = e.table;
    const std::int64_t limit = limits_[table];
    bool started = false;
    std::int64_t rowsSent = 0;
    int batchNo = 0;
    while (true) {
      checkStop();
      struct Entry {
        std::int64_t seq, rowId, gid;
      };
      std::vector<Entry> entries;
      Wire rows = Wire::array();
      std::vector<Wire> children(e.children.size(), Wire::array());
      {
        // Outbox entries, rows and children are read in one transaction, so an invoice cannot be
        // paired with payments from before or after an edit. Picking by ascending seq lets the
        // last entry's seq stand as the mark for the batch.
        db::Transaction read(*reader_, db::Transaction::Mode::Deferred);
        auto pick = reader_->prepare("SELECT seq, row_id FROM sync_outbox WHERE tbl = ?1 AND seq <= ?2 ORDER BY seq LIMIT ?3");
        pick.bindValues(table, limit, options_.entityBatch);
        auto one = reader_->prepare("SELECT id" + selectColumns(e.columns) + " FROM " + table + " WHERE id = ?1");
        std::vector<db::Statement> kids;
        for (const ChildSet& c : e.children) {
          // Column 0 is the child's id or a NULL in its place, which keeps the data columns at i +
          // 1 for both kinds of child set.
          kids.push_back(reader_->prepare(std::string("SELECT ") + (c.keyed ? "id" : "NULL") + selectColumns(c.columns) +
                                          " FROM " + c.local + " WHERE " + c.parentColumn + " = ?1 ORDER BY rowid"));
        }
        std::size_t bytes = 0;
        while (pick.step()) {
          Entry entry{pick.getInt(0), pick.getInt(1), 0};
          entry.gid = upGid(table, entry.rowId);
          Wire row = {{"n", static_cast<std::int64_t>(entries.size())}, {"gid", entry.gid}};
          one.bindValues(entry.rowId);
          // The row's present state is sent, not its state when the entry was made. A row that is
          // gone goes up as deleted, without its columns.
          if (one.step()) {
            for (std::size_t i = 0; i < e.columns.size(); ++i) putValue(row, one, static_cast<int>(i) + 1, e.columns[i]);
            for (std::size_t k = 0; k < e.children.size(); ++k) {
              const ChildSet& c = e.children[k];
              kids[k].bindValues(entry.rowId);
              while (kids[k].step()) {
                Wire child = {{"parent_gid", entry.gid}};
                if (c.keyed) child["gid"] = gidOf(me_, kids[k].getInt(0));
                for (std::size_t i = 0; i < c.columns.size(); ++i) putValue(child, kids[k], static_cast<int>(i) + 1, c.columns[i]);
                // A rough size, 16 bytes per child field, which is enough to cut batches.
                bytes += child.size() * 16;
                children[k].push_back(std::move(child));
              }
              kids[k].reset();
            }
          } else {
            row["deleted"] = true;
          }
          one.reset();
          for (const auto& [key, value] : row.items()) bytes += key.size() + (value.is_string() ? value.get_ref<const std::string&>().size() : 8);
          rows.push_back(std::move(row));
          entries.push_back(entry);
          // Checked after the row has been added, so a row larger than batchBytes still goes up,
          // as the last of its batch. Checking before would leave an empty batch, which ends the
          // loop.
          if (bytes > options_.batchBytes) break;
        }
        read.commit();
      }
      if (entries.empty()) break;
      if (!started) {
        event(e.table, e.label, "up", false, 0);
        started = true;
      }
      ++batchNo;
      progress(table, false);

      std::vector<std::int64_t> gids;
      for (const Entry& entry : entries) gids.push_back(entry.gid);
      const std::int64_t high = entries.back().seq;
      std::vector<std::pair<std::int64_t, std::int64_t>> aliases;
      {
        // Rows, aliases, sales figures and the mark commit together. The lock is taken before
        // covered() is asked, so another pass storing the same stream has to finish first and its
        // mark is then seen.
        pg::PgTransaction tx(*conn_);
        conn_->exec(kCommitOrderLock);
        const bool stored = covered(table, high);
        if (!stored) {
          std::vector<std::int64_t> aliasedNow;
          if (!sql.alias.empty()) {
            // Has to run before the upsert: once the rows are stored under their own gid, the
            // alias statement no longer considers them new.
            const pg::Result made = conn_->exec(sql.alias, {dumpWire(rows)});
            std::vector<std::int64_t> canonicals;
            for (int i = 0; i < made.rows(); ++i) {
              aliasedNow.push_back(made.integer(i, 0));
              canonicals.push_back(made.integer(i, 1));
            }
            if (!canonicals.empty()) conn_->exec(sql.touch, {gidArray(canonicals)});
          }
          // Two lists, because the rows aliased in this batch are part of it but must not
          // overwrite the canonical row or its children.
          const std::string gidList = gidArray(gids), aliasedList = gidArray(aliasedNow);
          if (table == "invoices") conn_->exec(salesDaily(-1), {gidList});
          conn_->exec(sql.upsert, {dumpWire(rows), std::to_string(me_), aliasedList});
          // The delete runs even when no children were sent, as that is how the removal of a row's
          // last child reaches the head office.
          for (std::size_t k = 0; k < e.children.size(); ++k) {
            conn_->exec(sql.childDelete[k], {gidList, aliasedList});
            if (!children[k].empty()) conn_->exec(sql.childInsert[k], {dumpWire(children[k]), aliasedList});
          }
          if (table == "invoices") conn_->exec(salesDaily(1), {gidList});
          conn_->exec(kMark, {std::to_string(me_), table, std::to_string(high)});
          result_.sent += static_cast<std::int64_t>(entries.size());
          rowsSent += static_cast<std::int64_t>(entries.size());
        }
        // Asked even when the batch was already covered, because the answer that named these
        // aliases may be the one that was lost.
        if (!sql.alias.empty()) {
          const pg::Result known = conn_->exec(
              "SELECT gid, canonical FROM tradevane.aliases WHERE tbl = $1 AND gid = ANY($2::bigint[])",
              {table, gidArray(gids)});
          for (int i = 0; i < known.rows(); ++i) aliases.emplace_back(known.integer(i, 0), known.integer(i, 1));
        }
        tx.commit();
      }
      // The remote commit is done and the local one is not. If the pass ends here, reconcile()
      // clears these entries next time from the mark.
      if (options_.afterStored) options_.afterStored(table, batchNo);
      {
        db::Transaction tx(main_);
        std::vector<std::int64_t> rowIds;
        // Deletes by exact seq, so an entry added for the same row since the batch was read stays
        // and is sent later.
        auto clear = main_.prepare("DELETE FROM sync_outbox WHERE seq = ?1");
        for (const Entry& entry : entries) {
          clear.bindValues(entry.seq);
          clear.run();
          clear.reset();
          rowIds.push_back(entry.rowId);
        }
        flagSent(e, rowIds);
        for (const auto& [gid, canonical] : aliases) learnAlias(table, gid, canonical);
        tx.commit();
      }
      ++done_;
      ++result_.batches;
      progress(table, false);
    }
    if (started) event(e.table, e.label, "up", true, rowsSent);
  }

  // Whether the head office's mark for this till's table already covers `high`.
  bool covered(const std::string& stream, std::int64_t high) {
    // No mark means that nothing from this stream is stored yet. sendEntity and sendLedger call
    // this while holding the commit-order lock.
    const pg::Result mark = conn_->exec(
        "SELECT high_water FROM tradevane.till_marks WHERE till_no = $1::int AND stream = $2",
        {std::to_string(me_), stream});
    return mark.rows() > 0 && mark.integer(0, 0) >= high;
  }

  void sendLedger(const Ledger& l) {
    const std::string t = l.table;
    const std::string sqlKey = "ledger:" + t;
    // Built once per ledger and pass. A ledger row is inserted and not updated, so DO NOTHING is
    // enough when a row arrives twice. change_seq is numbered just for ledgers that other tills
    // download.
    if (!ledgerSql_.count(t)) {
      std::string stored = joined(storedNames(l.columns));
      Canon canon("jsonb_to_recordset($1::jsonb) AS r(gid bigint" + recordColumns(l.columns) + ")");
      const std::string cols = canon.columns(l.columns, "r");
      ledgerSql_[t] = "INSERT INTO tradevane." + t + " (gid, till_no" + (l.comesDown ? ", change_seq" : "") + ", " +
                      stored + ") SELECT r.gid, $2::int" + (l.comesDown ? ", nextval('tradevane.change_seq')" : "") +
                      cols + canon.from() + " ORDER BY r.gid ON CONFLICT (gid) DO NOTHING";
    }
    const std::string& insert = ledgerSql_[t];
    const std::int64_t limit = limits_[t];
    bool started = false;
    std::int64_t rowsSent = 0;
    int batchNo = 0;
    while (true) {
      checkStop();
      // Read again through main_ in each round, as the end of the previous round moved it. A
      // failed round leaves it where it was, and its rows are picked again.
      const std::int64_t cursor = till::stateInt(main_, "up:" + t, 0);
      Wire rows = Wire::array();
      std::int64_t last = cursor;
      {
        db::Transaction read(*reader_, db::Transaction::Mode::Deferred);
        auto pick = reader_->prepare("SELECT id" + selectColumns(l.columns) + " FROM " + t + " WHERE id > ?1 AND id <= ?2" +
                                     (l.hasSyncedFlag ? " AND is_synced = 0" : "") + " ORDER BY id LIMIT ?3");
        pick.bindValues(cursor, limit, options_.ledgerBatch);
        while (pick.step()) {
          // Ends up as the id of the last row picked. With cursor 10 and unsent rows 11 and 13,
          // where 12 is already flagged, it becomes 13 and the cursor passes 12 as well.
          last = pick.getInt(0);
          Wire row = {{"gid", gidOf(me_, last)}};
          for (std::size_t i = 0; i < l.columns.size(); ++i) putValue(row, pick, static_cast<int>(i) + 1, l.columns[i]);
          rows.push_back(std::move(row));
        }
        read.commit();
      }
      if (rows.empty()) break;
      if (!started) {
        event(l.table, l.label, "up", false, 0);
        started = true;
      }
      ++batchNo;
      progress(t, false);
      {
        pg::PgTransaction tx(*conn_);
        conn_->exec(kCommitOrderLock);
        if (!covered(t, last)) {
          conn_->exec(insert, {dumpWire(rows), std::to_string(me_)});
          conn_->exec(kMark, {std::to_string(me_), t, std::to_string(last)});
          result_.sent += static_cast<std::int64_t>(rows.size());
          rowsSent += static_cast<std::int64_t>(rows.size());
        }
        tx.commit();
      }
      if (options_.afterStored) options_.afterStored(t, batchNo);
      {
        db::Transaction tx(main_);
        if (l.hasSyncedFlag) {
          main_.execute("UPDATE " + t + " SET is_synced = 1 WHERE id > ?1 AND id <= ?2 AND is_synced = 0", {cursor, last});
        }
        // Takes the higher of the two, so a cursor that another pass has already moved further is
        // not set back.
        till::setState(main_, "up:" + t, std::to_string(std::max(last, till::stateInt(main_, "up:" + t, 0))));
        tx.commit();
      }
      ++done_;
      ++result_.batches;
      progress(t, false);
    }
    if (started) event(l.table, l.label, "up", true, rowsSent);
  }

  // --- down -----------------------------------------------------------------

  // The local id of a row known by `gid`, if this till has it.
  std::optional<std::int64_t> localIdOf(const std::string& table, std::int64_t gid) {
    // sync_map comes first, as it knows rows taken from other tills and canonical ids of this
    // till's aliased rows. A gid with this till's own number falls back to the local id in it,
    // provided that row still exists.
    auto st = main_.prepare("SELECT local_id FROM sync_map WHERE tbl = ?1 AND gid = ?2");
    st.bindValues(table, gid);
    if (st.step()) return st.getInt(0);
    if (tillOf(gid) == me_ &&
        main_.queryInt("SELECT 1 FROM " + table + " WHERE id = ?1", {localOf(gid)}).has_value()) {
      return localOf(gid);
    }
    return std::nullopt;
  }

  // A reference to a row this till does not hold becomes NULL. Storing the global id would point
  // at nothing, since local references use local ids.
  db::Value localRef(const Wire& v, const char* table) {
    if (!v.is_number()) return nullptr;
    const auto local = localIdOf(table, v.get<std::int64_t>());
    return local ? db::Value(*local) : db::Value(nullptr);
  }

  db::Value localOfColumn(const Wire& row, const Column& c) {
    const auto it = row.find(c.name);
    const Wire v = it == row.end() ? Wire() : *it;
    if (c.kind == Kind::Ref) return localRef(v, c.ref);
    return localValue(v, c.kind);
  }

  void receive() {
    // One snapshot for the whole download. finishCursor moves the cursor to the table's highest
    // change number, and without the snapshot that could include a row committed after the pages
    // were read, which would then be skipped for good.
    pg::PgTransaction snapshot(*conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // Entities come before ledgers because references are resolved against rows already here; a
    // ledger row whose sku or branch had not arrived yet would be dropped as a conflict.
    for (const Entity& e : entities()) {
      if (e.comesDown) receiveEntity(e);
    }
    for (const Ledger& l : ledgers()) {
      if (l.comesDown) receiveLedger(l);
    }
    snapshot.commit();
  }

  void receiveEntity(const Entity& e) {
    const EntitySql& sql = sqlFor(e);
    const std::string t = e.table;
    const std::string key = "down:" + t;
    bool started = false;
    std::int64_t rowsIn = 0;
    while (true) {
      checkStop();
      const std::int64_t cursor = till::stateInt(main_, key, 0);
      const Wire rows = Wire::parse(
          conn_->exec(sql.downRows, {std::to_string(cursor), std::to_string(me_), std::to_string(options_.entityBatch)})
              .text(0, 0));
      if (rows.empty()) break;
      if (!started) {
        event(e.table, e.label, "down", false, 0);
        started = true;
      }
      progress(t, false);
      std::vector<std::int64_t> parents;
      for (const Wire& row : rows) parents.push_back(wireInt(row, "gid"));
      // One multimap per child set, keyed by the parent's global id, as the local id of a new
      // parent is not known until applyRow has inserted it.
      std::vector<std::multimap<std::int64_t, Wire>> kids(e.children.size());
      for (std::size_t k = 0; k < e.children.size(); ++k) {
        for (Wire& child : Wire::parse(conn_->exec(sql.downChildren[k], {gidArray(parents)}).text(0, 0))) {
          kids[k].emplace(wireInt(child, "parent_gid"), std::move(child));
        }
      }
      applyDownBatch(key, rows, [&](const Wire& row) {
        if (applyRow(e, row, kids)) {
          ++rowsIn;
          ++result_.received;
        }
      });
      ++done_;
      ++result_.batches;
      progress(t, false);
      // A short page is the last one, since the snapshot cannot gain rows meanwhile. This saves
      // one empty query.
      if (static_cast<int>(rows.size()) < options_.entityBatch) break;
    }
    // Rows this till wrote itself are left out above; the cursor passes them.
    finishCursor(key, sql.downMax);
    if (started) event(e.table, e.label, "down", true, rowsIn);
  }

  void finishCursor(const std::string& key, const std::string& maxSql) {
    // With the cursor at 120 and this till's own changes numbered 121 to 150, it moves to 150;
    // otherwise those rows would be passed over again in the next pass. The snapshot in receive()
    // is what allows this jump.
    const std::int64_t top = conn_->exec(maxSql).integer(0, 0);
    db::Transaction tx(main_);
    if (top > till::stateInt(main_, key, 0)) till::setState(main_, key, std::to_string(top));
    tx.commit();
  }

  // One downloaded row; false when it was skipped.
  bool applyRow(const Entity& e, const Wire& row, const std::vector<std::multimap<std::int64_t, Wire>>& kids) {
    const std::string t = e.table;
    const std::int64_t gid = wireInt(row, "gid");
    std::optional<std::int64_t> local = localIdOf(t, gid);
    // Changed here again since the last send: that change goes up next and,
    // committed later at the head office, wins.
    if (local && main_.queryInt("SELECT 1 FROM sync_outbox WHERE tbl = ?1 AND row_id = ?2", {t, *local})) return false;
    const bool deleted = row.value("deleted", false);
    // Deleted elsewhere and not held here, so there is nothing to do and it is not counted as a
    // conflict.
    if (deleted && !local) return false;

    // One savepoint per row: if the row fails, its parent and child changes are undone together
    // while the rest of the batch stays.
    main_.executeScript("SAVEPOINT sync_row");
    try {
      if (deleted) {
        if (t == "users") {
          // A party this till still sells to or buys from stays.
          if (main_.queryInt("SELECT 1 FROM invoices WHERE customer_id = ?1 UNION ALL "
                             "SELECT 1 FROM stock_transactions WHERE supplier_id = ?1 LIMIT 1",
                             {*local})) {
            // Leads to the catch below, so the row is kept and counted like a constraint failure.
            throw std::runtime_error("in use");
          }
          main_.execute("DELETE FROM user_companies WHERE user_id = ?1", {*local});
        }
        main_.execute("DELETE FROM " + t + " WHERE id = ?1", {*local});
      } else {
        std::vector<db::Value> values;
        for (const Column& c : e.columns) {
          // The branch belongs to this file's company, whatever its number elsewhere.
          if (t == "branches" && std::string(c.name) == "company_id") {
            values.emplace_back(std::int64_t{1});
            continue;
          }
          values.push_back(localOfColumn(row, c));
        }
        if (t == "branches") {
          // The branch is about to be stored with company_id 1, so that company has to exist; an
          // existing one is left as it is.
          main_.execute("INSERT OR IGNORE INTO companies (id, name, is_active) VALUES (1, 'Shop', 1)");
        }
        if (local) {
          // Placeholders follow the column order and the id takes the last one: columns a and b
          // give "a = ?1, b = ?2" and "WHERE id = ?3".
          std::string sets;
          for (std::size_t i = 0; i < e.columns.size(); ++i) {
            sets += (i ? ", " : "") + std::string(e.columns[i].name) + " = ?" + std::to_string(i + 1);
          }
          values.emplace_back(*local);
          main_.execute("UPDATE " + t + " SET " + sets + " WHERE id = ?" + std::to_string(values.size()), values);
        } else {
          std::string cols, marks;
          for (std::size_t i = 0; i < e.columns.size(); ++i) {
            cols += (i ? ", " : "") + std::string(e.columns[i].name);
            marks += (i ? ", ?" : "?") + std::to_string(i + 1);
          }
          // A row of this till's own that it no longer has keeps its old id when free.
          const bool own = tillOf(gid) == me_ &&
                           !main_.queryInt("SELECT 1 FROM " + t + " WHERE id = ?1", {localOf(gid)}).has_value();
          // With its old id back, the row's gid leads to it by arithmetic and needs no sync_map
          // entry. A row from another till gets whatever id SQLite assigns, and the mapping is
          // then the one way to find it again.
          if (own) {
            values.emplace_back(localOf(gid));
            main_.execute("INSERT INTO " + t + " (" + cols + ", id) VALUES (" + marks + ", ?" +
                              std::to_string(values.size()) + ")",
                          values);
            local = localOf(gid);
          } else {
            local = main_.execute("INSERT INTO " + t + " (" + cols + ") VALUES (" + marks + ")", values).lastInsertId;
            main_.execute("INSERT INTO sync_map (tbl, gid, local_id) VALUES (?1, ?2, ?3)", {t, gid, *local});
          }
        }
        for (std::size_t k = 0; k < e.children.size(); ++k) {
          const ChildSet& c = e.children[k];
          // The local children are replaced by the downloaded set, so those removed elsewhere
          // disappear here. ?1 is the local parent id, and column i therefore takes placeholder i
          // + 2.
          main_.execute(std::string("DELETE FROM ") + c.local + " WHERE " + c.parentColumn + " = ?1", {*local});
          std::string cols = c.parentColumn, marks = "?1";
          for (std::size_t i = 0; i < c.columns.size(); ++i) {
            cols += std::string(", ") + c.columns[i].name;
            marks += ", ?" + std::to_string(i + 2);
          }
          const auto range = kids[k].equal_range(gid);
          for (auto it = range.first; it != range.second; ++it) {
            std::vector<db::Value> childValues{*local};
            bool complete = true;
            for (const Column& col : c.columns) {
              childValues.push_back(localOfColumn(it->second, col));
              // A link to an option this till does not have is left out.
              if (col.kind == Kind::Ref && t == "product_skus" && std::holds_alternative<std::nullptr_t>(childValues.back())) {
                complete = false;
              }
            }
            if (complete) {
              // A child that breaks a uniqueness rule is left out without failing its parent.
              main_.execute(std::string("INSERT OR IGNORE INTO ") + c.local + " (" + cols + ") VALUES (" + marks + ")",
                            childValues);
            }
          }
        }
      }
      main_.executeScript("RELEASE sync_row");
      return true;
    } catch (const std::exception&) {
      // A code this till holds for another row, or a row still in use here:
      // the row stays as it is and the pass counts it.
      main_.executeScript("ROLLBACK TO sync_row; RELEASE sync_row");
      ++result_.conflicts;
      return false;
    }
  }

  void receiveLedger(const Ledger& l) {
    const std::string t = l.table;
    const std::string key = "down:" + t;
    Canon canon("tradevane." + t + " t");
    const std::string cols = canon.columns(l.columns, "t");
    // Filters by till_no where entities use changed_by, since a ledger row stays with the till
    // that wrote it.
    const std::string select = "SELECT COALESCE(json_agg(x ORDER BY x.change_seq), '[]')::text FROM (SELECT t.gid, "
                               "t.change_seq" + cols + canon.from() + " WHERE t.change_seq > $1::bigint AND "
                               "t.till_no <> $2::int ORDER BY t.change_seq LIMIT $3::int) x";
    std::string names, marks;
    int n = 0;
    for (const Column& c : l.columns) {
      names += c.name;
      names += ", ";
      marks += '?';
      marks += std::to_string(++n);
      marks += ", ";
    }
    // Columns a and b give "(a, b, is_synced) VALUES (?1, ?2, 1)". The fixed 1 keeps sendLedger,
    // which picks unsynced rows where the ledger has the flag, from sending another till's row up
    // as this till's own.
    const std::string insert = "INSERT INTO " + t + " (" + names + "is_synced) VALUES (" + marks + "1)";
    bool started = false;
    std::int64_t rowsIn = 0;
    while (true) {
      checkStop();
      const std::int64_t cursor = till::stateInt(main_, key, 0);
      const Wire rows = Wire::parse(
          conn_->exec(select, {std::to_string(cursor), std::to_string(me_), std::to_string(options_.ledgerBatch)})
              .text(0, 0));
      if (rows.empty()) break;
      if (!started) {
        event(l.table, l.label, "down", false, 0);
        started = true;
      }
      progress(t, false);
      auto st = main_.prepare(insert);
      applyDownBatch(key, rows, [&](const Wire& row) {
        std::vector<db::Value> values;
        bool complete = true;
        for (const Column& c : l.columns) {
          // The source document of another till's row is not on this till.
          if (c.kind == Kind::OwnId) {
            values.emplace_back(nullptr);
            continue;
          }
          values.push_back(localOfColumn(row, c));
          // Without a known sku or branch the row cannot be placed on this till, so it is counted
          // as a conflict and left out; other references may be NULL.
          const bool required = std::string(c.name) == "sku_id" || std::string(c.name) == "branch_id";
          if (required && std::holds_alternative<std::nullptr_t>(values.back())) complete = false;
        }
        if (!complete) {
          ++result_.conflicts;
          return;
        }
        // The row gets a new local id and no sync_map entry, so nothing but the cursor shows that
        // it was taken. Applying it twice would add it twice.
        st.bindAll(values);
        st.run();
        st.reset();
        ++rowsIn;
        ++result_.received;
      });
      ++done_;
      ++result_.batches;
      progress(t, false);
      if (static_cast<int>(rows.size()) < options_.ledgerBatch) break;
    }
    finishCursor(key, "SELECT COALESCE(max(change_seq), 0) FROM tradevane." + t);
    if (started) event(l.table, l.label, "down", true, rowsIn);
  }

  // One downloaded batch in one transaction, the change triggers held off.
  // The cursor is read again under the write lock: another pass over this
  // file (the command line beside the window) may have taken these rows.
  template <typename Apply>
  void applyDownBatch(const std::string& key, const std::vector<Wire>& rows, Apply apply) {
    db::Transaction tx(main_);
    // Written first so that this connection holds the write lock before the cursor is read. The
    // guard row is removed before the commit, so other connections do not see it and their changes
    // are tracked as usual.
    main_.execute("INSERT INTO sync_guard (applying) VALUES (1)");
    const std::int64_t taken = till::stateInt(main_, key, 0);
    for (const Wire& row : rows) {
      // If another pass has moved the cursor to 40, a batch with 38 and 41 applies just 41.
      if (wireInt(row, "change_seq") > taken) apply(row);
    }
    // Rows come ordered by change_seq, so the last one has the highest number; the batch must not
    // be empty. The cursor commits with the rows, so neither can be kept without the other.
    till::setState(main_, key, std::to_string(std::max(taken, wireInt(rows.back(), "change_seq"))));
    main_.execute("DELETE FROM sync_guard");
    tx.commit();
  }

  // References into a std::map stay valid when more entries are added, so callers may hold the
  // result while others are built.
  const EntitySql& sqlFor(const Entity& e) {
    auto it = sql_.find(e.table);
    if (it == sql_.end()) it = sql_.emplace(e.table, entitySql(e)).first;
    return it->second;
  }

  db::Database& main_;
  TillIdentity till_;
  HeadOfficeTarget target_;
  // Held by reference, unlike till_ and target_, so the caller's options have to outlive the pass.
  const PassOptions& options_;
  pg::Connection* conn_ = nullptr;
  std::unique_ptr<db::Database> reader_;
  // 0 until registerTill() has answered. Global ids are built from it, so nothing may be sent or
  // matched before that.
  std::int64_t me_ = 0;
  PassResult result_;
  int done_ = 0, total_ = 0;
  // Upper bounds fixed by plan(): an outbox seq for an entity, a row id for a ledger.
  std::map<std::string, std::int64_t> limits_;
  // Table and local id to the gid used on the wire; learnAlias corrects entries when a row turns
  // out to have a canonical one.
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> upCache_;
  std::map<std::string, EntitySql> sql_;
  std::map<std::string, std::string> ledgerSql_;
};

}  // namespace

// Builds a fresh Pass, so caches and counts do not carry over between calls. Failures come out as
// exceptions, and what earlier batches committed remains.
PassResult runPass(db::Database& main, const TillIdentity& till, const HeadOfficeTarget& target,
                   const PassOptions& options) {
  Pass pass(main, till, target, options);
  return pass.run();
}

}  // namespace tradevane::sync
