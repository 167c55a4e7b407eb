#include "core/inventory/stock_reports.h"

#include <cmath>
#include <set>

#include "common/decimal.h"
#include "common/text.h"

namespace tradevane::inventory {
namespace {

void requireLimit(int limit) {
  if (limit < 1 || limit > kMaxReportPage) {
    throw InvalidInput("limit must be between 1 and " + std::to_string(kMaxReportPage) + ".");
  }
}

bool realDate(db::Database& db, const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  return db.queryInt("SELECT date(?1, '+0 days') = ?1", {text}).value_or(0) == 1;
}

void requireOffset(int minutes) {
  // Time zones run from UTC-12 to UTC+14.
  if (minutes < -12 * 60 || minutes > 14 * 60) throw InvalidInput("tzOffset must be between -720 and 840 minutes.");
}

// The first UTC moment of a local day, "YYYY-MM-DD HH:MM:SS"; with
// nextDay, the first moment of the day after (an exclusive upper bound).
std::string utcStart(db::Database& db, const std::string& day, int tzOffset, bool nextDay) {
  if (!realDate(db, day)) throw InvalidInput("Dates must be written YYYY-MM-DD.");
  auto st = db.prepare("SELECT datetime(?1, ?2, ?3)");
  st.bindValues(day, std::string(nextDay ? "+1 day" : "+0 days"), std::to_string(-tzOffset) + " minutes");
  st.step();
  return st.getText(0);
}

std::optional<std::string> given(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string deletedName(Id skuId) { return "deleted SKU " + std::to_string(skuId); }

// The reports' filters: conditions joined with AND, their values bound in
// order. Each filter is written once here, so the reports test a date, a
// branch or a text alike.
struct Where {
  explicit Where(db::Database& database) : db(database) {}

  db::Database& db;
  std::string sql;
  std::vector<db::Value> values;

  std::string bind(db::Value value) {
    values.push_back(std::move(value));
    std::string marker = "?";
    marker += std::to_string(values.size());
    return marker;
  }
  void add(const std::string& condition) { sql += (sql.empty() ? " WHERE " : " AND ") + condition; }

  // column = value when a value is given.
  template <class T>
  void equals(const std::string& column, const std::optional<T>& value) {
    if (value) add(column + " = " + bind(*value));
  }

  // Local days (each bound optional, blank is none) as UTC bounds of a
  // "YYYY-MM-DD HH:MM:SS" column: from the first moment of <from> to before
  // the first of the day after <to>.
  void localDays(const std::string& column, const std::optional<std::string>& from,
                 const std::optional<std::string>& to, int tzOffset) {
    if (const auto day = given(from)) add(column + " >= " + bind(utcStart(db, *day, tzOffset, false)));
    if (const auto day = given(to)) add(column + " < " + bind(utcStart(db, *day, tzOffset, true)));
  }

  // A text to look for, bound once as a "contains, ignoring case" pattern;
  // none for a blank text.
  std::optional<std::string> pattern(const std::string& search) {
    const std::string text = text::trim(search);
    if (text.empty()) return std::nullopt;
    return bind(text::containsPattern(text));
  }

  // One of the columns matches the bound pattern.
  static std::string anyLike(const std::string& like, std::initializer_list<std::string_view> columns) {
    std::string condition;
    for (std::string_view column : columns) {
      condition += condition.empty() ? "(" : " OR ";
      condition += std::string(column) + " LIKE " + like + " ESCAPE '\\'";
    }
    return condition + ")";
  }

  // One of the columns contains the text (nothing added for a blank text).
  void contains(const std::string& search, std::initializer_list<std::string_view> columns) {
    if (const auto like = pattern(search)) add(anyLike(*like, columns));
  }

  // Newest first: the rows before the cursor's (time, id).
  void before(const std::optional<LedgerCursor>& cursor) {
    if (!cursor) return;
    const std::string time = bind(cursor->time);
    const std::string id = bind(cursor->id);
    add("(t.created_at < " + time + " OR (t.created_at = " + time + " AND t.id < " + id + "))");
  }
};

}  // namespace

LedgerPage StockReports::ledger(const LedgerFilter& filter) {
  requireLimit(filter.limit);
  requireOffset(filter.tzOffset);
  Where w{db_};
  const auto reference = given(filter.reference);
  // Following a document reads its rows from the reference index; otherwise
  // the rows are walked newest first on the time index and the walk stops
  // at a full page, so the branch and type tests must not pull the planner
  // onto their own indexes (the unary "+").
  const std::string plus = reference ? "" : "+";
  w.equals("t.reference", reference);
  w.equals(plus + "t.branch_id", filter.branchId);
  const std::string type = text::lowerAscii(text::trim(filter.type));
  if (!type.empty() && type != "all") {
    static const std::set<std::string> kTypes = {"in", "out", "transfer", "adjustment"};
    if (!kTypes.count(type)) throw InvalidInput("Type must be all, in, out, transfer or adjustment.");
    w.equals(plus + "t.type", std::optional<std::string>(type));
  }
  w.localDays("t.created_at", filter.from, filter.to, filter.tzOffset);
  if (const auto like = w.pattern(filter.search)) {
    // The SKUs that match are found once (by their codes, then the SKUs of
    // the products whose name matches: each name is tested once, not once
    // per SKU); each ledger row is then a look-up in that set, or its
    // reference.
    w.add("(t.sku_id IN (SELECT id FROM product_skus WHERE " + Where::anyLike(*like, {"sku"}) +
          " UNION ALL SELECT s2.id FROM product_skus s2 WHERE s2.product_id IN (SELECT id FROM products WHERE " +
          Where::anyLike(*like, {"name"}) + ")) OR " + Where::anyLike(*like, {"t.reference"}) + ")");
  }
  w.before(filter.before);
  const std::string limit = w.bind(static_cast<std::int64_t>(filter.limit) + 1);
  auto st = db_.prepare(
      "SELECT t.id, t.created_at, t.branch_id, b.name, t.sku_id, s.sku, p.name, s.id IS NULL, t.type, t.quantity,"
      " t.reference"
      " FROM stock_transactions t LEFT JOIN branches b ON b.id = t.branch_id"
      " LEFT JOIN product_skus s ON s.id = t.sku_id LEFT JOIN products p ON p.id = s.product_id" +
      w.sql + " ORDER BY t.created_at DESC, t.id DESC LIMIT " + limit);
  st.bindAll(w.values);
  LedgerPage out;
  while (st.step()) {
    if (static_cast<int>(out.rows.size()) == filter.limit) {
      const LedgerRow& last = out.rows.back();
      out.next = LedgerCursor{last.created_at.value_or(""), last.id};
      break;
    }
    LedgerRow r;
    r.id = st.getInt(0);
    r.created_at = st.getOptText(1);
    r.branch_id = st.getInt(2);
    r.bname = st.getOptText(3);
    r.sku_id = st.getInt(4);
    r.sku = st.getOptText(5);
    r.product_name = st.getInt(7) ? std::optional<std::string>(deletedName(r.sku_id)) : st.getOptText(6);
    r.type = st.getText(8);
    r.quantity = cleanDecimal(st.getDouble(9));
    r.reference = st.getOptText(10);
    out.rows.push_back(std::move(r));
  }
  return out;
}

RowPage StockReports::rows(const RowFilter& filter) {
  requireLimit(filter.limit);
  Where w{db_};
  w.contains(filter.search, {"t.reference", "t.type", "CAST(t.sku_id AS TEXT)"});
  w.before(filter.before);
  const std::string limit = w.bind(static_cast<std::int64_t>(filter.limit) + 1);
  auto st = db_.prepare(
      "SELECT t.id, t.sku_id, t.user_id, t.branch_id, t.supplier_id, t.type, t.quantity, t.cost_price, t.reference,"
      " t.created_at FROM stock_transactions t" +
      w.sql + " ORDER BY t.created_at DESC, t.id DESC LIMIT " + limit);
  st.bindAll(w.values);
  RowPage out;
  while (st.step()) {
    if (static_cast<int>(out.rows.size()) == filter.limit) {
      out.next = LedgerCursor{out.rows.back().created_at.value_or(""), out.rows.back().id};
      break;
    }
    out.rows.push_back({st.getInt(0), st.getInt(1), st.getOptInt(2), st.getInt(3), st.getOptInt(4), st.getText(5),
                        cleanDecimal(st.getDouble(6)), st.getOptDouble(7), st.getOptText(8), st.getOptText(9)});
  }
  return out;
}

SummaryPage StockReports::summary(const SummaryFilter& filter) {
  requireLimit(filter.limit);
  Where w{db_};
  const std::string branch = w.bind(filter.branchId);
  w.contains(filter.search, {"s.sku", "p.name"});
  // By id: two categories or brands may share a name.
  w.equals("p.category_id", filter.categoryId);
  w.equals("p.brand_id", filter.brandId);
  const std::string from = " FROM product_skus s LEFT JOIN products p ON p.id = s.product_id";
  SummaryPage out;
  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  if (filter.withTotal) {
    Where counted = w;
    auto st = db_.prepare("SELECT COUNT(*)" + from + counted.sql);
    // The branch is bound as ?1 but not used by the count.
    st.bindAll(counted.values);
    st.step();
    out.total = st.getInt(0);
  }
  if (filter.after) w.add("s.id > " + w.bind(*filter.after));
  const std::string limit = w.bind(static_cast<std::int64_t>(filter.limit) + 1);
  // Each listed SKU's stock is summed from the branch's ledger index: the
  // page costs its own rows, never the branch's whole ledger.
  auto st = db_.prepare(
      "SELECT s.id, s.sku, p.name, COALESCE(b.name, 'No Brand'), COALESCE(c.name, 'General'),"
      " (SELECT SUM(t.quantity) FROM stock_transactions t WHERE t.branch_id = " + branch + " AND t.sku_id = s.id)" +
      from + " LEFT JOIN brands b ON b.id = p.brand_id LEFT JOIN categories c ON c.id = p.category_id" + w.sql +
      " ORDER BY s.id LIMIT " + limit);
  st.bindAll(w.values);
  while (st.step()) {
    if (static_cast<int>(out.rows.size()) == filter.limit) {
      out.next = out.rows.back().sku_id;
      break;
    }
    SummaryRecord r{st.getInt(0), st.getOptText(1), st.getOptText(2), st.getText(3), st.getText(4), std::nullopt};
    if (auto sum = st.getOptDouble(5)) r.available_stock = cleanDecimal(*sum);
    out.rows.push_back(std::move(r));
  }
  snapshot.commit();
  return out;
}

SummaryLookups StockReports::summaryLookups() {
  SummaryLookups out;
  auto hold = db_.hold();
  {
    auto st = db_.prepare("SELECT id, COALESCE(name, '') FROM categories ORDER BY name, id");
    while (st.step()) out.categories.push_back({st.getInt(0), st.getText(1)});
  }
  {
    auto st = db_.prepare("SELECT id, COALESCE(name, '') FROM brands ORDER BY name, id");
    while (st.step()) out.brands.push_back({st.getInt(0), st.getText(1)});
  }
  return out;
}

InventoryPage StockReports::inventory(const InventoryFilter& filter) {
  requireLimit(filter.limit);
  requireOffset(filter.tzOffset);
  const std::string from = utcStart(db_, text::trim(filter.from), filter.tzOffset, false);
  const std::string to = utcStart(db_, text::trim(filter.to), filter.tzOffset, true);
  InventoryPage out;
  if (from >= to) return out;  // a from date after the to date lists nothing
  // One pass over the branch's rows up to the end of the range, grouped by
  // SKU in the ledger index's order: the opening is what came before the
  // range, received and issued the signed rows inside it. Only SKUs with a
  // figure to show are listed.
  auto st = db_.prepare(
      "WITH moved AS ("
      "  SELECT sku_id,"
      "         SUM(CASE WHEN created_at < ?2 THEN quantity ELSE 0 END) AS opening,"
      "         SUM(CASE WHEN created_at >= ?2 AND quantity > 0 THEN quantity ELSE 0 END) AS received,"
      "         SUM(CASE WHEN created_at >= ?2 AND quantity < 0 THEN -quantity ELSE 0 END) AS issued"
      "  FROM stock_transactions WHERE branch_id = ?1 AND sku_id > ?4 AND created_at < ?3"
      "  GROUP BY sku_id HAVING opening <> 0 OR received <> 0 OR issued <> 0"
      "  ORDER BY sku_id LIMIT ?5)"
      " SELECT m.sku_id, p.name, s.sku, m.opening, m.received, m.issued, COALESCE(s.cost_price, 0), s.id IS NULL"
      " FROM moved m LEFT JOIN product_skus s ON s.id = m.sku_id LEFT JOIN products p ON p.id = s.product_id"
      " ORDER BY m.sku_id");
  st.bindValues(filter.branchId, from, to, filter.after.value_or(0), static_cast<std::int64_t>(filter.limit) + 1);
  while (st.step()) {
    if (static_cast<int>(out.rows.size()) == filter.limit) {
      out.next = out.rows.back().sku_id;
      break;
    }
    InventoryRow r;
    r.sku_id = st.getInt(0);
    r.product_name = st.getInt(7) ? std::optional<std::string>(deletedName(r.sku_id)) : st.getOptText(1);
    r.sku = st.getOptText(2);
    r.opening = cleanDecimal(st.getDouble(3));
    r.received = cleanDecimal(st.getDouble(4));
    r.issued = cleanDecimal(st.getDouble(5));
    r.closing = cleanDecimal(r.opening + r.received - r.issued);
    r.unit_price = st.getDouble(6);
    r.total_value = parseDecimal(toFixed2(r.closing * r.unit_price)).value_or(0);
    out.rows.push_back(std::move(r));
  }
  return out;
}

AuditLogPage StockReports::auditLog(const AuditLogFilter& filter) {
  requireLimit(filter.limit);
  Where w{db_};
  // Audit rows are written "AUDIT-<milliseconds> <notes>": a range of the
  // reference index finds them without reading the ledger.
  w.add("t.reference >= 'AUDIT-' AND t.reference < 'AUDIT.'");
  w.before(filter.before);
  const std::string limit = w.bind(static_cast<std::int64_t>(filter.limit) + 1);
  // The count itself is not stored: it is the on-hand right after the audit
  // row, the sum of the SKU's rows at the branch up to it.
  auto st = db_.prepare(
      "SELECT t.id, t.created_at, t.sku_id, s.sku, p.name, s.id IS NULL, t.branch_id, b.name, t.quantity,"
      " (SELECT SUM(q.quantity) FROM stock_transactions q"
      "   WHERE q.branch_id = t.branch_id AND q.sku_id = t.sku_id AND q.id <= t.id),"
      " t.reference"
      " FROM stock_transactions t LEFT JOIN product_skus s ON s.id = t.sku_id"
      " LEFT JOIN products p ON p.id = s.product_id LEFT JOIN branches b ON b.id = t.branch_id" +
      w.sql + " ORDER BY t.created_at DESC, t.id DESC LIMIT " + limit);
  st.bindAll(w.values);
  AuditLogPage out;
  while (st.step()) {
    if (static_cast<int>(out.rows.size()) == filter.limit) {
      out.next = LedgerCursor{out.rows.back().created_at.value_or(""), out.rows.back().id};
      break;
    }
    AuditLogRow r;
    r.id = st.getInt(0);
    r.created_at = st.getOptText(1);
    r.sku_id = st.getInt(2);
    r.sku = st.getOptText(3);
    r.product_name = st.getInt(5) ? std::optional<std::string>(deletedName(r.sku_id)) : st.getOptText(4);
    r.branch_id = st.getInt(6);
    r.branch_name = st.getOptText(7);
    r.variance = cleanDecimal(st.getDouble(8));
    r.actual = cleanDecimal(st.getDouble(9));
    r.reference = st.getOptText(10);
    out.rows.push_back(std::move(r));
  }
  return out;
}

std::vector<StockOffer> StockReports::offers(const OfferSearch& search) {
  if (search.limit < 1 || search.limit > CatalogService::kMaxSkuSearch) {
    throw InvalidInput("limit must be between 1 and " + std::to_string(CatalogService::kMaxSkuSearch) + ".");
  }
  // The catalogue's bounded type-ahead; services are dropped afterwards, so
  // it is asked for its full page when only stockable products count.
  SkuSearch request{search.text, search.stockableOnly ? CatalogService::kMaxSkuSearch : search.limit, search.branchId};
  const std::vector<SkuHit> hits = CatalogService(db_).searchSkus(request);
  std::vector<StockOffer> out;
  auto st = db_.prepare(
      "SELECT p.type, COALESCE(c.is_serial_enabled, 0), COALESCE(c.is_expiry_enabled, 0),"
      " COALESCE(c.name, 'General') FROM products p LEFT JOIN categories c ON c.id = p.category_id WHERE p.id = ?1");
  for (const SkuHit& hit : hits) {
    if (static_cast<int>(out.size()) == search.limit) break;
    st.bindValues(hit.product_id);
    if (!st.step()) {
      st.reset();
      continue;
    }
    StockOffer o;
    o.product_type = st.getOptText(0);
    o.serial = st.getFlag(1);
    o.expiry = st.getFlag(2);
    o.cat_name = st.getText(3);
    st.reset();
    if (search.stockableOnly && o.product_type != "stockable") continue;
    o.sku_id = hit.id;
    o.product_name = hit.product_name;
    o.sku = hit.sku;
    o.cost_price = hit.cost_price;
    o.current_stock = hit.stock;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace tradevane::inventory
