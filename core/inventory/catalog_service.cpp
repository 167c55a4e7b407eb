#include "core/inventory/catalog_service.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "common/text.h"
#include "core/inventory/catalog_rules.h"

namespace tradevane::inventory {
namespace {

// The lookup tables and the columns a caller may set. Table and column names
// never come into SQL from outside this list.
const std::map<std::string, std::vector<std::string>>& lookupColumns() {
  static const std::map<std::string, std::vector<std::string>> columns = {
      {"categories", {"name", "code", "parent_id", "is_serial_enabled", "is_expiry_enabled"}},
      {"brands", {"name", "code"}},
      {"units", {"name", "short_code"}},
      {"product_attributes", {"name", "code"}},
      {"attribute_options", {"attribute_id", "value", "code"}},
  };
  return columns;
}

void checkFields(const std::string& table, const Fields& fields) {
  if (fields.empty()) throw InvalidInput("No fields given for " + table + ".");
  const auto& allowed = lookupColumns().at(table);
  std::set<std::string> seen;
  for (const auto& [column, value] : fields) {
    (void)value;
    bool known = false;
    for (const auto& name : allowed) known = known || name == column;
    if (!known) throw InvalidInput("Unknown column " + column + " of " + table + ".");
    if (!seen.insert(column).second) throw InvalidInput("Column " + column + " given twice.");
  }
}

void checkLookupTable(const std::string& table) {
  if (!isLookupTable(table)) throw InvalidInput("Unknown table " + table + ".");
}

// Reads a column that should hold an integer but may hold anything the
// screens once stored there (text, a real): 0 when it is not a number.
std::int64_t intOrZero(const db::Statement& st, int column) {
  // Whole part of a finite number that fits; anything else counts as 0.
  const auto whole = [](double v) -> std::int64_t {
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
    s.enabled = intOrZero(st, 5) == 1;
    out.push_back(std::move(s));
  }
  return out;
}

void readLookups(db::Database& db, CatalogView view, CatalogLookups& out) {
  {
    auto st = db.prepare("SELECT id, name, code, parent_id, is_serial_enabled, is_expiry_enabled FROM categories" +
                         orderBy(view, "name"));
    while (st.step()) {
      out.categories.push_back({st.getInt(0), st.getOptText(1).value_or(""), st.getOptText(2), st.getOptInt(3),
                                st.getOptInt(4), st.getOptInt(5)});
    }
  }
  {
    auto st = db.prepare("SELECT id, name, code FROM brands" + orderBy(view, "name"));
    while (st.step()) out.brands.push_back({st.getInt(0), st.getOptText(1), st.getOptText(2)});
  }
  {
    auto st = db.prepare("SELECT id, name, short_code FROM units" + orderBy(view, "name"));
    while (st.step()) out.units.push_back({st.getInt(0), st.getOptText(1), st.getOptText(2)});
  }
  {
    auto st = db.prepare("SELECT id, name, code FROM product_attributes" + orderBy(view, "name"));
    while (st.step()) out.attributes.push_back({st.getInt(0), st.getOptText(1), st.getOptText(2)});
  }
  {
    auto st = db.prepare("SELECT id, attribute_id, value, code FROM attribute_options" + orderBy(view, "value"));
    while (st.step()) {
      out.attributeOptions.push_back({st.getInt(0), st.getOptInt(1), st.getOptText(2), st.getOptText(3)});
    }
  }
  out.segments = readSegments(db);
}

db::Value textOrNull(const std::optional<std::string>& v) { return v ? db::Value(*v) : db::Value(nullptr); }
db::Value idOrNull(const std::optional<Id>& v) { return v ? db::Value(*v) : db::Value(nullptr); }

std::string productType(CatalogView view, const ProductForm& form) {
  const bool given = form.type && !form.type->empty();
  if (rulesOf(view).typeFromFlags) {
    if (given) return *form.type;
    if (form.is_digital) return "digital";
    if (form.is_service) return "service";
    return "stockable";
  }
  return given ? text::lowerAscii(*form.type) : "stockable";
}

// "?<n>": the n-th bound parameter of a statement built from a column list.
std::string param(std::size_t n) {
  std::string text = "?";
  text += std::to_string(n);
  return text;
}

// The SKU columns each view writes, and their values for one row.
struct SkuColumns {
  std::vector<std::string> names;
  std::vector<db::Value> values;
};

SkuColumns skuColumns(CatalogView view, const SkuInput& row) {
  SkuColumns c;
  for (const SkuColumn& column : rulesOf(view).skuColumns) {
    c.names.emplace_back(column.name);
    c.values.push_back(column.value(row));
  }
  return c;
}

Id insertSku(db::Database& db, CatalogView view, Id productId, const SkuInput& row) {
  SkuColumns c = skuColumns(view, row);
  std::string sql = "INSERT INTO product_skus (product_id";
  std::string params = "?1";
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    sql += ", " + c.names[i];
    params += ", " + param(i + 2);
  }
  sql += ") VALUES (" + params + ")";
  std::vector<db::Value> values{productId};
  values.insert(values.end(), c.values.begin(), c.values.end());
  return db.execute(sql, values).lastInsertId;
}

void updateSku(db::Database& db, CatalogView view, Id skuId, const SkuInput& row) {
  SkuColumns c = skuColumns(view, row);
  std::string sql = "UPDATE product_skus SET ";
  for (std::size_t i = 0; i < c.names.size(); ++i) {
    if (i) sql += ", ";
    sql += c.names[i] + " = " + param(i + 1);
  }
  sql += " WHERE id = " + param(c.names.size() + 1);
  std::vector<db::Value> values = c.values;
  values.emplace_back(skuId);
  db.execute(sql, values);
}

void writeVariantLinks(db::Database& db, Id skuId, const std::vector<Id>& optionIds) {
  auto st = db.prepare("INSERT OR IGNORE INTO sku_variant_map (sku_id, option_id) VALUES (?1, ?2)");
  for (Id option : optionIds) {
    st.bindValues(skuId, option);
    st.run();
    st.reset();
  }
}

// "attr_<id>": the segment key of an attribute type.
std::string attributeSegmentKey(Id attributeId) {
  std::string key = "attr_";
  key += std::to_string(attributeId);
  return key;
}

std::int64_t countSegments(db::Database& db) { return db.queryInt("SELECT COUNT(*) FROM sku_config").value_or(0); }

void upsertSegment(db::Database& db, const SegmentInput& s) {
  db.execute(
      "INSERT INTO sku_config (segment_key, segment_label, segment_length, sequence_order, is_active) "
      "VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(segment_key) DO UPDATE SET segment_length = excluded.segment_length, "
      "sequence_order = excluded.sequence_order, is_active = excluded.is_active",
      {s.key, textOrNull(s.label), s.len, s.pos, static_cast<std::int64_t>(s.enabled ? 1 : 0)});
}

}  // namespace

bool isLookupTable(const std::string& table) { return lookupColumns().count(table) != 0; }

CatalogLookups CatalogService::loadLookups(CatalogView view) {
  auto hold = db_.hold();
  CatalogLookups out;
  readLookups(db_, view, out);
  return out;
}

Catalog CatalogService::load(CatalogView view) {
  // One read of the whole catalogue, so the lists always agree with each other.
  db::Transaction snapshot(db_, db::Transaction::Mode::Deferred);
  Catalog out;
  readLookups(db_, view, out);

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
      productIndex.emplace(p.id, out.products.size());
      out.products.push_back(std::move(p));
    }
  }

  // Options of every SKU: values joined in attribute order for the label.
  std::unordered_map<Id, std::pair<std::vector<Id>, std::vector<std::string>>> options;
  {
    auto st = db_.prepare(
        "SELECT m.sku_id, m.option_id, o.value FROM sku_variant_map m "
        "JOIN attribute_options o ON o.id = m.option_id "
        "ORDER BY m.sku_id, o.attribute_id, m.option_id");
    while (st.step()) {
      auto& entry = options[st.getInt(0)];
      entry.first.push_back(st.getInt(1));
      if (auto value = st.getOptText(2)) entry.second.push_back(*value);
    }
  }

  // Every SKU is read column by column: codes holding any text, and rows whose
  // fields are NULL, are listed like any other.
  {
    auto st = db_.prepare(
        "SELECT s.id, s.product_id, s.sku, s.image, s.cost_price, s.sale_price, s.tax_percent, s.tax_type, "
        "s.digital_file_url, s.discount_percent, s.discount_type, s.overhead_cost, s.overhead_type, "
        "s.created_at, s.wholesale_price, s.online_price "
        "FROM product_skus s JOIN products p ON p.id = s.product_id "
        "WHERE p.deleted_at IS NULL ORDER BY s.id ASC");
    while (st.step()) {
      Sku s;
      s.id = st.getInt(0);
      s.product_id = st.getOptInt(1);
      s.sku = st.getOptText(2);
      s.image = st.getOptText(3);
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
        s.option_ids = it->second.first;
        if (!it->second.second.empty()) {
          std::string label;
          for (const auto& value : it->second.second) {
            if (!label.empty()) label += " / ";
            label += value;
          }
          s.variant_label = label;
        }
      }
      auto owner = productIndex.find(*s.product_id);
      if (owner != productIndex.end()) out.products[owner->second].variants.push_back(std::move(s));
    }
  }
  snapshot.commit();
  return out;
}

Id CatalogService::saveProduct(CatalogView view, const ProductForm& form, const std::vector<SkuInput>& skus,
                               std::optional<Id> editId) {
  if (rulesOf(view).requiresName && text::isBlankText(form.name.value_or(""))) {
    throw InvalidInput("Product Name is required!");
  }
  const std::string type = productType(view, form);

  db::Transaction tx(db_);
  Id productId = 0;
  if (!editId) {
    productId = db_.execute(
                       "INSERT INTO products (name, code, category_id, brand_id, unit_id, type) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       {textOrNull(form.name), textOrNull(form.product_code), idOrNull(form.category_id),
                        idOrNull(form.brand_id), idOrNull(form.unit_id), type})
                    .lastInsertId;
  } else {
    productId = *editId;
    if (!db_.queryInt("SELECT 1 FROM products WHERE id = ?1", {productId})) {
      throw InvalidInput("Product " + std::to_string(productId) + " not found.");
    }
    if (rulesOf(view).keepsProductCode) {
      // The inventory master has no code field: the stored code stays.
      db_.execute(
          "UPDATE products SET name = ?1, category_id = ?2, brand_id = ?3, unit_id = ?4, type = ?5 "
          "WHERE id = ?6",
          {textOrNull(form.name), idOrNull(form.category_id), idOrNull(form.brand_id), idOrNull(form.unit_id), type,
           productId});
    } else {
      db_.execute(
          "UPDATE products SET name = ?1, category_id = ?2, brand_id = ?3, unit_id = ?4, type = ?5, "
          "code = ?6 WHERE id = ?7",
          {textOrNull(form.name), idOrNull(form.category_id), idOrNull(form.brand_id), idOrNull(form.unit_id), type,
           textOrNull(form.product_code), productId});
    }
  }

  // Match the given rows to the stored SKUs by id: a matched SKU keeps its id
  // (and so its stock, serials and sales history); the rest are new rows.
  std::map<Id, std::optional<std::string>> stored;
  if (editId) {
    auto st = db_.prepare("SELECT id, sku FROM product_skus WHERE product_id = ?1");
    st.bindValues(productId);
    while (st.step()) stored.emplace(st.getInt(0), st.getOptText(1));
  }
  std::vector<bool> keeps(skus.size(), false);
  std::set<Id> claimed;
  for (std::size_t i = 0; i < skus.size(); ++i) {
    if (skus[i].id && stored.count(*skus[i].id) && claimed.insert(*skus[i].id).second) keeps[i] = true;
  }
  for (const auto& [id, code] : stored) {
    (void)code;
    if (!claimed.count(id)) db_.execute("DELETE FROM product_skus WHERE id = ?1", {id});
  }
  // Kept SKUs whose code changes let go of it first, so two SKUs of the
  // product may swap codes without tripping the unique key half-way.
  for (std::size_t i = 0; i < skus.size(); ++i) {
    if (keeps[i] && stored.at(*skus[i].id) != skus[i].sku) {
      db_.execute("UPDATE product_skus SET sku = NULL WHERE id = ?1", {*skus[i].id});
    }
  }
  for (std::size_t i = 0; i < skus.size(); ++i) {
    Id skuId = 0;
    if (keeps[i]) {
      skuId = *skus[i].id;
      updateSku(db_, view, skuId, skus[i]);
      db_.execute("DELETE FROM sku_variant_map WHERE sku_id = ?1", {skuId});
    } else {
      skuId = insertSku(db_, view, productId, skus[i]);
    }
    writeVariantLinks(db_, skuId, skus[i].option_ids);
  }
  tx.commit();
  return productId;
}

void CatalogService::deleteEntity(CatalogView view, const std::string& table, Id id) {
  if (table != "products") checkLookupTable(table);
  db::Transaction tx(db_);
  if (table == "products" && rulesOf(view).softDeletesProducts) {
    db_.execute("UPDATE products SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?1", {id});
  } else {
    db_.execute("DELETE FROM " + table + " WHERE id = ?1", {id});
  }
  // An attribute type's segment would otherwise name an attribute that no
  // longer exists and add a blank part to every composed code.
  if (table == "product_attributes") {
    db_.execute("DELETE FROM sku_config WHERE segment_key = ?1", {attributeSegmentKey(id)});
  }
  tx.commit();
}

Id CatalogService::addLookup(CatalogView view, const std::string& table, const Fields& fields) {
  checkLookupTable(table);
  checkFields(table, fields);
  std::string sql = "INSERT INTO " + table + " (";
  std::string params;
  std::vector<db::Value> values;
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
  const Id id = db_.execute(sql, values).lastInsertId;
  if (rulesOf(view).attributeKeepsSegment && table == "product_attributes") {
    SegmentInput segment;
    segment.key = attributeSegmentKey(id);
    auto st = db_.prepare("SELECT name FROM product_attributes WHERE id = ?1");
    st.bindValues(id);
    if (st.step()) segment.label = st.getOptText(0);
    segment.len = 2;
    segment.pos = countSegments(db_) + 1;
    segment.enabled = true;
    upsertSegment(db_, segment);
  }
  tx.commit();
  return id;
}

void CatalogService::updateEntity(const std::string& table, Id id, const Fields& fields) {
  checkLookupTable(table);
  checkFields(table, fields);
  std::string sql = "UPDATE " + table + " SET ";
  std::vector<db::Value> values;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) sql += ", ";
    sql += fields[i].first + " = " + param(i + 1);
    values.push_back(fields[i].second);
  }
  sql += " WHERE id = " + param(fields.size() + 1);
  values.emplace_back(id);
  db_.execute(sql, values);
}

void CatalogService::syncSkuSegment(const SegmentInput& segment) {
  if (segment.key.empty()) throw InvalidInput("A segment needs its key.");
  if (segment.len < 0 || segment.len > kMaxSegmentLength) {
    throw InvalidInput("A segment length must be between 0 and " + std::to_string(kMaxSegmentLength) + ".");
  }
  upsertSegment(db_, segment);
}

std::string CatalogService::proposeProductCode() {
  auto hold = db_.hold();
  // Soft-deleted products still hold their code under the unique key.
  std::vector<std::optional<std::string>> codes;
  auto st = db_.prepare("SELECT code FROM products");
  while (st.step()) codes.push_back(st.getOptText(0));
  return nextProductCode(codes, readSegments(db_));
}

std::string CatalogService::proposeLookupCode(const std::string& table, std::optional<Id> attributeId) {
  checkLookupTable(table);
  if (table == "units") throw InvalidInput("Units have no code.");
  std::vector<std::optional<std::string>> codes;
  if (table == "attribute_options") {
    if (!attributeId) throw InvalidInput("Choose an attribute type first.");
    auto st = db_.prepare("SELECT code FROM attribute_options WHERE attribute_id = ?1");
    st.bindValues(*attributeId);
    while (st.step()) codes.push_back(st.getOptText(0));
  } else {
    auto st = db_.prepare("SELECT code FROM " + table);
    while (st.step()) codes.push_back(st.getOptText(0));
  }
  return nextLookupCode(codes);
}

}  // namespace tradevane::inventory
