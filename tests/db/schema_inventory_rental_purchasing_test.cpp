// The catalogue, stock ledger, purchasing and rental tables of pos.db as the
// migrations leave them: columns, keys, indexes, seed rows and the
// constraints the business code relies on the database to enforce.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/migrated_pos.h"

namespace tradevane::db {
namespace {

namespace fs = std::filesystem;


// ---------------------------------------------------------------------------
// Expected shape of each table.

struct ColumnSpec {
  // Raw C strings are enough here because specs are built only from literals, which live for the
  // whole run. Column is the owning counterpart for text read from the database.
  const char* name;
  // Compared as exact text with the declared type, so DATE, DATETIME and TEXT count as different
  // even though all three simply hold whatever the insert supplies in these tests.
  const char* type;
  // Holds 0 or 1 as SQLite reports it, and records only a declared NOT NULL. The id rows therefore
  // carry 0, although an INTEGER PRIMARY KEY can never hold NULL.
  int notNull;
  // This is the SQL source of the default, not its value. A text default keeps its quotes, as in
  // 'stockable', 0 and 0.0 are different, and the string NULL (categories.parent_id) means an
  // explicit DEFAULT NULL, which is not the same as nullptr.
  const char* defaultText;  // nullptr: no default
  // In sku_variant_map the two key columns carry 1 and 2, so a swapped key order is caught as well
  // as a missing key column.
  int pk;                   // position in the primary key, 0 when not part of it
};

// One column as the database reports it. ColumnsInOrder turns each ColumnSpec into this type too,
// so that expected and actual values can be compared with a single operator.
struct Column {
  std::string name;
  std::string type;
  int notNull = 0;
  // An empty optional means no DEFAULT clause at all. It compares unequal to the text NULL, which
  // keeps the two ways of having no useful default apart.
  std::optional<std::string> defaultText;
  int pk = 0;
  // Compares member by member, so a difference in any one property makes the columns unequal.
  bool operator==(const Column&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it for failure
// messages. Without it a mismatch would be shown as raw bytes instead of a readable column
// definition.
std::ostream& operator<<(std::ostream& os, const Column& c) {
  return os << c.name << " " << c.type << " notnull=" << c.notNull
            << " default=" << (c.defaultText ? *c.defaultText : "<none>") << " pk=" << c.pk;
}

// One single-column reference. The four strings are filled in the order in which foreignKeysOf
// selects them, so members and query columns must be kept in step.
struct ForeignKey {
  std::string from;
  std::string table;
  std::string to;
  std::string onDelete;
  // The defaulted comparison also supplies ==, which the vector comparison needs, and the ordering
  // that std::sort needs. Members are compared in declaration order: from, then table, to and
  // onDelete.
  auto operator<=>(const ForeignKey&) const = default;
};

// Used when GoogleTest prints a mismatching list, for example parent_id -> categories(id) ON
// DELETE CASCADE.
std::ostream& operator<<(std::ostream& os, const ForeignKey& fk) {
  return os << fk.from << " -> " << fk.table << "(" << fk.to << ") ON DELETE " << fk.onDelete;
}

using IndexColumns = std::vector<std::string>;

// Everything the parameterized tests expect of one table. The member order is also the order of
// the nested braces in tableSpecs, where an empty pair of braces states that the table must have
// none of that kind.
struct TableSpec {
  const char* table;
  std::vector<ColumnSpec> columns;
  // The order of the constraints does not matter, since both sides are sorted before comparing.
  // The order of columns inside one constraint does.
  std::vector<IndexColumns> uniques;              // UNIQUE column constraints
  // Columns are listed in index order. For idx_batch_sku that is sku_id first and
  // remaining_quantity second; the reverse would be a different index and would fail.
  std::map<std::string, IndexColumns> indexes;    // CREATE INDEX by name
  // An empty list is a firm expectation, not an omission. products, for instance, has category_id,
  // brand_id and unit_id but must declare no foreign key on them, and CascadingDeletes relies on
  // that.
  std::vector<ForeignKey> foreignKeys;
};

// GoogleTest prints the parameter of a failing test. This reduces it to the table name, since a
// struct without a printer would be dumped as bytes.
void PrintTo(const TableSpec& spec, std::ostream* os) { *os << spec.table; }

// SQLite reports the default expression as written and not a computed time, so the keyword itself
// can be compared.
constexpr const char* kNow = "CURRENT_TIMESTAMP";

// Gives the same row that the rental tables spell out by hand. AUTOINCREMENT does not appear in
// the column listing, so the shape tests cannot tell the two kinds of id apart;
// IdReuseAfterDeletingTheNewestRow does that by behaviour.
ColumnSpec idAuto() { return {"id", "INTEGER", 0, nullptr, 1}; }

// The list is built on the first call and shared by reference afterwards. Being a function-local
// static, it is complete whenever it is asked for, including while the parameterized tests are
// being registered, with no dependence on the initialization order of globals.
const std::vector<TableSpec>& tableSpecs() {
  // Each column row reads name, type, not-null flag, default text, key position. So {"is_active",
  // "INTEGER", 0, "1", 0} is a nullable integer defaulting to 1 outside the key. Rows must follow
  // the physical column order: a column added by a later migration belongs where it really sits,
  // as wholesale_price and online_price do after created_at.
  static const std::vector<TableSpec> specs = {
      // Catalogue.
      {"sku_config",
       {idAuto(),
        {"segment_key", "TEXT", 0, nullptr, 0},
        {"segment_label", "TEXT", 0, nullptr, 0},
        {"segment_length", "INTEGER", 0, nullptr, 0},
        {"sequence_order", "INTEGER", 0, nullptr, 0},
        {"is_active", "INTEGER", 0, "1", 0}},
       {{"segment_key"}},
       {},
       {}},
      {"categories",
       {idAuto(),
        {"name", "TEXT", 1, nullptr, 0},
        {"code", "TEXT", 0, nullptr, 0},
        {"parent_id", "INTEGER", 0, "NULL", 0},
        {"is_serial_enabled", "INTEGER", 0, "0", 0},
        {"is_expiry_enabled", "INTEGER", 0, "0", 0}},
       {{"code"}},
       {},
       {{"parent_id", "categories", "id", "CASCADE"}}},
      {"brands",
       {idAuto(), {"name", "TEXT", 0, nullptr, 0}, {"code", "TEXT", 0, nullptr, 0}},
       {{"code"}},
       {},
       {}},
      {"units",
       {idAuto(), {"name", "TEXT", 0, nullptr, 0}, {"short_code", "TEXT", 0, nullptr, 0}},
       {},
       {},
       {}},
      {"product_attributes",
       {idAuto(), {"name", "TEXT", 0, nullptr, 0}, {"code", "TEXT", 0, nullptr, 0}},
       {{"code"}},
       {},
       {}},
      {"attribute_options",
       {idAuto(),
        {"attribute_id", "INTEGER", 0, nullptr, 0},
        {"value", "TEXT", 0, nullptr, 0},
        {"code", "TEXT", 0, nullptr, 0}},
       {},
       {},
       {{"attribute_id", "product_attributes", "id", "CASCADE"}}},
      {"products",
       {idAuto(),
        {"name", "TEXT", 0, nullptr, 0},
        {"code", "TEXT", 0, nullptr, 0},
        {"category_id", "INTEGER", 0, nullptr, 0},
        {"brand_id", "INTEGER", 0, nullptr, 0},
        {"unit_id", "INTEGER", 0, nullptr, 0},
        {"type", "TEXT", 0, "'stockable'", 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"deleted_at", "DATETIME", 0, nullptr, 0}},
       {{"code"}},
       {},
       {}},
      {"product_skus",
       {idAuto(),
        {"product_id", "INTEGER", 0, nullptr, 0},
        {"sku", "TEXT", 0, nullptr, 0},
        {"image", "TEXT", 0, nullptr, 0},
        {"cost_price", "REAL", 0, "0", 0},
        {"sale_price", "REAL", 0, "0", 0},
        {"tax_percent", "REAL", 0, "0", 0},
        {"tax_type", "TEXT", 0, "'percent'", 0},
        {"digital_file_url", "TEXT", 0, nullptr, 0},
        {"discount_percent", "REAL", 0, "0", 0},
        {"discount_type", "TEXT", 0, "'percent'", 0},
        {"overhead_cost", "REAL", 0, "0", 0},
        {"overhead_type", "TEXT", 0, "'fixed'", 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"wholesale_price", "REAL", 0, "0", 0},
        {"online_price", "REAL", 0, "0", 0}},
       {{"sku"}},
       {},
       {{"product_id", "products", "id", "CASCADE"}}},
      {"sku_variant_map",
       {{"sku_id", "INTEGER", 0, nullptr, 1}, {"option_id", "INTEGER", 0, nullptr, 2}},
       {},
       {},
       {{"sku_id", "product_skus", "id", "CASCADE"},
        {"option_id", "attribute_options", "id", "CASCADE"}}},
      {"barcode_templates",
       {idAuto(),
        {"template_name", "TEXT", 0, nullptr, 0},
        {"config_json", "TEXT", 0, nullptr, 0},
        {"is_default", "INTEGER", 0, "0", 0}},
       {{"template_name"}},
       {},
       {}},

      // Stock ledger and batches.
      {"stock_transactions",
       {idAuto(),
        {"sku_id", "INTEGER", 1, nullptr, 0},
        {"user_id", "INTEGER", 0, nullptr, 0},
        {"branch_id", "INTEGER", 1, nullptr, 0},
        {"supplier_id", "INTEGER", 0, nullptr, 0},
        {"type", "TEXT", 1, nullptr, 0},
        {"quantity", "REAL", 1, nullptr, 0},
        {"cost_price", "REAL", 0, "0", 0},
        {"reference", "TEXT", 0, nullptr, 0},
        {"is_synced", "INTEGER", 0, "0", 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"batch_id", "INTEGER", 0, nullptr, 0},
        {"source_type", "TEXT", 0, nullptr, 0},
        {"source_id", "INTEGER", 0, nullptr, 0},
        {"related_branch_id", "INTEGER", 0, nullptr, 0}},
       {},
       {{"idx_transactions_batch", {"batch_id"}},
        {"idx_stock_source_type", {"source_type"}},
        {"idx_stock_source_id", {"source_id"}},
        {"idx_stock_related_branch", {"related_branch_id"}}},
       {}},
      {"serial_registry",
       {idAuto(),
        {"sku_id", "INTEGER", 1, nullptr, 0},
        {"branch_id", "INTEGER", 1, nullptr, 0},
        {"transaction_id", "INTEGER", 0, nullptr, 0},
        {"serial_number", "TEXT", 1, nullptr, 0},
        {"status", "TEXT", 0, "'available'", 0},
        {"reference", "TEXT", 0, nullptr, 0},
        {"expiry_date", "DATE", 0, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"batch_id", "INTEGER", 0, nullptr, 0}},
       {{"serial_number"}},
       {},
       {}},
      {"stock_expiry_log",
       {idAuto(),
        {"sku_id", "INTEGER", 1, nullptr, 0},
        {"branch_id", "INTEGER", 1, nullptr, 0},
        {"transaction_id", "INTEGER", 0, nullptr, 0},
        {"batch_reference", "TEXT", 0, nullptr, 0},
        {"expiry_date", "DATE", 1, nullptr, 0},
        {"initial_quantity", "REAL", 0, nullptr, 0},
        {"remaining_quantity", "REAL", 0, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {},
       {}},
      {"stock_batches",
       {idAuto(),
        {"sku_id", "INTEGER", 1, nullptr, 0},
        {"branch_id", "INTEGER", 1, nullptr, 0},
        {"batch_code", "TEXT", 0, nullptr, 0},
        {"cost_price", "REAL", 1, nullptr, 0},
        {"initial_quantity", "REAL", 1, nullptr, 0},
        {"remaining_quantity", "REAL", 1, nullptr, 0},
        {"expiry_date", "DATE", 0, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {{"idx_batch_sku", {"sku_id", "remaining_quantity"}}},
       {}},
      {"uom_conversions",
       {idAuto(),
        {"product_id", "INTEGER", 1, nullptr, 0},
        {"from_unit_id", "INTEGER", 1, nullptr, 0},
        {"to_unit_id", "INTEGER", 1, nullptr, 0},
        {"factor", "REAL", 1, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {{"idx_uom_product", {"product_id"}}},
       {}},
      {"stock_adjustments",
       {idAuto(),
        {"batch_id", "INTEGER", 1, nullptr, 0},
        {"quantity_change", "REAL", 1, nullptr, 0},
        {"reason", "TEXT", 1, nullptr, 0},
        {"user_id", "INTEGER", 0, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {{"idx_adjustments_batch", {"batch_id"}}},
       {{"batch_id", "stock_batches", "id", "NO ACTION"}}},

      // Purchasing.
      {"suppliers",
       {idAuto(),
        {"name", "TEXT", 1, nullptr, 0},
        {"contact_person", "TEXT", 0, nullptr, 0},
        {"phone", "TEXT", 0, nullptr, 0},
        {"email", "TEXT", 0, nullptr, 0},
        {"address", "TEXT", 0, nullptr, 0},
        {"opening_balance", "REAL", 0, "0", 0},
        {"current_balance", "REAL", 0, "0", 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {},
       {}},
      {"purchase_orders",
       {idAuto(),
        {"uuid", "TEXT", 0, nullptr, 0},
        {"company_id", "INTEGER", 0, nullptr, 0},
        {"branch_id", "INTEGER", 0, nullptr, 0},
        {"supplier_id", "INTEGER", 0, nullptr, 0},
        {"reference", "TEXT", 0, nullptr, 0},
        {"order_date", "TEXT", 1, nullptr, 0},
        {"expected_date", "TEXT", 0, nullptr, 0},
        {"status", "TEXT", 0, "'draft'", 0},
        {"total", "REAL", 0, "0", 0},
        {"is_synced", "INTEGER", 0, "0", 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"updated_at", "DATETIME", 0, kNow, 0},
        {"deleted_at", "DATETIME", 0, nullptr, 0}},
       {{"uuid"}},
       {{"idx_po_lookup", {"company_id", "branch_id", "supplier_id", "status"}}},
       {{"supplier_id", "suppliers", "id", "NO ACTION"}}},
      {"purchase_order_items",
       {idAuto(),
        {"purchase_order_id", "INTEGER", 0, nullptr, 0},
        {"product_id", "INTEGER", 0, nullptr, 0},
        {"quantity", "REAL", 0, "0", 0},
        {"cost_price", "REAL", 0, "0", 0},
        {"tax", "REAL", 0, "0", 0},
        {"total", "REAL", 0, "0", 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"updated_at", "DATETIME", 0, kNow, 0}},
       {},
       {},
       {{"purchase_order_id", "purchase_orders", "id", "NO ACTION"}}},
      {"purchase_payments",
       {idAuto(),
        {"uuid", "TEXT", 0, nullptr, 0},
        {"purchase_order_id", "INTEGER", 0, nullptr, 0},
        {"company_id", "INTEGER", 0, nullptr, 0},
        {"branch_id", "INTEGER", 0, nullptr, 0},
        {"paid_by", "INTEGER", 0, nullptr, 0},
        {"payment_type", "TEXT", 0, "'cash'", 0},
        {"amount", "REAL", 0, "0", 0},
        {"reference", "TEXT", 0, nullptr, 0},
        {"payment_date", "TEXT", 1, nullptr, 0},
        {"is_synced", "INTEGER", 0, "0", 0},
        {"created_at", "DATETIME", 0, kNow, 0},
        {"updated_at", "DATETIME", 0, kNow, 0}},
       {{"uuid"}},
       {},
       {{"purchase_order_id", "purchase_orders", "id", "NO ACTION"}}},
      {"purchase_order_status_history",
       {idAuto(),
        {"purchase_order_id", "INTEGER", 0, nullptr, 0},
        {"changed_by", "INTEGER", 0, nullptr, 0},
        {"status", "TEXT", 0, nullptr, 0},
        {"note", "TEXT", 0, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {},
       {}},
      {"supplier_ledger",
       {idAuto(),
        {"supplier_id", "INTEGER", 1, nullptr, 0},
        {"type", "TEXT", 1, nullptr, 0},
        {"amount", "REAL", 1, nullptr, 0},
        {"balance_after", "REAL", 1, nullptr, 0},
        {"reference", "TEXT", 0, nullptr, 0},
        {"created_at", "DATETIME", 0, kNow, 0}},
       {},
       {},
       {{"supplier_id", "suppliers", "id", "NO ACTION"}}},

      // Rentals.
      {"rental_assets",
       {{"id", "INTEGER", 0, nullptr, 1},
        {"supplier_id", "INTEGER", 0, nullptr, 0},
        {"branch_id", "INTEGER", 0, nullptr, 0},
        {"category", "TEXT", 0, nullptr, 0},
        {"name", "TEXT", 1, nullptr, 0},
        {"reg_number", "TEXT", 0, nullptr, 0},
        {"brand", "TEXT", 0, nullptr, 0},
        {"model", "TEXT", 0, nullptr, 0},
        {"color", "TEXT", 0, nullptr, 0},
        {"engine_no", "TEXT", 0, nullptr, 0},
        {"chassis_no", "TEXT", 0, nullptr, 0},
        {"identifier", "TEXT", 0, nullptr, 0},
        {"rate_hourly", "REAL", 0, "0.0", 0},
        {"rate_daily", "REAL", 0, "0.0", 0},
        {"rate_monthly", "REAL", 0, "0.0", 0},
        {"cost_hourly", "REAL", 0, "0.0", 0},
        {"cost_daily", "REAL", 0, "0.0", 0},
        {"cost_monthly", "REAL", 0, "0.0", 0},
        {"security_deposit", "REAL", 0, "0.0", 0},
        {"current_meter", "REAL", 0, "0.0", 0},
        {"status", "TEXT", 0, "'available'", 0},
        {"is_active", "INTEGER", 0, "1", 0},
        {"is_synced", "INTEGER", 0, "0", 0}},
       {{"identifier"}},
       {},
       {}},
      {"rental_deals",
       {{"id", "INTEGER", 0, nullptr, 1},
        {"deal_name", "TEXT", 1, nullptr, 0},
        {"deal_date", "TEXT", 0, nullptr, 0},
        {"client_id", "INTEGER", 0, nullptr, 0},
        {"guarantor_id", "INTEGER", 0, nullptr, 0},
        {"witness_id", "INTEGER", 0, nullptr, 0},
        {"supplier_cost", "REAL", 0, "0.0", 0},
        {"branch_id", "INTEGER", 0, nullptr, 0},
        {"total_amount", "REAL", 0, "0.0", 0},
        {"status", "TEXT", 0, "'open'", 0},
        {"is_synced", "INTEGER", 0, "0", 0}},
       {},
       {},
       {{"client_id", "users", "id", "NO ACTION"},
        {"guarantor_id", "users", "id", "NO ACTION"},
        {"witness_id", "users", "id", "NO ACTION"}}},
      {"rental_deal_items",
       {{"id", "INTEGER", 0, nullptr, 1},
        {"deal_id", "INTEGER", 0, nullptr, 0},
        {"asset_id", "INTEGER", 0, nullptr, 0},
        {"rent_basis", "TEXT", 0, nullptr, 0},
        {"price_at_time", "REAL", 0, nullptr, 0},
        {"qty", "REAL", 0, "1", 0},
        {"meter_out", "REAL", 0, nullptr, 0},
        {"meter_in", "REAL", 0, nullptr, 0},
        {"time_out", "DATETIME", 0, nullptr, 0},
        {"time_in", "DATETIME", 0, nullptr, 0},
        {"checkin_date", "TEXT", 0, nullptr, 0},
        {"checkin_time", "TEXT", 0, nullptr, 0},
        {"checkout_date", "TEXT", 0, nullptr, 0},
        {"checkout_time", "TEXT", 0, nullptr, 0}},
       {},
       {},
       {{"deal_id", "rental_deals", "id", "NO ACTION"},
        {"asset_id", "rental_assets", "id", "NO ACTION"}}},
      {"rental_service_logs",
       {{"id", "INTEGER", 0, nullptr, 1},
        {"deal_id", "INTEGER", 0, nullptr, 0},
        {"service_name", "TEXT", 0, nullptr, 0},
        {"visit_number", "INTEGER", 0, nullptr, 0},
        {"status", "TEXT", 0, "'pending'", 0},
        {"completion_date", "TEXT", 0, nullptr, 0},
        {"notes", "TEXT", 0, nullptr, 0}},
       {},
       {},
       {{"deal_id", "rental_deals", "id", "NO ACTION"}}},
  };
  return specs;
}

// ---------------------------------------------------------------------------
// Reading the schema back.

std::vector<Column> columnsOf(Database& db, const std::string& table) {
  std::vector<Column> out;
  auto st = db.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  st.bind(1, table);
  while (st.step()) {
    // The default is read as optional text because SQLite gives NULL here for a column without a
    // DEFAULT clause, whereas an explicit DEFAULT NULL comes back as the text NULL.
    out.push_back({st.getText(0), st.getText(1), static_cast<int>(st.getInt(2)), st.getOptText(3),
                   static_cast<int>(st.getInt(4))});
  }
  return out;
}

// Reduces an index to its column names in key order. Uniqueness, sort direction and any WHERE
// clause of the index are not part of the result, so the specs make no statement about them.
IndexColumns indexColumns(Database& db, const std::string& index) {
  IndexColumns cols;
  // Sorting by seqno fixes the position of each column within the index, which is what makes
  // comparing two column lists meaningful.
  auto st = db.prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
  st.bind(1, index);
  while (st.step()) cols.push_back(st.getText(0));
  return cols;
}

// Indexes of a table by origin: "c" CREATE INDEX, "u" UNIQUE, "pk" PRIMARY KEY.
std::map<std::string, IndexColumns> indexesOf(Database& db, const std::string& table,
                                              const std::string& origin) {
  // The names are gathered first and their statement ends with the inner block, so the listing is
  // finished before indexColumns runs further queries on the same connection.
  std::vector<std::string> names;
  {
    // The origin separates indexes made by CREATE INDEX from those SQLite creates itself for
    // UNIQUE and PRIMARY KEY. Without the filter the automatic ones would turn up as unexpected
    // entries in the comparison with the specs.
    auto st = db.prepare("SELECT name FROM pragma_index_list(?1) WHERE origin = ?2");
    st.bind(1, table).bind(2, origin);
    while (st.step()) names.push_back(st.getText(0));
  }
  // A map keyed by name makes the result independent of the order in which SQLite lists the
  // indexes, and lets it be compared directly with TableSpec::indexes.
  std::map<std::string, IndexColumns> out;
  for (const auto& name : names) out[name] = indexColumns(db, name);
  return out;
}

// Returns only the column lists. The indexes behind UNIQUE constraints get generated names
// starting with sqlite_autoindex, which say nothing about the schema and are dropped here.
std::vector<IndexColumns> uniquesOf(Database& db, const std::string& table) {
  std::vector<IndexColumns> out;
  for (auto& [name, cols] : indexesOf(db, table, "u")) out.push_back(cols);
  // The map was ordered by generated index name, which follows the order of declaration. Sorting
  // by columns instead lets the caller compare with a spec sorted the same way.
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the foreign keys in a form that can be compared as a whole list. ON UPDATE actions are not
// selected, so the specs make no statement about them.
std::vector<ForeignKey> foreignKeysOf(Database& db, const std::string& table) {
  std::vector<ForeignKey> out;
  auto st = db.prepare("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1)");
  st.bind(1, table);
  while (st.step()) out.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3)});
  // SQLite chooses its own order for this list, so it is sorted. For sku_variant_map the option_id
  // key comes before the sku_id key afterwards, although the spec names them the other way round.
  std::sort(out.begin(), out.end());
  return out;
}

// Runs any query that yields one integer, not just COUNT(*). The cascade and default tests use it
// for plain column values and for conditions that evaluate to 0 or 1.
std::int64_t count(Database& db, const std::string& sql) {
  auto value = db.queryInt(sql);
  // A query without a value becomes an exception that quotes the SQL. Returning 0 instead could
  // make a check that expects zero pass for the wrong reason.
  if (!value) throw std::runtime_error("no row for: " + sql);
  return *value;
}

// Extended result code of a failing script, or SQLITE_OK when it runs.
int resultOf(Database& db, const std::string& sql) {
  // Only DbError is turned into a code. Any other exception escapes and fails the test, so an
  // unrelated error cannot pass for a constraint result.
  try {
    db.executeScript(sql);
    return SQLITE_OK;
  } catch (const DbError& e) {
    // The callers compare this with extended codes such as SQLITE_CONSTRAINT_UNIQUE, so the
    // primary code SQLITE_CONSTRAINT alone would not match any of their expectations.
    return e.code();
  }
}

// ---------------------------------------------------------------------------
// Schema of a freshly migrated database, one table at a time.

class TableShapeTest : public ::testing::TestWithParam<TableSpec> {
 protected:
  // All parameters of the suite share one migrated database, so the migrations run once and not
  // once per table and test. In return the tests of this fixture must only read: a row written by
  // one would upset FreshTableHoldsOnlyTheSeedRows.
  static void SetUpTestSuite() { fresh_ = new test::MigratedPos(); }
  // GoogleTest calls this after the last test of the suite. The pointer is cleared so that a
  // repeated run of the suite starts from the same state as the first.
  static void TearDownTestSuite() {
    delete fresh_;
    fresh_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, that is, inside test bodies; the
  // pointer is null outside that span.
  static Database& db() { return fresh_->db(); }

  // Owned by the suite and not by a fixture object. GoogleTest builds a new fixture for each test,
  // so an ordinary member would bring back one migration run per test.
  static test::MigratedPos* fresh_;
};

test::MigratedPos* TableShapeTest::fresh_ = nullptr;

// Compares every property of every column, position included. An extra column at the end fails
// just as a missing or reordered one does.
TEST_P(TableShapeTest, ColumnsInOrder) {
  const TableSpec& spec = GetParam();
  std::vector<Column> expected;
  for (const auto& c : spec.columns) {
    // nullptr has to be mapped to nullopt explicitly, because constructing a std::string from a
    // null pointer is undefined.
    expected.push_back({c.name, c.type, c.notNull,
                        c.defaultText ? std::optional<std::string>(c.defaultText) : std::nullopt, c.pk});
  }
  const auto actual = columnsOf(db(), spec.table);
  // Fatal on purpose: the loop below indexes actual with positions taken from expected and would
  // run past the end if fewer columns came back.
  ASSERT_EQ(actual.size(), expected.size()) << spec.table;
  // Comparing position by position names the exact column that differs. Comparing the vectors as a
  // whole would print both full lists for tables with up to twenty-three columns.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << spec.table << " column " << i;
  }
}

// Fails on a missing constraint and equally on one that the spec does not list.
TEST_P(TableShapeTest, UniqueConstraints) {
  const TableSpec& spec = GetParam();
  // A copy is needed because the parameter is const and sorting works in place.
  auto expected = spec.uniques;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(uniquesOf(db(), spec.table), expected);
}

// Checks one direction only. This database may hold indexes that the program added after
// migrating, so extra ones are accepted here; MigrationsCreateExactlyTheListedIndexes demands an
// exact match on a database that was only migrated.
TEST_P(TableShapeTest, IndexesNamedByTheMigrationsExist) {
  const TableSpec& spec = GetParam();
  const auto actual = indexesOf(db(), spec.table, "c");
  for (const auto& [name, cols] : spec.indexes) {
    auto it = actual.find(name);
    // Must stop the test, since the next line dereferences the iterator.
    ASSERT_NE(it, actual.end()) << name << " missing on " << spec.table;
    EXPECT_EQ(it->second, cols) << name;
  }
}

// Both lists must match completely, so the test also guards the tables that deliberately have no
// foreign keys, such as stock_transactions and purchase_order_status_history.
TEST_P(TableShapeTest, ForeignKeys) {
  const TableSpec& spec = GetParam();
  auto expected = spec.foreignKeys;
  std::sort(expected.begin(), expected.end());
  // Both sides are sorted by the same defaulted ordering, so neither the declaration order in the
  // migrations nor the order in the spec can cause a failure.
  EXPECT_EQ(foreignKeysOf(db(), spec.table), expected);
}

// With no triggers on these tables, the row changes seen in the constraint and cascade tests come
// from the declared constraints and foreign key actions alone.
TEST_P(TableShapeTest, NoTriggers) {
  const TableSpec& spec = GetParam();
  auto st = db().prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1");
  st.bind(1, spec.table);
  // An aggregate query without GROUP BY always returns one row, so a failure here points at the
  // query itself and not at the number of triggers.
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), 0);
}

TEST_P(TableShapeTest, FreshTableHoldsOnlyTheSeedRows) {
  const TableSpec& spec = GetParam();
  // sku_config is the one table in the list that is seeded, with the product, brand and category
  // segments of kCoreSegments. A migration that seeds another listed table needs its count added
  // here.
  const std::int64_t expected = std::string(spec.table) == "sku_config" ? 3 : 0;
  // The table name is part of the SQL text because an identifier cannot be a bound parameter. The
  // double quotes mark it as an identifier.
  EXPECT_EQ(count(db(), std::string("SELECT COUNT(*) FROM \"") + spec.table + "\""), expected);
}

// Each test body runs once per entry of tableSpecs, so a table added there gets the full set of
// shape checks without further code.
INSTANTIATE_TEST_SUITE_P(PosDb, TableShapeTest, ::testing::ValuesIn(tableSpecs()),
                         [](const ::testing::TestParamInfo<TableSpec>& info) {
                           // Names each instance after its table, giving for example
                           // PosDb/TableShapeTest.ForeignKeys/brands. GoogleTest requires such
                           // names to be unique and made of letters, digits and underscores, so
                           // two specs for one table would be rejected.
                           return std::string(info.param.table);
                         });

// The migration scripts alone, without anything the program may add after
// migrating, create exactly the listed indexes on these tables.
TEST(PosDbIndexes, MigrationsCreateExactlyTheListedIndexes) {
  // Declared outside the inner block so that the database is closed before the directory object is
  // destroyed. Some platforms refuse to remove a file that is still open.
  const test::TempDir dir;
  {
    Database db(dir / "pos.db");
    // Calls the migration runner directly instead of using MigratedPos, because only then do the
    // indexes found belong to the scripts and to nothing else.
    runMigrations(db, posMigrations());
    for (const auto& spec : tableSpecs()) {
      // Compares whole maps, so a missing index, an extra one, a renamed one or a changed column
      // list all fail. Non-fatal, so that one run reports every table that is off.
      EXPECT_EQ(indexesOf(db, spec.table, "c"), spec.indexes) << spec.table;
    }
    // invoices has no entry in tableSpecs, so only these two indexes are looked for there, and
    // others on that table are accepted.
    const std::map<std::string, IndexColumns> invoiceIndexes = {
        {"idx_invoices_type", {"invoice_type"}},
        {"idx_invoices_branch_type", {"branch_id", "invoice_type"}}};
    auto onInvoices = indexesOf(db, "invoices", "c");
    for (const auto& [name, cols] : invoiceIndexes) {
      // Must come before the subscript below, because operator[] on a map would silently insert an
      // empty entry for a missing name.
      ASSERT_TRUE(onInvoices.count(name)) << name;
      EXPECT_EQ(onInvoices[name], cols) << name;
    }
  }
}

// ---------------------------------------------------------------------------
// Migration list entries and the seed.

TEST(PosDbMigrationList, CatalogueStockPurchasingAndRentalStepsAreRegistered) {
  // Version and description are both spelled out because neither can be derived from the other:
  // 202602281045016 goes with a text that contains 018, and 202602280945016 with one that has no
  // number at all.
  const std::vector<std::pair<std::int64_t, std::string>> expected = {
      {202602141115009, "202602141115_009_inventory"},
      {202602141140014, "202602141140_014_purchase_management"},
      {202602280945016, "add_stock_batch_system"},
      {202602281045016, "202602281045_018_erp_core_enhancements"},
      {202603041200014, "202603041200_019_stock_transaction_traceability"},
      {202603061100009, "20260306_016_add_wholesale_online_price_to_product_skus"},
  };
  const auto list = posMigrations();
  // Looks for each expected entry in the real list and ignores all others, so adding further
  // migrations does not disturb this test.
  for (const auto& [version, description] : expected) {
    // Capturing version, which is a structured binding, in a lambda is allowed from C++20 on.
    auto it = std::find_if(list.begin(), list.end(), [&](const Migration& m) { return m.version == version; });
    // Fatal because the following lines read through the iterator.
    ASSERT_NE(it, list.end()) << version;
    EXPECT_EQ(it->description, description);
    // Shows only that the step has something to run and a script text. What the scripts do is
    // covered by the shape tests and by the tests that run them again.
    EXPECT_TRUE(it->up);
    EXPECT_FALSE(it->script.empty());
  }
}

// Fetches the text of one migration so that a test can run it a second time outside the runner. It
// returns a copy, so the caller does not depend on the lifetime of the list.
std::string scriptOf(std::int64_t version) {
  for (const auto& m : posMigrations()) {
    if (m.version == version) return m.script;
  }
  // An unknown version must not yield an empty script: running that would change nothing, and the
  // tests that expect no change would pass without testing anything.
  throw std::runtime_error("no migration " + std::to_string(version));
}

using SeedRow = std::tuple<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>;

// Returns the segments as (key, label, length, order, active). The id is left out of the rows, so
// the comparison does not depend on which ids the seed received.
std::vector<SeedRow> skuSegments(Database& db) {
  std::vector<SeedRow> rows;
  // The id breaks ties between equal sequence_order values, which keeps the row order fixed even
  // if segments share a position.
  auto st = db.prepare(
      "SELECT segment_key, segment_label, segment_length, sequence_order, is_active "
      "FROM sku_config ORDER BY sequence_order, id");
  while (st.step()) rows.emplace_back(st.getText(0), st.getText(1), st.getInt(2), st.getInt(3), st.getInt(4));
  return rows;
}

// Listed by sequence_order, the order in which skuSegments returns them. The first row reads: key
// product, label Product ID, length 5, position 1, active.
const std::vector<SeedRow> kCoreSegments = {
    {"product", "Product ID", 5, 1, 1},
    {"brand", "Brand", 2, 2, 1},
    {"category", "Category", 2, 3, 1},
};

// Complements the row count in the shape test by checking the contents of each seeded row and
// their order.
TEST(PosDbSeed, FreshDatabaseHasTheThreeCoreSkuSegments) {
  test::MigratedPos m;
  EXPECT_EQ(skuSegments(m.db()), kCoreSegments);
}

// After reopening there must still be exactly these three rows. A seed that inserted blindly would
// give six, or fail on the unique segment_key.
TEST(PosDbSeed, LoadingAgainDoesNotDuplicateTheSegments) {
  test::MigratedPos m;
  m.reopen();
  EXPECT_EQ(skuSegments(m.db()), kCoreSegments);
}

// The catalogue and purchasing scripts only create what is missing and seed
// with OR IGNORE, so running them over a migrated database changes nothing.
TEST(PosDbSeed, RerunningTheCreateScriptsChangesNothing) {
  test::MigratedPos m;
  // Flattens the whole schema into one text, one line per object, sorted by name so that two calls
  // are comparable. IFNULL matters because automatic indexes have no SQL, and joining NULL to a
  // string would make the whole line NULL.
  auto schemaText = [&] {
    std::string all;
    auto st = m.db().prepare("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name");
    while (st.step()) all += st.getText(0) + "\n";
    return all;
  };
  // Must be taken before the scripts run again; it covers every table, index, view and trigger in
  // the file and not just the tables listed above.
  const std::string before = schemaText();
  m.db().executeScript(scriptOf(202602141115009));
  m.db().executeScript(scriptOf(202602141140014));
  EXPECT_EQ(schemaText(), before);
  // The schema text cannot show duplicated or altered seed rows, so the contents are checked
  // separately.
  EXPECT_EQ(skuSegments(m.db()), kCoreSegments);
}

TEST(PosDbSeed, EditedSegmentsSurviveASecondSeed) {
  test::MigratedPos m;
  // Changes two columns of one seeded row, so that the second seed has something it could wrongly
  // overwrite. The key stays the same, since it is what the OR IGNORE conflict depends on.
  m.db().executeScript("UPDATE sku_config SET segment_length = 4, is_active = 0 WHERE segment_key = 'brand'");
  m.db().executeScript(scriptOf(202602141115009));
  EXPECT_EQ(count(m.db(), "SELECT COUNT(*) FROM sku_config"), 3);
  // Packs both edited columns into one number: 4 * 10 + 0 = 40. The seeded values would give 2 *
  // 10 + 1 = 21, and losing only the is_active edit would give 41.
  EXPECT_EQ(count(m.db(), "SELECT segment_length * 10 + is_active FROM sku_config WHERE segment_key = 'brand'"), 40);
}

// ---------------------------------------------------------------------------
// Constraints, as tables of cases. Each case runs in a savepoint that is
// rolled back, so cases of one table never see each other's rows.

struct ConstraintCase {
  // Appears in the trace of a failing check, which is the only way to tell which entry of the
  // table failed.
  const char* what;
  const char* setup;      // must succeed
  const char* statement;  // the statement under test
  int expected;           // SQLITE_OK or the extended constraint code
};

// Uses only non-fatal checks. A failing case therefore still reaches the rollback below, and the
// remaining cases run against an unchanged database.
void runCases(Database& db, const std::vector<ConstraintCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Outside a transaction a savepoint opens one. When a constraint fails, SQLite's default
    // action undoes the failing statement only, so the savepoint is still there for the rollback.
    db.executeScript("SAVEPOINT constraint_case");
    EXPECT_EQ(resultOf(db, c.setup), SQLITE_OK) << "setup failed";
    // The statement runs inside an open transaction, so a foreign key deferred to commit time
    // would not fail at this point. The foreign key cases thus also require the references to be
    // checked immediately.
    EXPECT_EQ(resultOf(db, c.statement), c.expected);
    // ROLLBACK TO undoes the rows but leaves the savepoint on the stack; RELEASE then removes it.
    // Without the second step every case would nest one level deeper inside a transaction that
    // never ends.
    db.executeScript("ROLLBACK TO constraint_case; RELEASE constraint_case");
  }
}

// Short names keep the case tables readable. The constraint values are extended codes, built from
// SQLITE_CONSTRAINT (19) and a number in the next byte: UNIQUE is 19 + 8 * 256 = 2067. This is how
// a test can tell which kind of constraint refused a row.
constexpr int kOk = SQLITE_OK;
constexpr int kCheck = SQLITE_CONSTRAINT_CHECK;
constexpr int kNotNull = SQLITE_CONSTRAINT_NOTNULL;
constexpr int kUnique = SQLITE_CONSTRAINT_UNIQUE;
// SQLite enforces foreign keys per connection and only when they are switched on, so the cases
// expecting this code also show that the database under test has enforcement enabled.
constexpr int kForeignKey = SQLITE_CONSTRAINT_FOREIGNKEY;
// Distinct from the UNIQUE code. Here it is expected for a repeated (sku_id, option_id) pair,
// whose uniqueness comes from the composite key of sku_variant_map.
constexpr int kPrimaryKey = SQLITE_CONSTRAINT_PRIMARYKEY;

// Unlike TableShapeTest, this fixture gives each test its own migrated database, so the tests may
// write freely and may leave rows behind.
class PosDbConstraints : public ::testing::Test {
 protected:
  test::MigratedPos m;
};

// Pins down how UNIQUE treats special values. NULLs never collide, so any number of SKUs or
// products may lack a code, while an empty string is an ordinary value and may occur once.
// Comparison is case-sensitive, so abc-01 and ABC-01 coexist. The duplicate segment case needs no
// setup because the seed already holds the key brand.
TEST_F(PosDbConstraints, Catalogue) {
  runCases(m.db(), {
      {"two SKUs with the same code", "INSERT INTO product_skus (sku) VALUES ('ABC-01')",
       "INSERT INTO product_skus (sku) VALUES ('ABC-01')", kUnique},
      {"SKU codes differing in case", "INSERT INTO product_skus (sku) VALUES ('abc-01')",
       "INSERT INTO product_skus (sku) VALUES ('ABC-01')", kOk},
      {"a second SKU with an empty code", "INSERT INTO product_skus (sku) VALUES ('')",
       "INSERT INTO product_skus (sku) VALUES ('')", kUnique},
      {"several SKUs without a code", "INSERT INTO product_skus (sku) VALUES (NULL)",
       "INSERT INTO product_skus (sku) VALUES (NULL)", kOk},
      {"several products without a code", "INSERT INTO products (name) VALUES ('A')",
       "INSERT INTO products (name) VALUES ('B')", kOk},
      {"two products with one code", "INSERT INTO products (name, code) VALUES ('A', '00001')",
       "INSERT INTO products (name, code) VALUES ('B', '00001')", kUnique},
      {"product type stockable", "", "INSERT INTO products (name, type) VALUES ('A', 'stockable')", kOk},
      {"product type service", "", "INSERT INTO products (name, type) VALUES ('A', 'service')", kOk},
      {"product type digital", "", "INSERT INTO products (name, type) VALUES ('A', 'digital')", kOk},
      {"product type in capitals", "", "INSERT INTO products (name, type) VALUES ('A', 'Stockable')", kCheck},
      {"product type unknown", "", "INSERT INTO products (name, type) VALUES ('A', 'bundle')", kCheck},
      {"category without a name", "", "INSERT INTO categories (name) VALUES (NULL)", kNotNull},
      {"two categories with one code", "INSERT INTO categories (name, code) VALUES ('A', '01')",
       "INSERT INTO categories (name, code) VALUES ('B', '01')", kUnique},
      {"categories without codes", "INSERT INTO categories (name) VALUES ('A')",
       "INSERT INTO categories (name) VALUES ('B')", kOk},
      {"category under a missing parent", "", "INSERT INTO categories (name, parent_id) VALUES ('A', 999)",
       kForeignKey},
      {"two brands with one code", "INSERT INTO brands (name, code) VALUES ('A', '01')",
       "INSERT INTO brands (name, code) VALUES ('B', '01')", kUnique},
      {"two attribute types with one code", "INSERT INTO product_attributes (name, code) VALUES ('Colour', '01')",
       "INSERT INTO product_attributes (name, code) VALUES ('Size', '01')", kUnique},
      {"option codes repeat across attribute types",
       "INSERT INTO product_attributes (id, name) VALUES (1, 'Colour'), (2, 'Size');"
       "INSERT INTO attribute_options (attribute_id, value, code) VALUES (1, 'Red', '01')",
       "INSERT INTO attribute_options (attribute_id, value, code) VALUES (2, 'Large', '01')", kOk},
      {"option of a missing attribute type", "",
       "INSERT INTO attribute_options (attribute_id, value) VALUES (999, 'Red')", kForeignKey},
      {"SKU of a missing product", "", "INSERT INTO product_skus (product_id, sku) VALUES (999, 'X')", kForeignKey},
      {"the same option twice on one SKU",
       "INSERT INTO product_attributes (id, name) VALUES (1, 'Colour');"
       "INSERT INTO attribute_options (id, attribute_id, value) VALUES (1, 1, 'Red');"
       "INSERT INTO product_skus (id, sku) VALUES (1, 'X');"
       "INSERT INTO sku_variant_map (sku_id, option_id) VALUES (1, 1)",
       "INSERT INTO sku_variant_map (sku_id, option_id) VALUES (1, 1)", kPrimaryKey},
      {"variant link to a missing option", "INSERT INTO product_skus (id, sku) VALUES (1, 'X')",
       "INSERT INTO sku_variant_map (sku_id, option_id) VALUES (1, 999)", kForeignKey},
      {"two SKU segments with one key", "",
       "INSERT INTO sku_config (segment_key, segment_label) VALUES ('brand', 'Brand again')", kUnique},
      {"two label templates with one name", "INSERT INTO barcode_templates (template_name) VALUES ('Shelf')",
       "INSERT INTO barcode_templates (template_name) VALUES ('Shelf')", kUnique},
  });
}

// The ledger has no foreign key to SKUs, so sku_id 424242 is accepted, as is the sku_id 1 used
// throughout although no SKU was inserted. Types are matched case-sensitively, and quantities of
// either sign pass. Serial numbers are unique across the whole table, so neither another branch
// nor another SKU may reuse one.
TEST_F(PosDbConstraints, StockLedger) {
  // Setups that need a batch insert it with the explicit id 7, so the statement under test can
  // name it. Every case can use the same id because the rollback removes it. Deleting that batch
  // fails while an adjustment refers to it, since the reference has no cascading action.
  runCases(m.db(), {
      {"stock row of type in", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'in', 5)", kOk},
      {"stock row of type out", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'out', -5)", kOk},
      {"stock row of type transfer", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'transfer', -2)", kOk},
      {"stock row of type adjustment", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'adjustment', 1.5)", kOk},
      {"stock row of an unknown type", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'sale', -1)", kCheck},
      {"stock row of type IN in capitals", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'IN', 1)", kCheck},
      {"stock row without a type", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, quantity) VALUES (1, 1, 1)", kNotNull},
      {"stock row without a branch", "",
       "INSERT INTO stock_transactions (sku_id, type, quantity) VALUES (1, 'in', 1)", kNotNull},
      {"stock row without a SKU", "",
       "INSERT INTO stock_transactions (branch_id, type, quantity) VALUES (1, 'in', 1)", kNotNull},
      {"stock row without a quantity", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type) VALUES (1, 1, 'in')", kNotNull},
      {"stock row naming a SKU that does not exist", "",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (424242, 1, 'in', 1)", kOk},
      {"a serial number received twice for one SKU",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (1, 1, 'SN-1')",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (1, 2, 'SN-1')", kUnique},
      {"a serial number already held by another SKU",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (1, 1, 'SN-1')",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (2, 1, 'SN-1')", kUnique},
      {"a serial without a number", "",
       "INSERT INTO serial_registry (sku_id, branch_id) VALUES (1, 1)", kNotNull},
      {"serial status sold", "",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number, status) VALUES (1, 1, 'S', 'sold')", kOk},
      {"serial status returned", "",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number, status) VALUES (1, 1, 'S', 'returned')",
       kOk},
      {"serial status damaged", "",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number, status) VALUES (1, 1, 'S', 'damaged')",
       kOk},
      {"serial status lost", "",
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number, status) VALUES (1, 1, 'S', 'lost')",
       kCheck},
      {"expiry entry without a date", "",
       "INSERT INTO stock_expiry_log (sku_id, branch_id, initial_quantity) VALUES (1, 1, 3)", kNotNull},
      {"batch without a cost", "",
       "INSERT INTO stock_batches (sku_id, branch_id, initial_quantity, remaining_quantity) VALUES (1, 1, 2, 2)",
       kNotNull},
      {"adjustment of a missing batch", "",
       "INSERT INTO stock_adjustments (batch_id, quantity_change, reason) VALUES (999, -1, 'damage')",
       kForeignKey},
      {"adjustment of an existing batch",
       "INSERT INTO stock_batches (id, sku_id, branch_id, cost_price, initial_quantity, remaining_quantity) "
       "VALUES (7, 1, 1, 10, 5, 5)",
       "INSERT INTO stock_adjustments (batch_id, quantity_change, reason) VALUES (7, -1, 'damage')", kOk},
      {"adjustment without a reason",
       "INSERT INTO stock_batches (id, sku_id, branch_id, cost_price, initial_quantity, remaining_quantity) "
       "VALUES (7, 1, 1, 10, 5, 5)",
       "INSERT INTO stock_adjustments (batch_id, quantity_change) VALUES (7, -1)", kNotNull},
      {"deleting a batch that has adjustments",
       "INSERT INTO stock_batches (id, sku_id, branch_id, cost_price, initial_quantity, remaining_quantity) "
       "VALUES (7, 1, 1, 10, 5, 5);"
       "INSERT INTO stock_adjustments (batch_id, quantity_change, reason) VALUES (7, -1, 'count')",
       "DELETE FROM stock_batches WHERE id = 7", kForeignKey},
      {"unit conversion without a factor", "",
       "INSERT INTO uom_conversions (product_id, from_unit_id, to_unit_id) VALUES (1, 1, 2)", kNotNull},
  });
}

// References and product ids are loose here: two orders may share a reference, and an order line
// may name an id that exists nowhere. Supplier and order links are enforced, except in the status
// history, which accepts order 1 without such an order existing. Its missing status passes too,
// because a CHECK that evaluates to NULL does not count as violated.
TEST_F(PosDbConstraints, Purchasing) {
  // Leaving out a column and passing NULL are different tests. Omitting a column with a default,
  // such as an order's status, picks up that default, whereas order_date and balance_after have
  // none and are therefore refused with a NOT NULL error.
  runCases(m.db(), {
      {"supplier without a name", "", "INSERT INTO suppliers (name) VALUES (NULL)", kNotNull},
      {"order without a date", "", "INSERT INTO purchase_orders (reference) VALUES ('PO-000001')", kNotNull},
      {"order status draft", "", "INSERT INTO purchase_orders (order_date, status) VALUES ('2026-03-01', 'draft')",
       kOk},
      {"order status ordered", "",
       "INSERT INTO purchase_orders (order_date, status) VALUES ('2026-03-01', 'ordered')", kOk},
      {"order status received", "",
       "INSERT INTO purchase_orders (order_date, status) VALUES ('2026-03-01', 'received')", kOk},
      {"order status cancelled", "",
       "INSERT INTO purchase_orders (order_date, status) VALUES ('2026-03-01', 'cancelled')", kOk},
      {"order status unknown", "",
       "INSERT INTO purchase_orders (order_date, status) VALUES ('2026-03-01', 'shipped')", kCheck},
      {"moving an order to an unknown status",
       "INSERT INTO purchase_orders (id, order_date, status) VALUES (1, '2026-03-01', 'ordered')",
       "UPDATE purchase_orders SET status = 'Received' WHERE id = 1", kCheck},
      {"order of a missing supplier", "",
       "INSERT INTO purchase_orders (order_date, supplier_id) VALUES ('2026-03-01', 999)", kForeignKey},
      {"order of an existing supplier", "INSERT INTO suppliers (id, name) VALUES (5, 'Acme')",
       "INSERT INTO purchase_orders (order_date, supplier_id) VALUES ('2026-03-01', 5)", kOk},
      {"two orders with one reference",
       "INSERT INTO purchase_orders (order_date, reference) VALUES ('2026-03-01', 'PO-123456')",
       "INSERT INTO purchase_orders (order_date, reference) VALUES ('2026-03-02', 'PO-123456')", kOk},
      {"two orders without a uuid", "INSERT INTO purchase_orders (order_date) VALUES ('2026-03-01')",
       "INSERT INTO purchase_orders (order_date) VALUES ('2026-03-01')", kOk},
      {"two orders with one uuid",
       "INSERT INTO purchase_orders (order_date, uuid) VALUES ('2026-03-01', 'u-1')",
       "INSERT INTO purchase_orders (order_date, uuid) VALUES ('2026-03-01', 'u-1')", kUnique},
      {"line of a missing order", "",
       "INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity) VALUES (999, 1, 1)",
       kForeignKey},
      {"line naming a SKU id", "INSERT INTO purchase_orders (id, order_date) VALUES (1, '2026-03-01')",
       "INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity, cost_price) "
       "VALUES (1, 424242, 3, 2.5)",
       kOk},
      {"deleting an order that has lines",
       "INSERT INTO purchase_orders (id, order_date) VALUES (1, '2026-03-01');"
       "INSERT INTO purchase_order_items (purchase_order_id, product_id) VALUES (1, 1)",
       "DELETE FROM purchase_orders WHERE id = 1", kForeignKey},
      {"payment by cheque", "",
       "INSERT INTO purchase_payments (payment_date, payment_type) VALUES ('2026-03-01', 'cheque')", kCheck},
      {"payment online", "",
       "INSERT INTO purchase_payments (payment_date, payment_type) VALUES ('2026-03-01', 'online')", kOk},
      {"payment without a date", "", "INSERT INTO purchase_payments (amount) VALUES (10)", kNotNull},
      {"payment against a missing order", "",
       "INSERT INTO purchase_payments (payment_date, purchase_order_id) VALUES ('2026-03-01', 999)", kForeignKey},
      {"status log with an unknown status", "",
       "INSERT INTO purchase_order_status_history (purchase_order_id, status) VALUES (1, 'lost')", kCheck},
      {"status log without a status", "",
       "INSERT INTO purchase_order_status_history (purchase_order_id) VALUES (1)", kOk},
      {"ledger entry of an unknown type", "INSERT INTO suppliers (id, name) VALUES (5, 'Acme')",
       "INSERT INTO supplier_ledger (supplier_id, type, amount, balance_after) VALUES (5, 'refund', 1, 1)",
       kCheck},
      {"ledger entry of type return", "INSERT INTO suppliers (id, name) VALUES (5, 'Acme')",
       "INSERT INTO supplier_ledger (supplier_id, type, amount, balance_after) VALUES (5, 'return', 1, 1)", kOk},
      {"ledger entry of a missing supplier", "",
       "INSERT INTO supplier_ledger (supplier_id, type, amount, balance_after) VALUES (999, 'purchase', 1, 1)",
       kForeignKey},
      {"ledger entry without a balance", "INSERT INTO suppliers (id, name) VALUES (5, 'Acme')",
       "INSERT INTO supplier_ledger (supplier_id, type, amount) VALUES (5, 'payment', 1)", kNotNull},
  });
}

// Client, guarantor and witness all refer to users, a table outside tableSpecs, so those setups
// insert a user with id 40 first. None of the rental references cascade: a deal can be deleted
// only after its items, and a user or asset only while no deal or item names it. The deal status
// is free text, unlike the asset category.
TEST_F(PosDbConstraints, Rentals) {
  runCases(m.db(), {
      {"two assets without an identifier", "INSERT INTO rental_assets (name) VALUES ('Car A')",
       "INSERT INTO rental_assets (name) VALUES ('Car B')", kOk},
      {"two assets with one identifier",
       "INSERT INTO rental_assets (name, identifier) VALUES ('Phone A', 'IMEI-1')",
       "INSERT INTO rental_assets (name, identifier) VALUES ('Phone B', 'IMEI-1')", kUnique},
      {"asset category staff", "", "INSERT INTO rental_assets (name, category) VALUES ('A', 'staff')", kOk},
      {"asset category machine", "", "INSERT INTO rental_assets (name, category) VALUES ('A', 'machine')", kOk},
      {"asset category vehicle", "", "INSERT INTO rental_assets (name, category) VALUES ('A', 'vehicle')", kOk},
      {"asset category gadget", "", "INSERT INTO rental_assets (name, category) VALUES ('A', 'gadget')", kOk},
      {"asset category unknown", "", "INSERT INTO rental_assets (name, category) VALUES ('A', 'building')",
       kCheck},
      {"asset without a name", "", "INSERT INTO rental_assets (category) VALUES ('vehicle')", kNotNull},
      {"deal without a name", "", "INSERT INTO rental_deals (deal_date) VALUES ('2026-03-01')", kNotNull},
      {"deal with any status text", "", "INSERT INTO rental_deals (deal_name, status) VALUES ('D', 'whatever')",
       kOk},
      {"deal of an existing client", "INSERT INTO users (id, name) VALUES (40, 'Client')",
       "INSERT INTO rental_deals (deal_name, client_id) VALUES ('D', 40)", kOk},
      {"deal of a missing client", "", "INSERT INTO rental_deals (deal_name, client_id) VALUES ('D', 999)",
       kForeignKey},
      {"deal with a missing guarantor", "INSERT INTO users (id, name) VALUES (40, 'Client')",
       "INSERT INTO rental_deals (deal_name, client_id, guarantor_id) VALUES ('D', 40, 999)", kForeignKey},
      {"deal with a missing witness", "INSERT INTO users (id, name) VALUES (40, 'Client')",
       "INSERT INTO rental_deals (deal_name, client_id, witness_id) VALUES ('D', 40, 999)", kForeignKey},
      {"deleting a party who is a deal's client",
       "INSERT INTO users (id, name) VALUES (40, 'Client');"
       "INSERT INTO rental_deals (deal_name, client_id) VALUES ('D', 40)",
       "DELETE FROM users WHERE id = 40", kForeignKey},
      {"item of a missing deal", "INSERT INTO rental_assets (id, name) VALUES (1, 'Car')",
       "INSERT INTO rental_deal_items (deal_id, asset_id) VALUES (999, 1)", kForeignKey},
      {"item of a missing asset", "INSERT INTO rental_deals (id, deal_name) VALUES (1, 'D')",
       "INSERT INTO rental_deal_items (deal_id, asset_id) VALUES (1, 999)", kForeignKey},
      {"deleting a deal that still has items",
       "INSERT INTO rental_assets (id, name) VALUES (1, 'Car');"
       "INSERT INTO rental_deals (id, deal_name) VALUES (1, 'D');"
       "INSERT INTO rental_deal_items (deal_id, asset_id) VALUES (1, 1)",
       "DELETE FROM rental_deals WHERE id = 1", kForeignKey},
      {"deleting a deal after its items",
       "INSERT INTO rental_assets (id, name) VALUES (1, 'Car');"
       "INSERT INTO rental_deals (id, deal_name) VALUES (1, 'D');"
       "INSERT INTO rental_deal_items (deal_id, asset_id) VALUES (1, 1);"
       "DELETE FROM rental_deal_items WHERE deal_id = 1",
       "DELETE FROM rental_deals WHERE id = 1", kOk},
      {"deleting an asset that a deal item names",
       "INSERT INTO rental_assets (id, name) VALUES (1, 'Car');"
       "INSERT INTO rental_deals (id, deal_name) VALUES (1, 'D');"
       "INSERT INTO rental_deal_items (deal_id, asset_id) VALUES (1, 1)",
       "DELETE FROM rental_assets WHERE id = 1", kForeignKey},
      {"service visit of a missing deal", "",
       "INSERT INTO rental_service_logs (deal_id, visit_number) VALUES (999, 1)", kForeignKey},
  });
}

// ---------------------------------------------------------------------------
// Cascades and what they leave behind.

struct CascadeCase {
  const char* what;
  // Uses explicit ids so that the queries in after can name individual rows.
  const char* setup;
  // Must succeed, unlike ConstraintCase::statement, which may be expected to fail. What matters
  // here is what the delete took along.
  const char* action;
  std::vector<std::pair<const char*, std::int64_t>> after;  // query -> single value
};

// Checks both sides of each delete: rows that must go with the parent, and rows without a declared
// reference that must stay, even when the id they hold no longer exists.
TEST_F(PosDbConstraints, CascadingDeletes) {
  // In the first case the delete follows parent_id from 1 to 2, 3 and 4, leaving 6 - 4 = 2
  // categories. In the attribute case options 1 and 2 go, and with them links (1,1) and (2,2);
  // links (1,3) and (2,3) remain, giving 2. In the product case SKUs 1 and 2 go with link (1,1),
  // while SKU 3 keeps link (3,1).
  const std::vector<CascadeCase> cases = {
      {"deleting a root category removes its whole subtree",
       "INSERT INTO categories (id, name, parent_id) VALUES (1, 'Root', NULL), (2, 'Child', 1),"
       " (3, 'Grandchild', 2), (4, 'Great-grandchild', 3), (5, 'Other root', NULL), (6, 'Other child', 5);"
       "INSERT INTO products (id, name, category_id) VALUES (1, 'Tea', 3)",
       "DELETE FROM categories WHERE id = 1",
       {{"SELECT COUNT(*) FROM categories", 2},
        {"SELECT COUNT(*) FROM categories WHERE id IN (5, 6)", 2},
        // The product keeps pointing at the vanished category.
        {"SELECT category_id FROM products WHERE id = 1", 3}}},
      {"deleting a child category keeps its parent and siblings",
       "INSERT INTO categories (id, name, parent_id) VALUES (1, 'Root', NULL), (2, 'A', 1), (3, 'B', 1),"
       " (4, 'Under A', 2)",
       "DELETE FROM categories WHERE id = 2",
       {{"SELECT COUNT(*) FROM categories", 2}, {"SELECT COUNT(*) FROM categories WHERE id IN (1, 3)", 2}}},
      {"deleting an attribute type removes its options and their variant links, not the SKUs",
       "INSERT INTO product_attributes (id, name) VALUES (1, 'Colour'), (2, 'Size');"
       "INSERT INTO attribute_options (id, attribute_id, value) VALUES (1, 1, 'Red'), (2, 1, 'Blue'),"
       " (3, 2, 'Large');"
       "INSERT INTO products (id, name) VALUES (1, 'Shirt');"
       "INSERT INTO product_skus (id, product_id, sku) VALUES (1, 1, 'S-R-L'), (2, 1, 'S-B-L');"
       "INSERT INTO sku_variant_map (sku_id, option_id) VALUES (1, 1), (1, 3), (2, 2), (2, 3)",
       "DELETE FROM product_attributes WHERE id = 1",
       {{"SELECT COUNT(*) FROM attribute_options", 1},
        {"SELECT COUNT(*) FROM sku_variant_map", 2},
        {"SELECT COUNT(*) FROM sku_variant_map WHERE option_id = 3", 2},
        {"SELECT COUNT(*) FROM product_skus", 2}}},
      {"deleting a product removes its SKUs and their variant links, not stock or order rows",
       "INSERT INTO product_attributes (id, name) VALUES (1, 'Colour');"
       "INSERT INTO attribute_options (id, attribute_id, value) VALUES (1, 1, 'Red');"
       "INSERT INTO products (id, name) VALUES (1, 'Shirt'), (2, 'Cap');"
       "INSERT INTO product_skus (id, product_id, sku) VALUES (1, 1, 'A'), (2, 1, 'B'), (3, 2, 'C');"
       "INSERT INTO sku_variant_map (sku_id, option_id) VALUES (1, 1), (3, 1);"
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'in', 10);"
       "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (2, 1, 'SN-9');"
       "INSERT INTO purchase_orders (id, order_date) VALUES (1, '2026-03-01');"
       "INSERT INTO purchase_order_items (purchase_order_id, product_id, quantity) VALUES (1, 1, 4)",
       "DELETE FROM products WHERE id = 1",
       {{"SELECT COUNT(*) FROM product_skus", 1},
        {"SELECT COUNT(*) FROM product_skus WHERE id = 3", 1},
        {"SELECT COUNT(*) FROM sku_variant_map", 1},
        {"SELECT COUNT(*) FROM attribute_options", 1},
        {"SELECT COUNT(*) FROM stock_transactions WHERE sku_id = 1", 1},
        {"SELECT COUNT(*) FROM serial_registry WHERE sku_id = 2", 1},
        {"SELECT COUNT(*) FROM purchase_order_items WHERE product_id = 1", 1}}},
      {"deleting an option removes only its variant links",
       "INSERT INTO product_attributes (id, name) VALUES (1, 'Colour');"
       "INSERT INTO attribute_options (id, attribute_id, value) VALUES (1, 1, 'Red'), (2, 1, 'Blue');"
       "INSERT INTO product_skus (id, sku) VALUES (1, 'A'), (2, 'B');"
       "INSERT INTO sku_variant_map (sku_id, option_id) VALUES (1, 1), (2, 2)",
       "DELETE FROM attribute_options WHERE id = 1",
       {{"SELECT COUNT(*) FROM sku_variant_map", 1},
        {"SELECT sku_id FROM sku_variant_map", 2},
        {"SELECT COUNT(*) FROM product_skus", 2}}},
  };
  Database& db = m.db();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db.executeScript("SAVEPOINT cascade_case");
    // Fatal, because counts taken after a failed setup or delete would only add misleading
    // failures. Returning early leaves the savepoint open, but the database belongs to this test
    // alone.
    ASSERT_EQ(resultOf(db, c.setup), SQLITE_OK);
    ASSERT_EQ(resultOf(db, c.action), SQLITE_OK);
    // The query text is added to the message because several queries belong to one case and the
    // trace names only the case.
    for (const auto& [query, value] : c.after) EXPECT_EQ(count(db, query), value) << query;
    // Needed between cases because they reuse the same small ids; without it the second case would
    // fail on inserting category 1 again.
    db.executeScript("ROLLBACK TO cascade_case; RELEASE cascade_case");
  }
}

// ---------------------------------------------------------------------------
// Ids: catalogue, stock and purchasing ids are never handed out twice;
// rental ids are plain row ids, so the highest one comes back after a delete.

struct IdCase {
  const char* table;
  // Runs three times for its table, so it must not collide with itself. Unique columns are left
  // out or set to NULL, and the serial number is assembled from the row count and random().
  const char* insert;
  // True for a plain INTEGER PRIMARY KEY, where the next id is the highest existing one plus 1.
  // False for AUTOINCREMENT, where SQLite remembers the highest id ever used, even after that row
  // is gone.
  bool reusesLastId;
};

// With ids 1 and 2 inserted and 2 deleted, a plain key yields 1 + 1 = 2 again, whereas
// AUTOINCREMENT yields 3. The distinction matters wherever an id is stored without a foreign key,
// since a reused id would attach old rows to a new record.
TEST_F(PosDbConstraints, IdReuseAfterDeletingTheNewestRow) {
  const std::vector<IdCase> cases = {
      {"rental_deals", "INSERT INTO rental_deals (deal_name) VALUES ('Deal')", true},
      {"rental_assets", "INSERT INTO rental_assets (name) VALUES ('Asset')", true},
      {"rental_deal_items", "INSERT INTO rental_deal_items (qty) VALUES (1)", true},
      {"rental_service_logs", "INSERT INTO rental_service_logs (visit_number) VALUES (1)", true},
      {"products", "INSERT INTO products (name) VALUES ('P')", false},
      {"product_skus", "INSERT INTO product_skus (sku) VALUES (NULL)", false},
      {"categories", "INSERT INTO categories (name) VALUES ('C')", false},
      {"sku_config", "INSERT INTO sku_config (segment_key) VALUES (NULL)", false},
      {"stock_transactions",
       "INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'in', 1)", false},
      {"serial_registry", "INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (1, 1, "
                          "'SN-' || (SELECT COUNT(*) FROM serial_registry) || '-' || random())",
       false},
      {"purchase_orders", "INSERT INTO purchase_orders (order_date) VALUES ('2026-03-01')", false},
      {"purchase_order_items", "INSERT INTO purchase_order_items (quantity) VALUES (1)", false},
      {"suppliers", "INSERT INTO suppliers (name) VALUES ('S')", false},
  };
  Database& db = m.db();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Inserted twice so that an older row remains after the newest is deleted. The next plain id
    // is then computed from an existing row and not from an empty table.
    db.executeScript(c.insert);
    db.executeScript(c.insert);
    // Read right after the second insert, because the next insert replaces the connection's last
    // id. The delete in between does not affect it.
    const std::int64_t newest = db.lastInsertId();
    // For these tables rowid is another name for the INTEGER PRIMARY KEY column id. The value is
    // bound, while the table name has to be part of the text.
    db.execute(std::string("DELETE FROM ") + c.table + " WHERE rowid = $1", {Value{newest}});
    db.executeScript(c.insert);
    const std::int64_t next = db.lastInsertId();
    if (c.reusesLastId) {
      EXPECT_EQ(next, newest);
    } else {
      // Expects the exact successor and not merely a different id, so a gap would fail as well.
      EXPECT_EQ(next, newest + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Defaults a plain insert picks up.

TEST_F(PosDbConstraints, DefaultsOfAPlainInsert) {
  Database& db = m.db();
  // Local to this test because no other test shares the pairing of an insert with a single
  // condition.
  struct DefaultCase {
    const char* insert;
    const char* check;  // a query returning 1 when every default is as expected
  };
  // Each check is one AND chain that SQLite evaluates to 1 only if every part holds; an unexpected
  // NULL gives NULL or 0. The GLOB pattern accepts the form 2026-03-01 10:00:00 that
  // CURRENT_TIMESTAMP produces. The typeof tests confirm that a default written as 0 is stored as
  // a real number in a REAL column.
  const std::vector<DefaultCase> cases = {
      {"INSERT INTO products (name) VALUES ('P')",
       "SELECT type = 'stockable' AND deleted_at IS NULL AND created_at GLOB "
       "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' FROM products"},
      {"INSERT INTO product_skus (sku) VALUES ('X')",
       "SELECT cost_price = 0 AND sale_price = 0 AND tax_percent = 0 AND tax_type = 'percent' AND "
       "discount_percent = 0 AND discount_type = 'percent' AND overhead_cost = 0 AND overhead_type = 'fixed' AND "
       "wholesale_price = 0 AND online_price = 0 AND typeof(wholesale_price) = 'real' FROM product_skus"},
      {"INSERT INTO categories (name) VALUES ('C')",
       "SELECT parent_id IS NULL AND is_serial_enabled = 0 AND is_expiry_enabled = 0 FROM categories"},
      {"INSERT INTO stock_transactions (sku_id, branch_id, type, quantity) VALUES (1, 1, 'in', 2)",
       "SELECT cost_price = 0 AND is_synced = 0 AND batch_id IS NULL AND source_type IS NULL AND "
       "source_id IS NULL AND related_branch_id IS NULL FROM stock_transactions"},
      {"INSERT INTO serial_registry (sku_id, branch_id, serial_number) VALUES (1, 1, 'SN')",
       "SELECT status = 'available' AND batch_id IS NULL FROM serial_registry"},
      {"INSERT INTO purchase_orders (order_date) VALUES ('2026-03-01')",
       "SELECT status = 'draft' AND total = 0 AND is_synced = 0 AND updated_at IS NOT NULL FROM purchase_orders"},
      {"INSERT INTO purchase_payments (payment_date) VALUES ('2026-03-01')",
       "SELECT payment_type = 'cash' AND amount = 0 FROM purchase_payments"},
      {"INSERT INTO rental_assets (name) VALUES ('A')",
       "SELECT status = 'available' AND is_active = 1 AND is_synced = 0 AND rate_daily = 0 AND "
       "current_meter = 0 AND typeof(rate_daily) = 'real' FROM rental_assets"},
      {"INSERT INTO rental_deals (deal_name) VALUES ('D')",
       "SELECT status = 'open' AND total_amount = 0 AND supplier_cost = 0 AND is_synced = 0 FROM rental_deals"},
      {"INSERT INTO rental_deal_items (deal_id) VALUES (NULL)", "SELECT qty = 1 FROM rental_deal_items"},
      {"INSERT INTO rental_service_logs (deal_id) VALUES (NULL)",
       "SELECT status = 'pending' FROM rental_service_logs"},
      {"INSERT INTO barcode_templates (template_name) VALUES ('T')",
       "SELECT is_default = 0 FROM barcode_templates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insert);
    // The checks select from the whole table without a WHERE clause. These tables start empty, and
    // the rollback removes the inserted row again, so each query sees just the row of its own
    // case.
    db.executeScript("SAVEPOINT default_case");
    // Called directly and not through resultOf: an insert that fails here throws and ends the
    // test, since there would be no row to check.
    db.executeScript(c.insert);
    EXPECT_EQ(count(db, c.check), 1) << c.check;
    db.executeScript("ROLLBACK TO default_case; RELEASE default_case");
  }
}

// ---------------------------------------------------------------------------
// The invoice type that the traceability step adds.

TEST(PosDbInvoiceType, InvoicesEndWithATypeThatDefaultsToSale) {
  test::MigratedPos m;
  // invoices is not in tableSpecs, so its column list is read here and only the last entry is
  // compared.
  const auto cols = columnsOf(m.db(), "invoices");
  // Must be fatal, because calling back() on an empty vector is undefined. It is empty when the
  // table does not exist.
  ASSERT_FALSE(cols.empty());
  // Being last is part of the expectation: SQLite's ALTER TABLE ADD COLUMN appends at the end, so
  // a later step that adds another column to invoices needs this check adapted. The default is SQL
  // source text and so keeps its quotes.
  EXPECT_EQ(cols.back(), (Column{"invoice_type", "TEXT", 0, std::string("'sale'"), 0}));
  // Leaves invoice_type out so that the default applies, and also shows that an invoice can be
  // inserted with nothing but a date.
  m.db().executeScript("INSERT INTO invoices (invoice_date) VALUES ('2026-03-01T10:00:00.000Z')");
  auto st = m.db().prepare("SELECT invoice_type FROM invoices");
  ASSERT_TRUE(st.step());
  // The stored value has no quotes, in contrast to the default text compared above.
  EXPECT_EQ(st.getText(0), "sale");
}

}  // namespace
}  // namespace tradevane::db
