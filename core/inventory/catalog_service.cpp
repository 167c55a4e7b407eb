/*
 * Reads, pages, searches, saves and deletes catalogue records in SQLite and proposes codes for new
 * ones. Reads made of several queries mostly run in a deferred transaction, so their parts
 * describe one state of the data. Writes normalise their input first, then check it against stored
 * rows and write within one transaction whose commit comes last. Differences between the screens
 * come from rulesOf(view), which settles sorting, type handling and the SKU columns written. SQL
 * assembled at run time takes its names from fixed lists and binds values through numbered
 * parameters, so text and value list must grow together.
 */
#include "core/inventory/catalog_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "common/decimal.h"
#include "common/text.h"
#include "core/inventory/catalog_rules.h"
#include "core/inventory/picture.h"

namespace tradevane::inventory {
namespace {

// ---- lookup tables -----------------------------------------------------------

enum class Kind { Text, Code, Id, Flag };

// The kind selects the branch in normalFields. Text and Code are treated alike there except that a
// blank Code becomes NULL.
struct Column {
  const char* name;
  Kind kind;
};

// The lookup tables and the columns a caller may set. Table and column names
// never come into SQL from outside this list.
const std::map<std::string, std::vector<Column>>& lookupColumns() {
  // Built once, on the first call, and then shared by reference; C++ guarantees that this
  // initialisation runs a single time even with several threads.
  static const std::map<std::string, std::vector<Column>> columns = {
      {"categories",
       {{"name", Kind::Text},
        {"code", Kind::Code},
        {"parent_id", Kind::Id},
        {"is_serial_enabled", Kind::Flag},
        {"is_expiry_enabled", Kind::Flag}}},
      {"brands", {{"name", Kind::Text}, {"code", Kind::Code}}},
      {"units", {{"name", Kind::Text}, {"short_code", Kind::Text}}},
      {"product_attributes", {{"name", Kind::Text}, {"code", Kind::Code}}},
      {"attribute_options", {{"attribute_id", Kind::Id}, {"value", Kind::Text}, {"code", Kind::Code}}},
  };
  return columns;
}

// The column that names a row of each table (and must not be blank).
const char* namingColumn(const std::string& table) { return table == "attribute_options" ? "value" : "name"; }

// Must run before normalFields, whose map lookup with at() throws a different exception for an
// unknown table, and before the table name is joined into any SQL text.
void checkLookupTable(const std::string& table) {
  if (!isLookupTable(table)) throw InvalidInput("Unknown table " + table + ".");
}

std::string digitsOf(std::int64_t v) { return std::to_string(v); }

// Checks the names against the table's columns and gives every value the
// form its column stores: texts trimmed (a number typed into a code field is
// its digits, never a number), a blank code NULL (so it cannot collide with
// another blank one), ids whole and positive, flags 0 or 1.
Fields normalFields(const std::string& table, const Fields& fields) {
  // An empty list would leave INSERT or UPDATE without a column, which is not valid SQL.
  if (fields.empty()) throw InvalidInput("No fields given for " + table + ".");
  const auto& allowed = lookupColumns().at(table);
  std::set<std::string> seen;
  Fields out;
  for (const auto& [column, value] : fields) {
    const auto known = std::find_if(allowed.begin(), allowed.end(), [&](const Column& c) { return c.name == column; });
    if (known == allowed.end()) throw InvalidInput("Unknown column " + column + " of " + table + ".");
    // fieldOf returns the first match, so a column given twice could be checked by one value and
    // written with another.
    if (!seen.insert(column).second) throw InvalidInput("Column " + column + " given twice.");
    db::Value v = value;
    switch (known->kind) {
      case Kind::Text:
      case Kind::Code: {
        // Integers become text before the string branch below, so 12 is handled as "12". NULL
        // matches none of these tests and passes through unchanged.
        if (auto* i = std::get_if<std::int64_t>(&v)) v = digitsOf(*i);
        if (std::holds_alternative<double>(v)) throw InvalidInput("The " + column + " must be text.");
        if (auto* s = std::get_if<std::string>(&v)) {
          *s = text::trim(*s);
          if (known->kind == Kind::Code && s->empty()) v = nullptr;
        }
        break;
      }
      case Kind::Id: {
        if (auto* s = std::get_if<std::string>(&v)) {
          const std::string t = text::trim(*s);
          // Blank text means no reference, for example a category without a parent, and is stored
          // as NULL.
          if (t.empty()) {
            v = nullptr;
          } else {
            const auto number = parseDecimal(t);
            // Whole numbers up to 9e15 lie below 2^53, so a double holds them exactly and the cast
            // to an integer loses nothing. "12.5" fails the floor test and "0" the lower bound.
            if (!number || *number != std::floor(*number) || *number < 1 || *number > 9e15) {
              throw InvalidInput("The " + column + " must be a whole positive number.");
            }
            v = static_cast<std::int64_t>(*number);
          }
        }
        // Catches ids that arrived as integers; those parsed from text have already passed the
        // same lower bound.
        if (auto* i = std::get_if<std::int64_t>(&v); i && *i < 1) {
          throw InvalidInput("The " + column + " must be a whole positive number.");
        }
        if (std::holds_alternative<double>(v)) throw InvalidInput("The " + column + " must be a whole positive number.");
        break;
      }
      case Kind::Flag: {
        // "1" and "true" in any letter case switch the flag on; other text, such as "yes",
        // switches it off. NULL ends as 0 too, so a flag column given here is never written as
        // NULL.
        if (auto* s = std::get_if<std::string>(&v)) {
          const std::string t = text::lowerAscii(text::trim(*s));
          v = static_cast<std::int64_t>(t == "1" || t == "true" ? 1 : 0);
        } else if (auto* i = std::get_if<std::int64_t>(&v)) {
          v = static_cast<std::int64_t>(*i != 0 ? 1 : 0);
        } else if (auto* d = std::get_if<double>(&v)) {
          v = static_cast<std::int64_t>(*d != 0 ? 1 : 0);
        } else {
          v = static_cast<std::int64_t>(0);
        }
        break;
      }
    }
    out.emplace_back(column, std::move(v));
  }
  return out;
}

// A null result means the column was not given, which differs from a column given with the value
// NULL; checkLookupRow relies on that difference. The pointer refers into `fields` and is valid
// only as long as that list is.
const db::Value* fieldOf(const Fields& fields, const char* column) {
  for (const auto& [name, value] : fields) {
    if (name == column) return &value;
  }
  return nullptr;
}

// Reads a column that should hold an integer but may hold anything the
// screens once stored there (text, a real): 0 when it is not a number.
std::int64_t intOrZero(const db::Statement& st, int column) {
  // Whole part of a finite number that fits; anything else counts as 0.
  const auto whole = [](double v) -> std::int64_t {
    // The bound sits below the largest 64-bit integer, about 9.22e18, because casting a double
    // that does not fit is undefined behaviour. The cast drops the fraction: 2.7 gives 2 and -2.7
    // gives -2.
    return std::isfinite(v) && std::fabs(v) < 9.0e18 ? static_cast<std::int64_t>(v) : 0;
  };
  switch (st.columnType(column)) {
    case SQLITE_INTEGER:
      return st.getInt(column);
    case SQLITE_FLOAT:
      return whole(st.getDouble(column));
    case SQLITE_TEXT:
      return whole(parseDecimal(st.getText(column)).value_or(0));
    default:
      return 0;
  }
}

// The id settles ties between equal names, so repeated reads list rows in the same order. `sorted`
// goes into the SQL as it is and must be a fixed column name.
std::string orderBy(CatalogView view, const char* sorted) {
  return rulesOf(view).sortedLookups ? std::string(" ORDER BY ") + sorted + " ASC, id ASC" : " ORDER BY id ASC";
}

std::vector<SkuSegment> readSegments(db::Database& db) {
  std::vector<SkuSegment> out;
  auto st = db.prepare(
      "SELECT id, segment_key, segment_label, segment_length, sequence_order, is_active "
      "FROM sku_config ORDER BY sequence_order ASC, id ASC");
  while (st.step()) {
    SkuSegment s;
    s.rowId = st.getInt(0);
    s.key = st.getOptText(1).value_or("");
    s.label = st.getOptText(2).value_or("");
    s.len = intOrZero(st, 3);
    s.pos = intOrZero(st, 4);
    // Exactly 1 counts as enabled, whether stored as a number or as the text "1"; any other value,
    // including NULL, leaves the segment out of composed codes.
    s.enabled = intOrZero(st, 5) == 1;
    out.push_back(std::move(s));
  }
  return out;
}

// Categories depth first, each followed by the ones below it (siblings in the
// order read), with their levels. A category whose chain never reaches a
// root (a loop written around the screens) is listed last, as a root.
std::vector<Category> treeOrder(std::vector<Category> read) {
  // Positions are stored instead of pointers, and rows are linked by id. Should an id appear
  // twice, emplace keeps the first position.
  std::unordered_map<Id, std::size_t> byId;
  for (std::size_t i = 0; i < read.size(); ++i) byId.emplace(read[i].id, i);
  std::unordered_map<Id, std::vector<std::size_t>> children;
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // A parent id that is not in the list, for instance because the row limit cut it off, makes
    // the category a root here, so it is still shown.
    if (read[i].parent_id && byId.count(*read[i].parent_id)) {
      children[*read[i].parent_id].push_back(i);
    } else {
      roots.push_back(i);
    }
  }
  std::vector<Category> out;
  out.reserve(read.size());
  std::vector<bool> placed(read.size(), false);
  // A lambda cannot call itself by name unless it is stored in something it can capture, hence the
  // std::function held by reference.
  const std::function<void(std::size_t, int)> visit = [&](std::size_t i, int level) {
    // This test ends the recursion on a parent loop and keeps a category from being listed twice.
    if (placed[i]) return;
    placed[i] = true;
    // The level must be set before the row is copied to the output.
    read[i].level = level;
    out.push_back(read[i]);
    if (auto it = children.find(read[i].id); it != children.end()) {
      for (std::size_t child : it->second) visit(child, level + 1);
    }
  };
  for (std::size_t root : roots) visit(root, 1);
  // Picks up what no root reaches. If A and B name each other as parent, neither is a root: the
  // one read first is listed at level 1 and the other below it at level 2.
  for (std::size_t i = 0; i < read.size(); ++i) visit(i, 1);
  return out;
}

// One lookup list, cut at `limit` rows (the name goes to `cut`).
template <class Row, class Make>
std::vector<Row> readList(db::Database& db, const std::string& sql, int limit, const char* name,
                          std::vector<std::string>* cut, Make make) {
  std::vector<Row> out;
  auto st = db.prepare(sql + " LIMIT ?1");
  // One row more than the limit is requested, so its arrival proves that the list was cut without
  // a separate count. The sum is done in 64 bits, which keeps it from overflowing an int.
  st.bindValues(static_cast<std::int64_t>(limit) + 1);
  while (st.step()) {
    // With a limit of 3, the fourth row adds the list's name to `cut` and is itself dropped;
    // exactly three rows report nothing.
    if (static_cast<int>(out.size()) == limit) {
      if (cut) cut->push_back(name);
      break;
    }
    out.push_back(make(st));
  }
  return out;
}

// The default limit amounts to reading everything, as loadLookups and load do; lookups passes
// kLookupLimit and collects the names of shortened lists.
void readLookups(db::Database& db, CatalogView view, CatalogLookups& out, int limit = INT32_MAX - 1,
                 std::vector<std::string>* cut = nullptr) {
  out.categories = treeOrder(readList<Category>(
      db,
      "SELECT id, name, code, parent_id, is_serial_enabled, is_expiry_enabled FROM categories" + orderBy(view, "name"),
      limit, "categories", cut, [](db::Statement& st) {
        // The final 1 is a placeholder level that treeOrder replaces. The column numbers follow
        // the SELECT above, so both must change together.
        return Category{st.getInt(0), st.getOptText(1).value_or(""), st.getOptText(2), st.getOptInt(3),
                        st.getOptInt(4),  st.getOptInt(5),              1};
      }));
  out.brands = readList<Brand>(db, "SELECT id, name, code FROM brands" + orderBy(view, "name"), limit, "brands", cut,
                               [](db::Statement& st) { return Brand{st.getInt(0), st.getOptText(1), st.getOptText(2)}; });
  out.units = readList<Unit>(db, "SELECT id, name, short_code FROM units" + orderBy(view, "name"), limit, "units", cut,
                             [](db::Statement& st) { return Unit{st.getInt(0), st.getOptText(1), st.getOptText(2)}; });
  out.attributes = readList<Attribute>(
      db, "SELECT id, name, code FROM product_attributes" + orderBy(view, "name"), limit, "attributes", cut,
      [](db::Statement& st) { return Attribute{st.getInt(0), st.getOptText(1), st.getOptText(2)}; });
  out.attributeOptions = readList<AttributeOption>(
      db, "SELECT id, attribute_id, value, code FROM attribute_options" + orderBy(view, "value"), limit,
      "attributeOptions", cut, [](db::Statement& st) {
        return AttributeOption{st.getInt(0), st.getOptInt(1), st.getOptText(2), st.getOptText(3)};
      });
  // The segment table is read whole, outside the row limit, because a missing segment would change
  // every code composed from it.
  out.segments = readSegments(db);
}

// An absent value is stored as NULL, while an empty string stays an empty string.
db::Value textOrNull(const std::optional<std::string>& v) { return v ? db::Value(*v) : db::Value(nullptr); }
db::Value idOrNull(const std::optional<Id>& v) { return v ? db::Value(*v) : db::Value(nullptr); }

std::string productType(CatalogView view, const ProductForm& form) {
  // A typed type wins over the flags. The flags count only in views with typeFromFlags, where
  // digital is tested first and so wins when both are set.
  const bool given = form.type && !text::isBlankText(*form.type);
  std::string type;
  if (given) {
    type = text::lowerAscii(text::trim(*form.type));
  } else if (rulesOf(view).typeFromFlags && form.is_digital) {
    type = "digital";
  } else if (rulesOf(view).typeFromFlags && form.is_service) {
    type = "service";
  } else {
    type = "stockable";
  }
  // Only text from the form can fail here, since the other branches assign one of the three words
  // themselves.
  if (type != "stockable" && type != "service" && type != "digital") {
    throw InvalidInput("The type must be stockable, service or digital.");
  }
  return type;
}

// "?<n>": the n-th bound parameter of a statement built from a column list.
std::string param(std::size_t n) {
  std::string text = "?";
  text += std::to_string(n);
  return text;
}

Id insertSku(db::Database& db, CatalogView view, Id productId, const SkuInput& row) {
  std::string sql = "INSERT INTO product_skus (product_id";
  std::string params = "?1";
  // The product id is ?1, so the first SKU column becomes ?2. Each value is pushed before its
  // number is taken from the size, which keeps name, number and value in step.
  std::vector<db::Value> values{productId};
  for (const SkuColumn& column : rulesOf(view).skuColumns) {
    sql += ", ";
    sql += column.name;
    // column.sent yields what the row carries, if anything; column.fresh supplies the starting
    // value for a new SKU otherwise.
    values.push_back(column.sent(row).value_or(column.fresh()));
    params += ", " + param(values.size());
  }
  sql += ") VALUES (" + params + ")";
  return db.execute(sql, values).lastInsertId;
}

// Writes the columns the row carries; the others keep what is stored.
void updateSku(db::Database& db, CatalogView view, Id skuId, const SkuInput& row) {
  std::string sql;
  std::vector<db::Value> values;
  for (const SkuColumn& column : rulesOf(view).skuColumns) {
    auto value = column.sent(row);
    if (!value) continue;
    // The empty string doubles as the marker for the first column: it puts the UPDATE head in
    // front once, and later columns are joined with a comma.
    sql += sql.empty() ? "UPDATE product_skus SET " : ", ";
    values.push_back(std::move(*value));
    sql += std::string(column.name) + " = " + param(values.size());
  }
  // A row that carries no column needs no statement, and a WHERE without a SET would not be valid
  // SQL.
  if (sql.empty()) return;
  values.emplace_back(skuId);
  sql += " WHERE id = " + param(values.size());
  db.execute(sql, values);
}

void writeVariantLinks(db::Database& db, Id skuId, const std::vector<Id>& optionIds) {
  // OR IGNORE passes over a pair that would break a unique constraint. Links missing from the list
  // are not removed here; saveProduct deletes the old ones before calling.
  auto st = db.prepare("INSERT OR IGNORE INTO sku_variant_map (sku_id, option_id) VALUES (?1, ?2)");
  for (Id option : optionIds) {
    st.bindValues(skuId, option);
    st.run();
    // SQLite requires a statement to be reset before new values are bound for the next run.
    st.reset();
  }
}

// "attr_<id>": the segment key of an attribute type.
std::string attributeSegmentKey(Id attributeId) {
  // addLookup creates the segment under this key and deleteEntity removes it by the same key.
  // Changing the format would orphan segments already stored.
  std::string key = "attr_";
  key += std::to_string(attributeId);
  return key;
}

std::int64_t countSegments(db::Database& db) { return db.queryInt("SELECT COUNT(*) FROM sku_config").value_or(0); }

// An existing key keeps its stored label; length, position and the active flag are replaced. ON
// CONFLICT(segment_key) needs a unique index on that column.
void upsertSegment(db::Database& db, const SegmentInput& s) {
  db.execute(
      "INSERT INTO sku_config (segment_key, segment_label, segment_length, sequence_order, is_active) "
      "VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(segment_key) DO UPDATE SET segment_length = excluded.segment_length, "
      "sequence_order = excluded.sequence_order, is_active = excluded.is_active",
      {s.key, textOrNull(s.label), s.len, s.pos, static_cast<std::int64_t>(s.enabled ? 1 : 0)});
}

// The option values of SKUs, in attribute order, for their variant labels.
struct Options {
  // Holds every linked option, while `values` skips options whose text is NULL, so the two lists
  // may differ in length and must not be paired by index.
  std::vector<Id> ids;
  std::vector<std::string> values;
  // Values "Red" and "L" give "Red / L". A SKU without values has no label at all, not an empty
  // one.
  std::optional<std::string> label() const {
    if (values.empty()) return std::nullopt;
    std::string out;
    for (const auto& value : values) {
      if (!out.empty()) out += " / ";
      out += value;
    }
    return out;
  }
};

// Callers append their own join or WHERE and then kOptionOrder. The inner join leaves out links
// whose option no longer exists.
constexpr const char* kOptionsOfSkus =
    "SELECT m.sku_id, m.option_id, o.value FROM sku_variant_map m "
    "JOIN attribute_options o ON o.id = m.option_id ";
// Sorting by attribute puts the values of all SKUs in the same sequence, so labels do not read
// "Red / L" on one and "L / Red" on another.
constexpr const char* kOptionOrder = " ORDER BY m.sku_id, o.attribute_id, m.option_id";

void collectOptions(db::Statement& st, std::unordered_map<Id, Options>& out) {
  while (st.step()) {
    // The first row of a SKU creates its entry, so a SKU without options has none and callers must
    // look it up with find.
    auto& entry = out[st.getInt(0)];
    entry.ids.push_back(st.getInt(1));
    if (auto value = st.getOptText(2)) entry.values.push_back(*value);
  }
}

// One query covers all SKUs of the product, which spares the callers a query per SKU.
std::unordered_map<Id, Options> optionsOfProduct(db::Database& db, Id productId) {
  std::unordered_map<Id, Options> out;
  auto st = db.prepare(std::string(kOptionsOfSkus) +
                       "JOIN product_skus s ON s.id = m.sku_id WHERE s.product_id = ?1" + kOptionOrder);
  st.bindValues(productId);
  collectOptions(st, out);
  return out;
}

Options optionsOfSku(db::Database& db, Id skuId) {
  std::unordered_map<Id, Options> out;
  auto st = db.prepare(std::string(kOptionsOfSkus) + "WHERE m.sku_id = ?1" + kOptionOrder);
  st.bindValues(skuId);
  collectOptions(st, out);
  // The index operator creates an empty entry when the SKU has no options, so the caller gets an
  // Options without a label.
  return out[skuId];
}

double stockAt(db::Database& db, Id skuId, Id branchId) {
  // Summed from the ledger index (branch, SKU, ...) alone.
  auto st = db.prepare("SELECT TOTAL(quantity) FROM stock_transactions WHERE branch_id = ?1 AND sku_id = ?2");
  st.bindValues(branchId, skuId);
  // An aggregate without GROUP BY yields exactly one row, and TOTAL gives 0.0 where SUM would give
  // NULL. A SKU without stock rows therefore reads as 0 and the step needs no test.
  st.step();
  return cleanDecimal(st.getDouble(0));
}

// Whether anything recorded names the SKU: stock rows, serials, invoice,
// package or purchase-order lines. Such a SKU is never deleted, or those rows
// would point nowhere.
bool hasHistory(db::Database& db, Id skuId) {
  // The ledger index leads with the branch: walk its branches (one seek each)
  // instead of reading two million rows for one SKU.
  const auto stock = db.queryInt(
      "WITH RECURSIVE b(id) AS ("
      " SELECT (SELECT MIN(branch_id) FROM stock_transactions)"
      " UNION ALL SELECT (SELECT MIN(branch_id) FROM stock_transactions WHERE branch_id > b.id) FROM b"
      " WHERE b.id IS NOT NULL)"
      " SELECT 1 FROM b JOIN stock_transactions t ON t.branch_id = b.id AND t.sku_id = ?1 LIMIT 1",
      {skuId});
  // SELECT 1 returns a value just when a row matches, so a filled optional is the answer. With
  // branches 1, 4 and 7 the recursion yields 1, 4, 7 and a last NULL, which ends it and joins
  // nothing.
  if (stock) return true;
  for (const char* sql : {"SELECT 1 FROM serial_registry WHERE sku_id = ?1 LIMIT 1",
                          "SELECT 1 FROM invoice_items WHERE variant_id = ?1 LIMIT 1",
                          "SELECT 1 FROM package_items WHERE variant_id = ?1 LIMIT 1",
                          "SELECT 1 FROM purchase_order_items WHERE product_id = ?1 LIMIT 1"}) {
    if (db.queryInt(sql, {skuId})) return true;
  }
  return false;
}

// An empty code counts as none, so messages show a SKU with id 12 as "#12" instead of leaving a
// gap.
std::string skuName(const std::optional<std::string>& code, Id id) {
  return code && !code->empty() ? *code : "#" + std::to_string(id);
}

// A money figure of a SKU row: not negative, within bounds, to the cent.
void money(TypedNumber& n, const std::string& sku, const char* what) {
  // An absent amount stays absent, so an update leaves the stored figure alone.
  if (!n.value) return;
  const double v = *n.value;
  // This test has to come first: NaN compares false with both bounds below and would pass them.
  if (!std::isfinite(v)) throw InvalidInput("SKU " + sku + ": the " + what + " must be a number.");
  if (v < 0) throw InvalidInput("SKU " + sku + ": the " + what + " cannot be negative.");
  if (v > kMaxAmount) throw InvalidInput("SKU " + sku + ": the " + what + " must be at most 1000000000000.");
  // Rounding goes through the two-decimal text, so 19.999 becomes "20.00" and is stored as 20.
  n.value = parseDecimal(toFixed2(v)).value_or(0);
}

// Both ends are allowed, and the value is checked without being rounded. NaN needs the finite
// test, as it passes both comparisons.
void percent(const TypedNumber& n, const std::string& sku, const char* what) {
  if (!n.value) return;
  const double v = *n.value;
  if (!std::isfinite(v) || v < 0 || v > 100) {
    throw InvalidInput("SKU " + sku + ": the " + what + " must be between 0 and 100.");
  }
}

// The stored SKUs of a product being edited.
struct StoredSku {
  // These are the values a kept row falls back on when the form does not send its own.
  std::optional<std::string> code;
  std::optional<std::string> discountType;
};

// Which product holds a SKU code, for the message that refuses it; empty
// when no SKU outside `exceptProduct` has it.
std::string holderOf(db::Database& db, const std::string& code, std::optional<Id> exceptProduct) {
  // IS NOT also works with NULL: without a product to leave out, any SKU that has a product is
  // compared, whereas <> against NULL would match no row. Deleted products are included on
  // purpose, and the message says so.
  auto st = db.prepare(
      "SELECT p.id, p.name, p.deleted_at IS NOT NULL FROM product_skus s "
      "LEFT JOIN products p ON p.id = s.product_id WHERE s.sku = ?1 AND s.product_id IS NOT ?2");
  st.bindValues(code, exceptProduct ? db::Value(*exceptProduct) : db::Value(nullptr));
  if (!st.step()) return {};
  // The left join finds a SKU whose product row is gone; there is then no owner to name.
  if (st.isNull(0)) return "SKU " + code + " already exists.";
  const std::string name = st.getOptText(1).value_or("");
  return "SKU " + code + " already belongs to " + (st.getInt(2) ? "deleted product " : "product ") +
         (name.empty() ? "#" + std::to_string(st.getInt(0)) : name) + ".";
}

}  // namespace

bool isLookupTable(const std::string& table) { return lookupColumns().count(table) != 0; }

CatalogLookups CatalogService::loadLookups(CatalogView view) {
  // Held until the function returns, so it spans all the list queries and the segment read.
  auto hold = db_.hold();
  CatalogLookups out;
  readLookups(db_, view, out);
  return out;
}

CatalogLookups CatalogService::lookups(CatalogView view, std::vector<std::string>* cut) {
  // readLookups issues several queries; inside one transaction an option cannot appear without the
  // attribute that was added along with it.
  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  CatalogLookups out;
  readLookups(db_, view, out, kLookupLimit, cut);
  snapshot.commit();
  return out;
}

Catalog CatalogService::load(CatalogView view) {
  // One read of the whole catalogue, so the lists always agree with each other.
  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  // Counted before anything is loaded, so an oversized catalogue is refused cheaply, and within
  // the same snapshot, so the count fits the rows read afterwards.
  const std::int64_t skus =
      db_.queryInt(
             "SELECT COUNT(*) FROM product_skus s JOIN products p ON p.id = s.product_id WHERE p.deleted_at IS NULL")
          .value_or(0);
  if (skus > kRefreshDataLimit) {
    throw InvalidInput("The catalogue has " + std::to_string(skus) + " SKUs, too many to load at once (at most " +
                       std::to_string(kRefreshDataLimit) + "): use the product list, which pages and searches.");
  }
  Catalog out;
  readLookups(db_, view, out);

  // Maps a product id to its position. Pointers would not do, because the vector may move its
  // elements as it grows.
  std::unordered_map<Id, std::size_t> productIndex;
  {
    const char* type = rulesOf(view).typeAsStored ? "p.type" : "LOWER(p.type)";
    auto st = db_.prepare(std::string("SELECT p.id, p.name, p.code, p.category_id, p.brand_id, p.unit_id, ") + type +
                          ", p.created_at, p.deleted_at, c.name, c.is_serial_enabled, c.is_expiry_enabled, "
                          "b.name, u.name FROM products p "
                          "LEFT JOIN categories c ON c.id = p.category_id "
                          "LEFT JOIN brands b ON b.id = p.brand_id "
                          "LEFT JOIN units u ON u.id = p.unit_id "
                          "WHERE p.deleted_at IS NULL ORDER BY p.id DESC");
    while (st.step()) {
      Product p;
      p.id = st.getInt(0);
      p.name = st.getOptText(1);
      p.code = st.getOptText(2);
      p.category_id = st.getOptInt(3);
      p.brand_id = st.getOptInt(4);
      p.unit_id = st.getOptInt(5);
      p.type = st.getOptText(6);
      p.created_at = st.getOptText(7);
      p.deleted_at = st.getOptText(8);
      p.cat_name = st.getOptText(9);
      p.is_serial_enabled = st.getFlag(10);
      p.is_expiry_enabled = st.getFlag(11);
      p.brand_name = st.getOptText(12);
      p.unit_name = st.getOptText(13);
      // The size before the push is the position this product is about to take.
      productIndex.emplace(p.id, out.products.size());
      out.products.push_back(std::move(p));
    }
  }

  // Options of all SKUs are read in one pass and then looked up by SKU id. Those of deleted
  // products are in the map too, but no SKU read below asks for them.
  std::unordered_map<Id, Options> options;
  {
    auto st = db_.prepare(std::string(kOptionsOfSkus) + kOptionOrder);
    collectOptions(st, options);
  }

  // Every SKU is read column by column: codes holding any text, and rows whose
  // fields are NULL, are listed like any other. Pictures stay in the database.
  {
    auto st = db_.prepare(
        "SELECT s.id, s.product_id, s.sku, COALESCE(s.image, '') <> '', s.cost_price, s.sale_price, s.tax_percent, "
        "s.tax_type, s.digital_file_url, s.discount_percent, s.discount_type, s.overhead_cost, s.overhead_type, "
        "s.created_at, s.wholesale_price, s.online_price "
        "FROM product_skus s JOIN products p ON p.id = s.product_id "
        "WHERE p.deleted_at IS NULL ORDER BY s.id ASC");
    while (st.step()) {
      Sku s;
      s.id = st.getInt(0);
      s.product_id = st.getOptInt(1);
      s.sku = st.getOptText(2);
      s.has_image = st.getInt(3) != 0;
      s.cost_price = st.getOptDouble(4);
      s.sale_price = st.getOptDouble(5);
      s.tax_percent = st.getOptDouble(6);
      s.tax_type = st.getOptText(7);
      s.digital_file_url = st.getOptText(8);
      s.discount_percent = st.getOptDouble(9);
      s.discount_type = st.getOptText(10);
      s.overhead_cost = st.getOptDouble(11);
      s.overhead_type = st.getOptText(12);
      s.created_at = st.getOptText(13);
      s.wholesale_price = st.getOptDouble(14);
      s.online_price = st.getOptDouble(15);
      if (auto it = options.find(s.id); it != options.end()) {
        s.option_ids = it->second.ids;
        s.variant_label = it->second.label();
      }
      // The inner join on product_id drops rows where it is NULL, so the optional holds a value
      // here. Because the SKUs arrive in id order, each product's variants end up in id order as
      // well.
      auto owner = productIndex.find(*s.product_id);
      if (owner != productIndex.end()) out.products[owner->second].variants.push_back(std::move(s));
    }
  }
  snapshot.commit();
  return out;
}

// Builds one product in three steps under one snapshot: the product row, its SKUs with options and
// figures, and the attribute types in use. A soft-deleted product is reported as not found.
ProductDetail CatalogService::product(Id id) {
  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  ProductDetail out;
  {
    auto st = db_.prepare(
        "SELECT p.id, p.name, p.code, p.category_id, p.brand_id, p.unit_id, LOWER(p.type), p.created_at, c.name, "
        "c.is_serial_enabled, c.is_expiry_enabled, b.name, u.name FROM products p "
        "LEFT JOIN categories c ON c.id = p.category_id "
        "LEFT JOIN brands b ON b.id = p.brand_id "
        "LEFT JOIN units u ON u.id = p.unit_id "
        "WHERE p.id = ?1 AND p.deleted_at IS NULL");
    st.bindValues(id);
    if (!st.step()) throw InvalidInput("Product " + std::to_string(id) + " not found.");
    out.id = st.getInt(0);
    out.name = st.getOptText(1);
    out.code = st.getOptText(2);
    out.category_id = st.getOptInt(3);
    out.brand_id = st.getOptInt(4);
    out.unit_id = st.getOptInt(5);
    out.type = st.getOptText(6);
    out.created_at = st.getOptText(7);
    out.cat_name = st.getOptText(8);
    out.is_serial_enabled = st.getFlag(9);
    out.is_expiry_enabled = st.getFlag(10);
    out.brand_name = st.getOptText(11);
    out.unit_name = st.getOptText(12);
  }
  // Fetched before the SKU loop, so the loop makes no queries of its own.
  const auto options = optionsOfProduct(db_, id);
  {
    auto st = db_.prepare(
        "SELECT id, sku, cost_price, sale_price, wholesale_price, online_price, tax_percent, discount_percent, "
        "overhead_cost, tax_type, discount_type, overhead_type, digital_file_url, COALESCE(image, '') <> '' "
        "FROM product_skus WHERE product_id = ?1 ORDER BY id LIMIT ?2");
    // The same cap saveProduct enforces, so a product saved there is returned whole.
    st.bindValues(id, static_cast<std::int64_t>(kMaxSkusPerProduct));
    while (st.step()) {
      SkuDetail s;
      s.id = st.getInt(0);
      s.sku = st.getOptText(1);
      s.cost_price = st.getOptDouble(2);
      s.sale_price = st.getOptDouble(3);
      s.wholesale_price = st.getOptDouble(4);
      s.online_price = st.getOptDouble(5);
      s.tax_percent = st.getOptDouble(6);
      s.discount_percent = st.getOptDouble(7);
      s.overhead_cost = st.getOptDouble(8);
      s.tax_type = st.getOptText(9);
      s.discount_type = st.getOptText(10);
      s.overhead_type = st.getOptText(11);
      s.digital_file_url = st.getOptText(12);
      s.has_image = st.getInt(13) != 0;
      if (auto it = options.find(s.id); it != options.end()) {
        s.option_ids = it->second.ids;
        s.variant_label = it->second.label();
      }
      // A temporary Sku with just the fields the profit rules read, so this screen and the product
      // list share one calculation. The raw optionals are passed on, and the rules count missing
      // ones as 0.
      Sku figures;
      figures.sale_price = s.sale_price;
      figures.cost_price = s.cost_price;
      figures.overhead_cost = s.overhead_cost;
      figures.tax_percent = s.tax_percent;
      figures.discount_percent = s.discount_percent;
      figures.discount_type = s.discount_type;
      figures.overhead_type = s.overhead_type;
      s.net = calcNet(figures);
      s.profit = inventoryProfitFigure(&figures);
      out.skus.push_back(std::move(s));
    }
  }
  {
    // Collects the distinct attribute types over all SKUs of the product. Options without a type
    // are left out.
    auto st = db_.prepare(
        "SELECT DISTINCT o.attribute_id FROM product_skus s JOIN sku_variant_map m ON m.sku_id = s.id "
        "JOIN attribute_options o ON o.id = m.option_id WHERE s.product_id = ?1 AND o.attribute_id IS NOT NULL "
        "ORDER BY o.attribute_id");
    st.bindValues(id);
    while (st.step()) out.attribute_ids.push_back(st.getInt(0));
  }
  snapshot.commit();
  return out;
}

ProductPage CatalogService::products(const ProductFilter& filter) {
  if (filter.page < 0) throw InvalidInput("page must be 0 or more.");
  if (filter.pageSize < 1 || filter.pageSize > 100) throw InvalidInput("pageSize must be between 1 and 100.");
  // Fixed fragments, each with its bound value; nothing of the input is SQL.
  std::string where = " WHERE p.deleted_at IS NULL";
  // Each filter pushes its value first and then names it by the list's new size, so the numbering
  // is right whichever filters are set. With brand and text but no category, brand is ?1 and the
  // text ?2.
  std::vector<db::Value> values;
  if (filter.categoryId) {
    // Selects the category and everything below it. UNION drops ids already found, which lets the
    // recursion end even if the parents form a loop.
    values.emplace_back(*filter.categoryId);
    where += " AND p.category_id IN (WITH RECURSIVE sub(id) AS (SELECT " + param(values.size()) +
             " UNION SELECT k.id FROM categories k JOIN sub ON k.parent_id = sub.id) SELECT id FROM sub)";
  }
  if (filter.brandId) {
    values.emplace_back(*filter.brandId);
    where += " AND p.brand_id = " + param(values.size());
  }
  const std::string search = text::trim(filter.text.value_or(""));
  if (!search.empty()) {
    // One bound pattern serves all three LIKE tests through the same number. The ESCAPE clauses
    // belong to the form containsPattern produces, so neither should change alone.
    values.emplace_back(text::containsPattern(search));
    const std::string p = param(values.size());
    where += " AND (p.name LIKE " + p + " ESCAPE '\\' OR p.code LIKE " + p +
             " ESCAPE '\\' OR EXISTS (SELECT 1 FROM product_skus s WHERE s.product_id = p.id AND s.sku LIKE " + p +
             " ESCAPE '\\'))";
  }

  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  ProductPage out;
  {
    // A copy takes the limit and offset as its last two values; `values` stays as it is for the
    // count query, which has neither.
    std::vector<db::Value> paged = values;
    paged.emplace_back(static_cast<std::int64_t>(filter.pageSize));
    // Widened before multiplying, since a large page number times the page size could overflow an
    // int. Page 3 with 20 rows starts at offset 60.
    paged.emplace_back(static_cast<std::int64_t>(filter.page) * filter.pageSize);
    auto st = db_.prepare(
        "SELECT p.id, p.name, p.code, LOWER(p.type), p.category_id, c.name, p.brand_id, b.name, p.unit_id, u.name "
        "FROM products p "
        "LEFT JOIN categories c ON c.id = p.category_id "
        "LEFT JOIN brands b ON b.id = p.brand_id "
        "LEFT JOIN units u ON u.id = p.unit_id" +
        where + " ORDER BY p.id DESC LIMIT " + param(paged.size() - 1) + " OFFSET " + param(paged.size()));
    st.bindAll(paged);
    while (st.step()) {
      ProductRow r;
      r.id = st.getInt(0);
      r.name = st.getOptText(1);
      r.code = st.getOptText(2);
      r.type = st.getOptText(3);
      r.category_id = st.getOptInt(4);
      r.cat_name = st.getOptText(5);
      r.brand_id = st.getOptInt(6);
      r.brand_name = st.getOptText(7);
      r.unit_id = st.getOptInt(8);
      r.unit_name = st.getOptText(9);
      out.rows.push_back(std::move(r));
    }
  }
  // Counted apart: a count over the page's query would read every matching
  // row with its joins before the first page could be answered.
  if (filter.page == 0 && static_cast<int>(out.rows.size()) < filter.pageSize) {
    // A first page that is not full already holds every match: 7 rows on a page of 20 mean a total
    // of 7, with no second query.
    out.total = static_cast<std::int64_t>(out.rows.size());
  } else {
    // The joins can be dropped because the conditions refer only to columns of p and to their own
    // subqueries. An empty later page comes here too and still reports the true total.
    out.total = db_.queryInt("SELECT COUNT(*) FROM products p" + where, values).value_or(0);
  }

  // COUNT(*) OVER () is computed before LIMIT applies, so sku_count covers all SKUs of the product
  // even when fewer are listed. The statement is prepared once and reused for each product on the
  // page.
  auto skus = db_.prepare(
      "SELECT id, sku, sale_price, cost_price, overhead_cost, tax_percent, discount_percent, discount_type, "
      "overhead_type, COUNT(*) OVER () FROM product_skus WHERE product_id = ?1 ORDER BY id LIMIT ?2");
  for (ProductRow& row : out.rows) {
    const auto options = optionsOfProduct(db_, row.id);
    skus.bindValues(row.id, static_cast<std::int64_t>(kListedSkus));
    while (skus.step()) {
      SkuBadge b;
      b.id = skus.getInt(0);
      b.sku = skus.getOptText(1);
      b.sale_price = skus.getOptDouble(2).value_or(0);
      if (auto it = options.find(b.id); it != options.end()) b.variant_label = it->second.label();
      // Stock belongs to a branch; without one chosen the field is left unset, which is not the
      // same as a stock of 0.
      if (filter.branchId) b.stock = stockAt(db_, b.id, *filter.branchId);
      // True for the lowest SKU id alone, as badges are appended afterwards. The row's figures
      // come from this SKU; a product without SKUs keeps the defaults of ProductRow.
      if (row.skus.empty()) {
        Sku first;
        first.sale_price = skus.getOptDouble(2);
        first.cost_price = skus.getOptDouble(3);
        first.overhead_cost = skus.getOptDouble(4);
        first.tax_percent = skus.getOptDouble(5);
        first.discount_percent = skus.getOptDouble(6);
        first.discount_type = skus.getOptText(7);
        first.overhead_type = skus.getOptText(8);
        row.net = calcNet(first);
        row.profit = inventoryProfitFigure(&first);
        row.sku_count = skus.getInt(9);
      }
      row.skus.push_back(std::move(b));
    }
    // Required before the next product's id can be bound.
    skus.reset();
  }
  snapshot.commit();
  return out;
}

std::vector<SkuHit> CatalogService::searchSkus(const SkuSearch& request) {
  if (request.limit < 1 || request.limit > kMaxSkuSearch) {
    throw InvalidInput("limit must be between 1 and " + std::to_string(kMaxSkuSearch) + ".");
  }
  const std::string text = text::trim(request.text);
  std::vector<SkuHit> out;
  // Blank text returns nothing at once; as a pattern it would match the whole catalogue.
  if (text.empty()) return out;

  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  constexpr const char* kColumns =
      "SELECT s.id, s.sku, p.id, p.name, COALESCE(s.sale_price, 0), COALESCE(s.cost_price, 0) ";
  // Reads by position, so it must follow the order of kColumns, which both queries share.
  const auto take = [&](db::Statement& st) {
    SkuHit h;
    h.id = st.getInt(0);
    h.sku = st.getOptText(1);
    h.product_id = st.getInt(2);
    h.product_name = st.getOptText(3);
    h.sale_price = st.getDouble(4);
    h.cost_price = st.getDouble(5);
    out.push_back(std::move(h));
  };
  // A scanned or typed whole code first, from the unique index; then codes
  // and product names holding the text, newest product first, stopping at
  // the limit (products walked newest first, each one's SKUs from its index:
  // no sort of every match).
  std::optional<Id> exact;
  {
    auto st = db_.prepare(std::string(kColumns) +
                          "FROM product_skus s JOIN products p ON p.id = s.product_id "
                          "WHERE s.sku = ?1 AND p.deleted_at IS NULL");
    st.bindValues(text);
    if (st.step()) {
      take(st);
      // Remembered so that the second query can leave this SKU out; its code also contains the
      // text and it would be listed twice.
      exact = out.back().id;
    }
  }
  // With a limit of 1 and an exact hit there is no room left and the wider search is skipped. The
  // test also keeps the remaining count, computed below in unsigned arithmetic, above zero.
  if (static_cast<int>(out.size()) < request.limit) {
    auto st = db_.prepare(std::string(kColumns) +
                          "FROM products p CROSS JOIN product_skus s ON s.product_id = p.id "
                          "WHERE p.deleted_at IS NULL AND (s.sku LIKE ?1 ESCAPE '\\' OR p.name LIKE ?1 ESCAPE '\\') "
                          "AND s.id IS NOT ?2 "
                          "ORDER BY p.id DESC, s.id ASC LIMIT ?3");
    // Without an exact hit the excluded id is NULL, and "s.id IS NOT NULL" then holds for any
    // stored SKU.
    st.bindValues(text::containsPattern(text), exact ? db::Value(*exact) : db::Value(nullptr),
                  static_cast<std::int64_t>(request.limit - out.size()));
    while (st.step()) take(st);
  }
  // Labels and stock take further queries per hit, so they are fetched after the list has been cut
  // to the limit.
  for (SkuHit& hit : out) {
    hit.variant_label = optionsOfSku(db_, hit.id).label();
    if (request.branchId) hit.stock = stockAt(db_, hit.id, *request.branchId);
  }
  snapshot.commit();
  return out;
}

std::string CatalogService::picture(Id skuId) {
  // COALESCE separates two cases: a SKU without a picture returns an empty string, while an
  // unknown SKU yields no row and throws.
  auto st = db_.prepare("SELECT COALESCE(image, '') FROM product_skus WHERE id = ?1");
  st.bindValues(skuId);
  if (!st.step()) throw InvalidInput("SKU " + std::to_string(skuId) + " not found.");
  return st.getText(0);
}

// Saves in a fixed order: check the rows alone, check them against stored data, write the product,
// delete dropped SKUs, release changed codes, then write the kept and new SKUs. Deleting and
// releasing come before writing so that freed codes can be taken again in the same save.
// Committing last means a refusal at any step leaves before the commit.
SaveResult CatalogService::saveProduct(CatalogView view, const ProductForm& form, const std::vector<SkuInput>& given,
                                       std::optional<Id> editId) {
  const CatalogViewRules& rules = rulesOf(view);
  if (rules.requiresName && text::isBlankText(form.name.value_or(""))) {
    throw InvalidInput("Product Name is required!");
  }
  if (given.size() > static_cast<std::size_t>(kMaxSkusPerProduct)) {
    throw InvalidInput("A product has at most " + std::to_string(kMaxSkusPerProduct) + " SKUs.");
  }
  const std::string type = productType(view, form);
  std::optional<std::string> productCode;
  // A blank code is treated as not given: a new product then stores NULL and an edited one keeps
  // its code.
  if (form.product_code && !text::isBlankText(*form.product_code)) productCode = text::trim(*form.product_code);

  // Every row checked before anything is written: codes trimmed (a code
  // that differs only by a blank would look like a duplicate), money to the
  // cent and never negative, percentages 0..100, pictures of a known type and
  // size.
  std::vector<SkuInput> rows = given;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SkuInput& row = rows[i];
    // Trimmed in place, so the duplicate checks, the comparison with stored codes and the write
    // all see the same text.
    if (row.sku) row.sku = text::trim(*row.sku);
    // Names the row in messages; rows without a code are counted from 1, as a user would.
    const std::string name = row.sku && !row.sku->empty() ? *row.sku : "row " + std::to_string(i + 1);
    money(row.cost_price, name, "cost price");
    money(row.sale_price, name, "sale price");
    money(row.wholesale_price, name, "wholesale price");
    money(row.online_price, name, "online price");
    money(row.overhead_cost, name, "overhead");
    percent(row.tax_percent, name, "tax %");
    // Only the lower bound can be checked yet. Whether 100 is the upper bound depends on the
    // discount type, which may have to come from the stored SKU and is settled further down.
    if (row.discount_percent.value && (!std::isfinite(*row.discount_percent.value) || *row.discount_percent.value < 0)) {
      throw InvalidInput("SKU " + name + ": the discount cannot be negative.");
    }
    if (row.image && !row.image->empty()) {
      try {
        // The row takes over what checkedPicture returns. A refusal is thrown again with the SKU
        // in front, since its own message cannot tell which row is meant.
        row.image = checkedPicture(*row.image);
      } catch (const InvalidInput& e) {
        throw InvalidInput("SKU " + name + ": " + e.what());
      }
    }
  }

  // Opened after the checks that need no data, so malformed rows never start a transaction. The
  // checks against stored rows share it with the writes that depend on them.
  db::Transaction tx(db_);
  Id productId = 0;
  if (editId) {
    productId = *editId;
    // A soft-deleted product cannot be edited and is reported as missing.
    if (!db_.queryInt("SELECT 1 FROM products WHERE id = ?1 AND deleted_at IS NULL", {productId})) {
      throw InvalidInput("Product " + std::to_string(productId) + " not found.");
    }
  }
  if (productCode) {
    // Deleted products are searched too, as they still hold their code. For a new product ?2 is
    // NULL, so no product is left out.
    auto st = db_.prepare("SELECT name, deleted_at IS NOT NULL FROM products WHERE code = ?1 AND id IS NOT ?2");
    st.bindValues(*productCode, editId ? db::Value(*editId) : db::Value(nullptr));
    if (st.step()) {
      throw InvalidInput("Product code " + *productCode + " already belongs to " +
                         (st.getInt(1) ? "deleted product " : "product ") + st.getOptText(0).value_or("") + ".");
    }
  }

  // The stored SKUs of the product, and which of them each row keeps.
  std::map<Id, StoredSku> stored;
  // For a new product the map stays empty, and the deletion loop further down has nothing to do.
  if (editId) {
    auto st = db_.prepare("SELECT id, sku, discount_type FROM product_skus WHERE product_id = ?1");
    st.bindValues(productId);
    while (st.step()) stored.emplace(st.getInt(0), StoredSku{st.getOptText(1), st.getOptText(2)});
  }
  // Runs parallel to `rows` and marks those that update a stored SKU; the others are inserted.
  // `claimed` holds the same SKUs by id, to find the ones left out.
  std::vector<bool> keeps(rows.size(), false);
  std::set<Id> claimed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].id) continue;
    if (!editId) {
      rows[i].id.reset();  // a new product has no SKUs to keep
      continue;
    }
    const Id id = *rows[i].id;
    // Keeps a row from changing a SKU that belongs to another product.
    if (!stored.count(id)) throw InvalidInput("SKU " + std::to_string(id) + " is not a SKU of this product.");
    // Two rows with one id would overwrite each other, and which of them won would depend on their
    // order.
    if (!claimed.insert(id).second) throw InvalidInput("SKU " + std::to_string(id) + " is given twice.");
    keeps[i] = true;
  }

  // The code each row ends with, and the discount type its discount is read by.
  std::vector<std::optional<std::string>> codes(rows.size());
  std::set<std::string> taken;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StoredSku* before = keeps[i] ? &stored.at(*rows[i].id) : nullptr;
    // A code sent with the row wins; otherwise a kept SKU retains its stored code, and a new one
    // has none.
    codes[i] = rows[i].sku ? rows[i].sku : before ? before->code : std::nullopt;
    const std::string name = skuName(codes[i], rows[i].id.value_or(0));
    // The row's type comes first, then the stored one, then "percent". So a discount of 150 passes
    // for a fixed type but is refused when the stored type is "percent" and the row sends none.
    const std::string discountType =
        rows[i].discount_type ? *rows[i].discount_type
                              : before && before->discountType ? *before->discountType : std::string("percent");
    if (discountType == "percent") percent(rows[i].discount_percent, name, "discount %");
    // Rows without a code cannot collide and skip both duplicate checks.
    if (!codes[i]) continue;
    // Compares the final codes, including ones kept unchanged, so a new row cannot take the code
    // of a SKU that stays as it is.
    if (!taken.insert(*codes[i]).second) throw InvalidInput("SKU " + *codes[i] + " is given twice in this product.");
    // A code held by another product (live or deleted) is refused by name:
    // composed codes can meet (a code longer than its segment, a reused
    // product code) and the unique key alone would not say where.
    const std::string holder = holderOf(db_, *codes[i], editId);
    if (!holder.empty()) throw InvalidInput(holder);
  }

  // Options: each must exist, and a SKU has at most one value per attribute type.
  std::unordered_map<Id, std::pair<std::optional<Id>, std::string>> optionInfo;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].option_ids) continue;
    std::map<Id, Id> perAttribute;
    for (Id option : *rows[i].option_ids) {
      // Option details are kept across rows, so a value shared by many SKUs is looked up once.
      auto it = optionInfo.find(option);
      if (it == optionInfo.end()) {
        auto st = db_.prepare(
            "SELECT o.attribute_id, COALESCE(a.name, '') FROM attribute_options o "
            "LEFT JOIN product_attributes a ON a.id = o.attribute_id WHERE o.id = ?1");
        st.bindValues(option);
        if (!st.step()) throw InvalidInput("Attribute value " + std::to_string(option) + " not found.");
        it = optionInfo.emplace(option, std::make_pair(st.getOptInt(0), st.getText(1))).first;
      }
      const auto& [attribute, attributeName] = it->second;
      // An option without an attribute type is under no one-per-type rule.
      if (!attribute) continue;
      auto [slot, fresh] = perAttribute.emplace(*attribute, option);
      // emplace leaves an existing slot alone. The same option listed twice is accepted, while
      // options 3 and 7 of one attribute are refused.
      if (!fresh && slot->second != option) {
        throw InvalidInput("SKU " + skuName(codes[i], rows[i].id.value_or(0)) + " has two values of " +
                           attributeName + ".");
      }
    }
  }

  if (!editId) {
    productId = db_.execute(
                       "INSERT INTO products (name, code, category_id, brand_id, unit_id, type) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       {textOrNull(form.name), textOrNull(productCode), idOrNull(form.category_id),
                        idOrNull(form.brand_id), idOrNull(form.unit_id), type})
                    .lastInsertId;
  } else if (productCode && !rules.keepsProductCode) {
    db_.execute(
        "UPDATE products SET name = ?1, category_id = ?2, brand_id = ?3, unit_id = ?4, type = ?5, code = ?6 "
        "WHERE id = ?7",
        {textOrNull(form.name), idOrNull(form.category_id), idOrNull(form.brand_id), idOrNull(form.unit_id), type,
         *productCode, productId});
  } else {
    // No code given (or the inventory master, which has no code field): the
    // stored code stays.
    db_.execute(
        "UPDATE products SET name = ?1, category_id = ?2, brand_id = ?3, unit_id = ?4, type = ?5 WHERE id = ?6",
        {textOrNull(form.name), idOrNull(form.category_id), idOrNull(form.brand_id), idOrNull(form.unit_id), type,
         productId});
  }

  SaveResult result;
  result.id = productId;
  // SKUs the save leaves out go, unless something recorded names them.
  for (const auto& [id, before] : stored) {
    // Kept SKUs are skipped. The rest are deleted now, before any insert, so a new row may take
    // over a dropped SKU's code.
    if (claimed.count(id)) continue;
    // Refuses the whole save, instead of silently keeping a SKU the user removed.
    if (hasHistory(db_, id)) throw InvalidInput("SKU " + skuName(before.code, id) + " has history");
    db_.execute("DELETE FROM product_skus WHERE id = ?1", {id});
    result.removed.push_back(id);
  }
  // Kept SKUs whose code changes let go of it first, so two SKUs of the
  // product may swap codes without tripping the unique key half-way.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // keeps[i] is tested first because a new row has no id to read. Without this pass, swapping
    // codes A and B would fail at the first update, while the other SKU still held the wanted
    // code.
    if (keeps[i] && rows[i].sku && stored.at(*rows[i].id).code != rows[i].sku) {
      db_.execute("UPDATE product_skus SET sku = NULL WHERE id = ?1", {*rows[i].id});
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Id skuId = 0;
    if (keeps[i]) {
      skuId = *rows[i].id;
      updateSku(db_, view, skuId, rows[i]);
      // An absent list leaves the stored options alone, whereas an empty list clears them: the old
      // links go here and none are written back.
      if (rows[i].option_ids) db_.execute("DELETE FROM sku_variant_map WHERE sku_id = ?1", {skuId});
    } else {
      skuId = insertSku(db_, view, productId, rows[i]);
    }
    if (rows[i].option_ids) writeVariantLinks(db_, skuId, *rows[i].option_ids);
    // Results follow the order of the given rows, so a caller can match new ids to its rows by
    // position.
    result.skus.push_back({skuId, codes[i]});
  }
  tx.commit();
  return result;
}

void CatalogService::deleteEntity(CatalogView view, const std::string& table, Id id) {
  (void)view;
  // Comes before any SQL is built, because the table name is joined into the DELETE text below.
  if (table != "products") checkLookupTable(table);
  db::Transaction tx(db_);
  if (table == "products") {
    // Soft: the product leaves every list, while stock rows, serials and
    // invoice lines keep naming its SKUs.
    const auto changed =
        db_.execute("UPDATE products SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?1 AND deleted_at IS NULL", {id})
            .rowsAffected;
    // Deleting a product that is already deleted changes no row and is accepted; only an id that
    // never had a row is refused.
    if (changed == 0 && !db_.queryInt("SELECT 1 FROM products WHERE id = ?1", {id})) {
      throw InvalidInput("Product " + std::to_string(id) + " not found.");
    }
  } else {
    // Lookup rows are removed for good, and an id without a row passes without an error.
    db_.execute("DELETE FROM " + table + " WHERE id = ?1", {id});
  }
  // An attribute type's segment would otherwise name an attribute that no
  // longer exists and add a blank part to every composed code.
  if (table == "product_attributes") {
    // Runs in the same transaction as the deletion, so the attribute and its segment go together.
    db_.execute("DELETE FROM sku_config WHERE segment_key = ?1", {attributeSegmentKey(id)});
  }
  tx.commit();
}

namespace {

// The level of a stored category (1 for a root), its chain cut where it loops.
int storedLevel(db::Database& db, Id id) {
  // Climbs from the category to its root, one query per step: a category whose parent is a root
  // gets level 2.
  int level = 1;
  std::set<Id> seen{id};
  std::optional<Id> current = id;
  for (;;) {
    auto st = db.prepare("SELECT parent_id FROM categories WHERE id = ?1");
    st.bindValues(*current);
    if (!st.step() || st.isNull(0)) break;
    const Id parent = st.getInt(0);
    // The start is in the set as well, so a category that is its own parent counts as level 1.
    if (!seen.insert(parent).second) break;
    // A parent id without a row ends the chain and adds no level.
    if (!db.queryInt("SELECT 1 FROM categories WHERE id = ?1", {parent})) break;
    current = parent;
    ++level;
  }
  return level;
}

// Levels below a category (0 for a leaf).
int storedDepthBelow(db::Database& db, Id id) {
  // Counts the seed as depth 0, so a child and a grandchild give 2. UNION alone would not end a
  // loop here, because the depth makes each pair new; the bound of 64 does.
  return static_cast<int>(db.queryInt("WITH RECURSIVE sub(id, depth) AS (SELECT ?1, 0 UNION "
                                      "SELECT k.id, sub.depth + 1 FROM categories k JOIN sub ON k.parent_id = sub.id "
                                      "WHERE sub.depth < 64) SELECT MAX(depth) FROM sub",
                                      {id})
                              .value_or(0));
}

// The checks a lookup row passes before it is written: a name, a code no
// other row of the table (or of the attribute type, for values) holds, a
// parent within five levels, an attribute type that exists.
void checkLookupRow(db::Database& db, const std::string& table, const Fields& fields, std::optional<Id> id) {
  const char* naming = namingColumn(table);
  const db::Value* name = fieldOf(fields, naming);
  // An update may leave the name out and keep the stored one, but a name that is given may not be
  // NULL or blank.
  if ((!id && !name) || (name && (std::holds_alternative<std::nullptr_t>(*name) ||
                                  text::isBlankText(std::get_if<std::string>(name) ? *std::get_if<std::string>(name)
                                                                                    : std::string())))) {
    throw InvalidInput(table == "attribute_options" ? "Value is required." : "Name is required.");
  }

  std::optional<Id> attribute;
  if (table == "attribute_options") {
    const db::Value* given = fieldOf(fields, "attribute_id");
    if (given && std::holds_alternative<std::int64_t>(*given)) {
      attribute = std::get<std::int64_t>(*given);
    } else if (given || !id) {
      throw InvalidInput("Choose an attribute type.");
    } else {
      // The stored type is needed because the code check below looks only within one attribute
      // type.
      attribute = db.queryInt("SELECT attribute_id FROM attribute_options WHERE id = ?1", {*id});
    }
    if (attribute && !db.queryInt("SELECT 1 FROM product_attributes WHERE id = ?1", {*attribute})) {
      throw InvalidInput("Attribute type " + std::to_string(*attribute) + " not found.");
    }
  }

  // A NULL code is not checked, so any number of rows may go without one.
  if (const db::Value* code = fieldOf(fields, "code"); code && std::holds_alternative<std::string>(*code)) {
    const std::string& text = std::get<std::string>(*code);
    // The table name comes from the fixed list, never from input.
    const bool perAttribute = table == "attribute_options";
    // IS and IS NOT give a definite answer even when one side is NULL, where = and <> would match
    // nothing. On an update the row's own id is left out, so saving an unchanged code is no
    // conflict.
    auto st = db.prepare(perAttribute ? std::string("SELECT value FROM attribute_options WHERE code = ?1 AND id IS NOT ?2 "
                                                    "AND attribute_id IS ?3")
                                      : "SELECT name FROM " + table + " WHERE code = ?1 AND id IS NOT ?2");
    st.bind(1, text);
    st.bind(2, id);
    if (perAttribute) st.bind(3, attribute);
    if (st.step()) throw InvalidInput("Code " + text + " is already used by " + st.getOptText(0).value_or("") + ".");
  }

  if (table == "categories") {
    const db::Value* parent = fieldOf(fields, "parent_id");
    // Without a parent in the fields, or with NULL for a root, there is no chain to check.
    if (parent && std::holds_alternative<std::int64_t>(*parent)) {
      const Id parentId = std::get<std::int64_t>(*parent);
      if (!db.queryInt("SELECT 1 FROM categories WHERE id = ?1", {parentId})) {
        throw InvalidInput("Parent category " + std::to_string(parentId) + " not found.");
      }
      if (id) {
        // Walks down from the category itself, so choosing it as its own parent is caught along
        // with any descendant.
        const bool below = db.queryInt("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION "
                                       "SELECT k.id FROM categories k JOIN sub ON k.parent_id = sub.id) "
                                       "SELECT 1 FROM sub WHERE id = ?2",
                                       {*id, parentId})
                               .has_value();
        if (below) throw InvalidInput("A category cannot be placed under itself.");
      }
      // The whole branch moves with the category, so its depth counts too. Under a parent at level
      // 3, one level of children gives 3 + 1 + 1 = 5 and fits; two levels give 6 and are refused.
      const int depth = id ? storedDepthBelow(db, *id) : 0;
      if (storedLevel(db, parentId) + 1 + depth > kMaxCategoryLevel) throw InvalidInput("Max 5 levels allowed!");
    }
  }
}

}  // namespace

Id CatalogService::addLookup(CatalogView view, const std::string& table, const Fields& given) {
  checkLookupTable(table);
  const Fields fields = normalFields(table, given);
  std::string sql = "INSERT INTO " + table + " (";
  std::string params;
  std::vector<db::Value> values;
  // Column i is bound as parameter i + 1, and the three lists are built in one loop so that they
  // cannot drift apart. Column names were matched against the fixed list by normalFields.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) {
      sql += ", ";
      params += ", ";
    }
    sql += fields[i].first;
    params += param(i + 1);
    values.push_back(fields[i].second);
  }
  sql += ") VALUES (" + params + ")";

  db::Transaction tx(db_);
  // Runs inside the transaction, so the code it finds free is checked and taken in one unit.
  checkLookupRow(db_, table, fields, std::nullopt);
  const Id id = db_.execute(sql, values).lastInsertId;
  // In views with this rule a new attribute type gets its own part in composed SKU codes straight
  // away, committed together with the attribute.
  if (rulesOf(view).attributeKeepsSegment && table == "product_attributes") {
    SegmentInput segment;
    segment.key = attributeSegmentKey(id);
    // The label has to equal the stored name: composeSkuCode finds the attribute by comparing the
    // two without regard to letter case.
    auto st = db_.prepare("SELECT name FROM product_attributes WHERE id = ?1");
    st.bindValues(id);
    if (st.step()) segment.label = st.getOptText(0);
    segment.len = 2;
    // Puts the new part at the end: with four segments present it gets position 5. If a position
    // is already in use, readSegments orders the two by row id.
    segment.pos = countSegments(db_) + 1;
    segment.enabled = true;
    upsertSegment(db_, segment);
  }
  tx.commit();
  return id;
}

void CatalogService::updateEntity(const std::string& table, Id id, const Fields& given) {
  checkLookupTable(table);
  const Fields fields = normalFields(table, given);
  std::string sql = "UPDATE " + table + " SET ";
  std::vector<db::Value> values;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) sql += ", ";
    sql += fields[i].first + " = " + param(i + 1);
    values.push_back(fields[i].second);
  }
  // The id follows the field values, so with three fields it is ?4.
  sql += " WHERE id = " + param(fields.size() + 1);
  values.emplace_back(id);
  db::Transaction tx(db_);
  // Passing the id makes this an update check: columns not given keep their stored values, and the
  // row is not compared with itself.
  checkLookupRow(db_, table, fields, id);
  db_.execute(sql, values);
  tx.commit();
}

void CatalogService::syncSkuSegment(const SegmentInput& segment) {
  if (segment.key.empty()) throw InvalidInput("A segment needs its key.");
  // 0 is allowed and makes composeSkuCode use two characters. The upper bound is the one that
  // function applies to stored lengths.
  if (segment.len < 0 || segment.len > kMaxSegmentLength) {
    throw InvalidInput("A segment length must be between 0 and " + std::to_string(kMaxSegmentLength) + ".");
  }
  upsertSegment(db_, segment);
}

std::string CatalogService::proposeProductCode() {
  auto hold = db_.hold();
  // Soft-deleted products still hold their code under the unique key.
  std::vector<std::optional<std::string>> codes;
  // Reads every code because the largest number may sit inside any text, such as "AB12", which an
  // SQL maximum would not find. The result is a proposal and reserves nothing; saveProduct checks
  // the code again.
  auto st = db_.prepare("SELECT code FROM products");
  while (st.step()) codes.push_back(st.getOptText(0));
  return nextProductCode(codes, readSegments(db_));
}

std::string CatalogService::proposeLookupCode(const std::string& table, std::optional<Id> attributeId) {
  checkLookupTable(table);
  // Units carry a short_code and have no column named code for the query below to read.
  if (table == "units") throw InvalidInput("Units have no code.");
  std::vector<std::optional<std::string>> codes;
  if (table == "attribute_options") {
    // Values are numbered within their attribute type, matching checkLookupRow, which lets two
    // types use the same code.
    if (!attributeId) throw InvalidInput("Choose an attribute type first.");
    auto st = db_.prepare("SELECT code FROM attribute_options WHERE attribute_id = ?1");
    st.bindValues(*attributeId);
    while (st.step()) codes.push_back(st.getOptText(0));
  } else {
    // The name can be joined into the SQL because checkLookupTable has limited it to the fixed
    // list.
    auto st = db_.prepare("SELECT code FROM " + table);
    while (st.step()) codes.push_back(st.getOptText(0));
  }
  return nextLookupCode(codes);
}

}  // namespace tradevane::inventory
