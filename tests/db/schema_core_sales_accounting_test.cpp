// Shape and constraints of the organisation, party, sales and accounting
// tables of a freshly migrated pos.db. The expected columns below are written
// out by hand from the table definitions, not derived from the scripts, so a
// slip in either shows up here.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
// Expected shape

struct Col {
  const char* name;
  const char* type;
  int notnull;
  const char* dflt;  // nullptr: no default
  int pk;
};

constexpr const char* kNoDefault = nullptr;
constexpr const char* kNow = "CURRENT_TIMESTAMP";

Col id() { return {"id", "INTEGER", 0, kNoDefault, 1}; }
Col col(const char* name, const char* type) { return {name, type, 0, kNoDefault, 0}; }
Col req(const char* name, const char* type) { return {name, type, 1, kNoDefault, 0}; }
Col def(const char* name, const char* type, const char* dflt) { return {name, type, 0, dflt, 0}; }

const std::vector<std::pair<std::string, std::vector<Col>>>& expectedTables() {
  static const std::vector<std::pair<std::string, std::vector<Col>>> tables = {
      // Accounting book
      {"fiscal_periods",
       {id(), req("name", "TEXT"), req("start_date", "TEXT"), req("end_date", "TEXT"),
        def("is_closed", "INTEGER", "0")}},
      {"accounts",
       {id(), col("parent_id", "INTEGER"), req("branch_id", "INTEGER"), req("currency_id", "INTEGER"),
        req("name", "TEXT"), col("code", "TEXT"), req("slug", "TEXT"), req("type", "TEXT"),
        def("level", "INTEGER", "1"), def("is_group", "INTEGER", "0"), def("is_system", "INTEGER", "0"),
        def("opening_balance_cents", "BIGINT", "0"), def("is_active", "INTEGER", "1"),
        def("is_synced", "INTEGER", "0"), def("created_at", "DATETIME", kNow), col("user_id", "INTEGER"),
        col("account_relation_type", "TEXT")}},
      {"vouchers",
       {id(), req("uuid", "TEXT"), req("branch_id", "INTEGER"), col("fiscal_period_id", "INTEGER"),
        req("currency_id", "INTEGER"), def("exchange_rate", "REAL", "1.0"), req("voucher_type", "TEXT"),
        def("status", "TEXT", "'draft'"), col("reference", "TEXT"), col("description", "TEXT"),
        req("voucher_date", "TEXT"), def("total_debit_cents", "BIGINT", "0"),
        def("total_credit_cents", "BIGINT", "0"), col("posted_by", "INTEGER"),
        def("created_at", "DATETIME", kNow), col("posted_at", "DATETIME")}},
      {"cost_centers", {id(), req("branch_id", "INTEGER"), req("name", "TEXT"), col("code", "TEXT")}},
      {"voucher_lines",
       {id(), req("voucher_id", "INTEGER"), req("account_id", "INTEGER"), col("party_id", "INTEGER"),
        col("cost_center_id", "INTEGER"), def("debit_cents", "BIGINT", "0"), def("credit_cents", "BIGINT", "0"),
        col("description", "TEXT")}},
      {"journal_entries",
       {id(), req("voucher_id", "INTEGER"), req("account_id", "INTEGER"), col("party_id", "INTEGER"),
        req("entry_date", "TEXT"), def("debit_cents", "BIGINT", "0"), def("credit_cents", "BIGINT", "0"),
        def("created_at", "DATETIME", kNow)}},
      {"account_ledger",
       {id(), req("account_id", "INTEGER"), req("journal_entry_id", "INTEGER"), req("entry_date", "TEXT"),
        def("balance_cents", "BIGINT", "0")}},
      {"tax_lines",
       {id(), col("voucher_line_id", "INTEGER"), req("tax_name", "TEXT"), req("tax_rate", "REAL"),
        req("tax_amount_cents", "BIGINT")}},
      {"fixed_assets",
       {id(), col("account_id", "INTEGER"), col("depreciation_account_id", "INTEGER"), req("name", "TEXT"),
        req("purchase_date", "TEXT"), req("purchase_value_cents", "BIGINT"),
        def("salvage_value_cents", "BIGINT", "0"), req("useful_life_months", "INTEGER"),
        req("current_value_cents", "BIGINT")}},
      {"budgets",
       {id(), col("fiscal_period_id", "INTEGER"), col("account_id", "INTEGER"),
        req("allocated_amount_cents", "BIGINT"), def("spent_amount_cents", "BIGINT", "0")}},
      {"reconciliation_history",
       {id(), col("account_id", "INTEGER"), req("statement_date", "TEXT"), req("statement_balance_cents", "BIGINT"),
        req("ledger_balance_cents", "BIGINT"), def("is_reconciled", "INTEGER", "0")}},
      {"audit_logs",
       {id(), req("action", "TEXT"), req("table_name", "TEXT"), req("record_id", "INTEGER"),
        col("user_id", "INTEGER"), def("timestamp", "DATETIME", kNow), col("payload", "JSON")}},

      // Organisation
      {"companies",
       {id(), req("name", "TEXT"), col("legal_name", "TEXT"), col("company_code", "TEXT"), col("industry", "TEXT"),
        col("ownership", "TEXT"), col("founded_year", "TEXT"), col("ntn", "TEXT"), col("strn", "TEXT"),
        def("is_active", "BOOLEAN", "1"), col("filer_status", "TEXT"), def("currency", "TEXT", "'PKR'"),
        def("default_tax", "REAL", "18.0"), col("fiscal_year", "TEXT"), col("email", "TEXT"), col("phone", "TEXT"),
        col("support_phone", "TEXT"), col("website", "TEXT"), col("address", "TEXT"), col("logo", "TEXT")}},
      {"branches",
       {id(), req("company_id", "INTEGER"), req("name", "TEXT"), col("code", "TEXT"), col("type", "TEXT"),
        col("address", "TEXT"), col("city", "TEXT"), col("state", "TEXT"), col("country", "TEXT"),
        col("postal_code", "TEXT"), col("manager", "TEXT"), col("phone", "TEXT"), col("email", "TEXT"),
        col("currency", "TEXT"), col("default_tax", "REAL"), def("is_active", "BOOLEAN", "1"),
        col("notes", "TEXT")}},

      // Parties and their groups
      {"user_roles",
       {id(), req("name", "TEXT"), col("company_id", "INTEGER"), def("is_synced", "INTEGER", "1")}},
      {"user_permissions",
       {id(), req("name", "TEXT"), col("module", "TEXT"), def("is_synced", "INTEGER", "1")}},
      {"user_role_permissions",
       {id(), col("role_id", "INTEGER"), col("permission_id", "INTEGER"), def("is_synced", "INTEGER", "1")}},
      {"user_teams",
       {id(), col("company_id", "INTEGER"), req("name", "TEXT"), def("is_synced", "INTEGER", "1")}},
      {"users",
       {id(), req("name", "TEXT"), col("username", "TEXT"), col("email", "TEXT"), col("password", "TEXT"),
        col("team_id", "INTEGER"), col("branch_id", ""), col("cnic", "TEXT"), def("is_active", "INTEGER", "1"),
        col("job_title", "TEXT"), col("phone", "TEXT"), col("mobile", "TEXT"), col("address_line1", "TEXT"),
        col("address_line2", "TEXT"), col("city", "TEXT"), col("state", "TEXT"), col("country", "TEXT"),
        col("avatar", "TEXT"), def("is_synced", "INTEGER", "1")}},
      {"user_companies",
       {id(), col("user_id", "INTEGER"), col("company_id", "INTEGER"), col("branch_id", "INTEGER"),
        def("role_type", "TEXT", "'employee'"), def("is_synced", "INTEGER", "1")}},
      {"user_attributes",
       {id(), col("user_id", "INTEGER"), col("company_id", "INTEGER"), col("attribute_name", "TEXT"),
        col("value", "TEXT"), def("attribute_type", "TEXT", "'string'"), def("is_synced", "INTEGER", "1")}},

      // Sales
      {"invoices",
       {id(), col("uuid", "TEXT"), col("company_id", "INTEGER"), col("branch_id", "INTEGER"),
        col("customer_id", "INTEGER"), col("invoice_no", "TEXT"), req("invoice_date", "TEXT"),
        col("due_date", "TEXT"), col("delivery_date", "TEXT"), def("is_delivery", "INTEGER", "0"),
        def("total_amount", "REAL", "0"), def("paid_amount", "REAL", "0"), def("balance_amount", "REAL", "0"),
        def("status", "TEXT", "'draft'"), def("is_synced", "INTEGER", "0"), def("created_at", "DATETIME", kNow),
        def("updated_at", "DATETIME", kNow), col("deleted_at", "DATETIME"),
        def("invoice_type", "TEXT", "'sale'")}},
      {"invoice_items",
       {id(), col("uuid", "TEXT"), col("invoice_id", "INTEGER"), col("product_id", "INTEGER"),
        col("variant_id", "INTEGER"), def("quantity", "REAL", "0"), def("quantity_consume", "REAL", "0"),
        def("unit_price", "REAL", "0"), def("cost_price", "REAL", "0"), def("tax_val", "REAL", "0"),
        def("discount_val", "REAL", "0"), def("total", "REAL", "0"), col("attributes", "TEXT"),
        def("created_at", "DATETIME", kNow), def("updated_at", "DATETIME", kNow), col("product_name", "TEXT")}},
      {"invoice_payments",
       {id(), col("uuid", "TEXT"), col("invoice_id", "INTEGER"), col("company_id", "INTEGER"),
        col("branch_id", "INTEGER"), def("amount", "REAL", "0"), def("payment_method", "TEXT", "'cash'"),
        req("payment_date", "TEXT"), col("reference", "TEXT"), def("is_synced", "INTEGER", "0"),
        def("created_at", "DATETIME", kNow), def("updated_at", "DATETIME", kNow)}},
      {"packages",
       {id(), col("uuid", "TEXT"), req("package_name", "TEXT"), def("customer_id", "INTEGER", "0"),
        def("customer_name", "TEXT", "'Walk-in'"), def("total_amount", "REAL", "0"), col("notes", "TEXT"),
        def("is_synced", "INTEGER", "0"), def("created_at", "DATETIME", kNow), def("updated_at", "DATETIME", kNow)}},
      {"package_items",
       {id(), col("uuid", "TEXT"), req("package_id", "INTEGER"), req("product_id", "INTEGER"),
        col("variant_id", "INTEGER"), col("product_name", "TEXT"), def("quantity", "REAL", "1"),
        def("unit_price", "REAL", "0"), def("tax_val", "REAL", "0"), def("discount_val", "REAL", "0"),
        def("total", "REAL", "0"), col("attributes", "TEXT"), def("created_at", "DATETIME", kNow)}},
  };
  return tables;
}

// Indexes made by CREATE INDEX: name -> indexed columns, per table.
const std::map<std::string, std::map<std::string, std::vector<std::string>>>& expectedNamedIndexes() {
  static const std::map<std::string, std::map<std::string, std::vector<std::string>>> indexes = {
      {"vouchers", {{"idx_voucher_status_date", {"status", "voucher_date"}}}},
      {"account_ledger", {{"idx_ledger_running_bal", {"account_id", "entry_date"}}}},
      {"journal_entries", {{"idx_journal_party", {"party_id"}}}},
      {"accounts", {{"idx_accounts_hierarchy", {"parent_id", "level"}}}},
      {"branches", {{"idx_branches_company_id", {"company_id"}}}},
      {"invoices",
       {{"idx_invoices_type", {"invoice_type"}}, {"idx_invoices_branch_type", {"branch_id", "invoice_type"}}}},
      {"invoice_items", {{"idx_invoice_items_product_name", {"product_name"}}}},
  };
  return indexes;
}

// UNIQUE constraints, as the column lists they cover, per table.
const std::map<std::string, std::set<std::vector<std::string>>>& expectedUniques() {
  static const std::map<std::string, std::set<std::vector<std::string>>> uniques = {
      {"accounts", {{"code"}, {"slug"}}},
      {"vouchers", {{"uuid"}}},
      {"cost_centers", {{"code"}}},
      {"companies", {{"company_code"}}},
      {"user_role_permissions", {{"role_id", "permission_id"}}},
      {"users", {{"username"}, {"email"}}},
      {"invoices", {{"uuid"}, {"invoice_no"}}},
      {"invoice_items", {{"uuid"}}},
      {"invoice_payments", {{"uuid"}}},
      {"packages", {{"uuid"}}},
      {"package_items", {{"uuid"}}},
  };
  return uniques;
}

struct Fk {
  std::string from;
  std::string table;
  std::string to;
  std::string onDelete;
  bool operator<(const Fk& o) const {
    return std::tie(from, table, to, onDelete) < std::tie(o.from, o.table, o.to, o.onDelete);
  }
  bool operator==(const Fk& o) const { return !(*this < o) && !(o < *this); }
};

// Declared foreign keys; every table not listed has none.
const std::map<std::string, std::set<Fk>>& expectedForeignKeys() {
  static const std::map<std::string, std::set<Fk>> fks = {
      {"accounts", {{"parent_id", "accounts", "id", "RESTRICT"}}},
      {"vouchers", {{"fiscal_period_id", "fiscal_periods", "id", "NO ACTION"}}},
      {"voucher_lines",
       {{"voucher_id", "vouchers", "id", "CASCADE"},
        {"account_id", "accounts", "id", "NO ACTION"},
        {"cost_center_id", "cost_centers", "id", "NO ACTION"}}},
      {"journal_entries",
       {{"voucher_id", "vouchers", "id", "NO ACTION"}, {"account_id", "accounts", "id", "NO ACTION"}}},
      {"account_ledger",
       {{"account_id", "accounts", "id", "NO ACTION"}, {"journal_entry_id", "journal_entries", "id", "NO ACTION"}}},
      {"tax_lines", {{"voucher_line_id", "voucher_lines", "id", "CASCADE"}}},
      {"fixed_assets",
       {{"account_id", "accounts", "id", "NO ACTION"}, {"depreciation_account_id", "accounts", "id", "NO ACTION"}}},
      {"budgets",
       {{"fiscal_period_id", "fiscal_periods", "id", "NO ACTION"}, {"account_id", "accounts", "id", "NO ACTION"}}},
      {"reconciliation_history", {{"account_id", "accounts", "id", "NO ACTION"}}},
      {"branches", {{"company_id", "companies", "id", "CASCADE"}}},
      {"package_items", {{"package_id", "packages", "id", "CASCADE"}}},
  };
  return fks;
}

// ---------------------------------------------------------------------------
// Fixture: a fresh, fully migrated pos.db in its own folder.

std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  for (const auto& [name, cols] : expectedTables()) names.push_back(name);
  return names;
}

class PosSchemaTest : public ::testing::Test {
 protected:
  // Migrating from scratch takes a while, so the suite migrates one database
  // through the service and every test starts from a copy of that file.
  static void SetUpTestSuite() {
    if (!template_) template_ = new test::MigratedPos();
  }
  static void TearDownTestSuite() {
    delete template_;
    template_ = nullptr;
  }

  void SetUp() override { pos_ = test::MigratedPos::copyOf(*template_); }
  void TearDown() override { pos_.reset(); }

  Database& db() { return pos_->db(); }

  // The extended result code of a failed statement, or 0 when it ran.
  int codeOf(const std::string& sql, const std::vector<Value>& values = {}) {
    try {
      db().execute(sql, values);
      return 0;
    } catch (const DbError& e) {
      return e.code();
    }
  }

  std::int64_t count(const std::string& sql, const std::vector<Value>& values = {}) {
    auto n = db().queryInt(sql, values);
    return n.value_or(-1);
  }

  std::string typeOf(const std::string& sql) {
    auto st = db().prepare(sql);
    if (!st.step()) return "<no row>";
    return st.getText(0);
  }

  const Migration* migration(std::int64_t version) {
    if (migrations_.empty()) migrations_ = posMigrations();
    for (const auto& m : migrations_)
      if (m.version == version) return &m;
    return nullptr;
  }

  static inline test::MigratedPos* template_ = nullptr;
  std::unique_ptr<test::MigratedPos> pos_;
  std::vector<Migration> migrations_;
};

struct ActualCol {
  std::string name, type;
  int notnull;
  std::optional<std::string> dflt;
  int pk;
};

std::vector<ActualCol> tableInfo(Database& db, const std::string& table) {
  std::vector<ActualCol> cols;
  auto st = db.prepare("PRAGMA table_info(" + table + ")");
  while (st.step())
    cols.push_back({st.getText(1), st.getText(2), static_cast<int>(st.getInt(3)), st.getOptText(4),
                    static_cast<int>(st.getInt(5))});
  return cols;
}

std::vector<std::string> indexColumns(Database& db, const std::string& index) {
  std::vector<std::string> cols;
  auto st = db.prepare("PRAGMA index_info(\"" + index + "\")");
  while (st.step()) cols.push_back(st.getText(2));
  return cols;
}

// ---------------------------------------------------------------------------
// Shape

TEST_F(PosSchemaTest, EveryTableHasItsColumnsInOrder) {
  for (const auto& [table, expected] : expectedTables()) {
    SCOPED_TRACE(table);
    auto actual = tableInfo(db(), table);
    ASSERT_EQ(actual.size(), expected.size()) << "column count of " << table;
    for (size_t i = 0; i < expected.size(); ++i) {
      const Col& e = expected[i];
      const ActualCol& a = actual[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(a.name, e.name) << "column #" << i + 1;
      EXPECT_EQ(a.type, e.type);
      EXPECT_EQ(a.notnull, e.notnull);
      if (e.dflt == nullptr)
        EXPECT_FALSE(a.dflt.has_value()) << "unexpected default " << a.dflt.value_or("");
      else
        EXPECT_EQ(a.dflt.value_or("<none>"), e.dflt);
      EXPECT_EQ(a.pk, e.pk);
    }
  }
}

TEST_F(PosSchemaTest, NamedIndexesAndUniqueConstraintsAreExactlyTheDeclaredOnes) {
  for (const auto& table : tableNames()) {
    SCOPED_TRACE(table);
    std::map<std::string, std::vector<std::string>> named;
    std::set<std::vector<std::string>> uniques;
    std::vector<std::pair<std::string, std::string>> found;  // name, origin
    {
      auto st = db().prepare("PRAGMA index_list(" + table + ")");
      while (st.step()) found.emplace_back(st.getText(1), st.getText(3));
    }
    for (const auto& [name, origin] : found) {
      if (origin == "c") {
        named[name] = indexColumns(db(), name);
      } else if (origin == "u") {
        uniques.insert(indexColumns(db(), name));
      } else {
        ADD_FAILURE() << "unexpected index " << name << " of origin " << origin;
      }
    }
    auto ni = expectedNamedIndexes().find(table);
    EXPECT_EQ(named, ni == expectedNamedIndexes().end() ? decltype(named){} : ni->second);
    auto ui = expectedUniques().find(table);
    EXPECT_EQ(uniques, ui == expectedUniques().end() ? decltype(uniques){} : ui->second);
  }
}

TEST_F(PosSchemaTest, NamedIndexesAreNotUnique) {
  for (const auto& [table, indexes] : expectedNamedIndexes()) {
    auto st = db().prepare("PRAGMA index_list(" + table + ")");
    while (st.step()) {
      if (indexes.count(st.getText(1))) {
        EXPECT_EQ(st.getInt(2), 0) << st.getText(1);
      }
    }
  }
}

TEST_F(PosSchemaTest, ForeignKeysAreExactlyTheDeclaredOnes) {
  for (const auto& table : tableNames()) {
    SCOPED_TRACE(table);
    std::set<Fk> actual;
    auto st = db().prepare("PRAGMA foreign_key_list(" + table + ")");
    while (st.step()) actual.insert({st.getText(3), st.getText(2), st.getText(4), st.getText(6)});
    auto it = expectedForeignKeys().find(table);
    EXPECT_EQ(actual, it == expectedForeignKeys().end() ? std::set<Fk>{} : it->second);
  }
}

TEST_F(PosSchemaTest, TablesStartEmptyAndCarryNoTriggers) {
  for (const auto& table : tableNames()) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1", {table}), 0);
  }
}

// ---------------------------------------------------------------------------
// CHECK and NOT NULL constraints

struct ConstraintCase {
  const char* sql;
  int code;  // 0: accepted
};

class PosSchemaConstraintTest : public PosSchemaTest {
 protected:
  void SetUp() override {
    PosSchemaTest::SetUp();
    if (HasFatalFailure()) return;
    db().executeScript(
        "INSERT INTO accounts (id, branch_id, currency_id, name, code, slug, type) "
        "VALUES (1, 1, 1, 'Cash', '1001', 'cash', 'asset');"
        "INSERT INTO vouchers (id, uuid, branch_id, currency_id, voucher_type, voucher_date) "
        "VALUES (1, 'v-1', 1, 1, 'journal', '2026-03-01');"
        "INSERT INTO packages (id, package_name) VALUES (1, 'DEAL-1');");
  }

  void runCases(const std::vector<ConstraintCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(codeOf(c.sql), c.code) << c.sql;
  }
};

constexpr int kCheck = SQLITE_CONSTRAINT_CHECK;
constexpr int kNotNull = SQLITE_CONSTRAINT_NOTNULL;
constexpr int kUnique = SQLITE_CONSTRAINT_UNIQUE;
constexpr int kForeignKey = SQLITE_CONSTRAINT_FOREIGNKEY;

TEST_F(PosSchemaConstraintTest, PartyTypesAreLimitedToTheFiveKinds) {
  runCases({
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'employee')", 0},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'customer')", 0},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'supplier')", 0},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'partner')", 0},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'investor')", 0},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'vendor')", kCheck},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, 'Customer')", kCheck},
      {"INSERT INTO user_companies (user_id, role_type) VALUES (1, '')", kCheck},
  });
  db().execute("INSERT INTO user_companies (id, user_id) VALUES (100, 7)");
  EXPECT_EQ(typeOf("SELECT role_type FROM user_companies WHERE id = 100"), "employee");
}

TEST_F(PosSchemaConstraintTest, InvoiceStatusIsOneOfTheFifteenLowerCaseValues) {
  std::vector<ConstraintCase> cases;
  static const char* kAllowed[] = {"draft", "quotation", "sent", "pending_payment", "processing",
                                   "shipped", "delivered", "paid", "partial", "unpaid",
                                   "overdue", "hold", "returned", "cancelled", "bad_debt"};
  std::vector<std::string> sqls;
  for (const char* s : kAllowed)
    sqls.push_back(std::string("INSERT INTO invoices (invoice_date, status) VALUES ('2026-03-01T10:00:00.000Z', '") +
                   s + "')");
  for (const auto& sql : sqls) cases.push_back({sql.c_str(), 0});
  cases.push_back({"INSERT INTO invoices (invoice_date, status) VALUES ('2026-03-01', 'PAID')", kCheck});
  cases.push_back({"INSERT INTO invoices (invoice_date, status) VALUES ('2026-03-01', 'void')", kCheck});
  cases.push_back({"INSERT INTO invoices (invoice_date, status) VALUES ('2026-03-01', 'refunded')", kCheck});
  cases.push_back({"INSERT INTO invoices (status) VALUES ('paid')", kNotNull});
  runCases(cases);
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 15);
  EXPECT_EQ(codeOf("UPDATE invoices SET status = 'archived' WHERE status = 'paid'"), kCheck);
}

TEST_F(PosSchemaConstraintTest, PaymentMethodsAreLimited) {
  runCases({
      {"INSERT INTO invoice_payments (payment_method, payment_date) VALUES ('cash', '2026-03-01')", 0},
      {"INSERT INTO invoice_payments (payment_method, payment_date) VALUES ('bank', '2026-03-01')", 0},
      {"INSERT INTO invoice_payments (payment_method, payment_date) VALUES ('card', '2026-03-01')", 0},
      {"INSERT INTO invoice_payments (payment_method, payment_date) VALUES ('online', '2026-03-01')", 0},
      {"INSERT INTO invoice_payments (payment_method, payment_date) VALUES ('cheque', '2026-03-01')", 0},
      {"INSERT INTO invoice_payments (payment_method, payment_date) VALUES ('credit', '2026-03-01')", kCheck},
      {"INSERT INTO invoice_payments (payment_method) VALUES ('cash')", kNotNull},
  });
  db().execute("INSERT INTO invoice_payments (id, payment_date) VALUES (100, '2026-03-01')");
  EXPECT_EQ(typeOf("SELECT payment_method FROM invoice_payments WHERE id = 100"), "cash");
}

TEST_F(PosSchemaConstraintTest, AccountTypesAndRequiredColumns) {
  runCases({
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'A', 'a', 'asset')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'L', 'l', 'liability')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'E', 'e', 'equity')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'I', 'i', 'income')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'X', 'x', 'expense')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'R', 'r', 'revenue')", kCheck},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug) VALUES (1, 1, 'N', 'n')", kNotNull},
      {"INSERT INTO accounts (branch_id, currency_id, name, type) VALUES (1, 1, 'N', 'asset')", kNotNull},
      {"INSERT INTO accounts (currency_id, name, slug, type) VALUES (1, 'N', 'n2', 'asset')", kNotNull},
      {"INSERT INTO accounts (branch_id, name, slug, type) VALUES (1, 'N', 'n3', 'asset')", kNotNull},
  });
}

TEST_F(PosSchemaConstraintTest, VoucherTypesAndStatusesAreLimited) {
  runCases({
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t1', 1, 1, 'sale', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t2', 1, 1, 'purchase', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t3', 1, 1, 'receipt', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t4', 1, 1, 'payment', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t5', 1, 1, 'journal', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t6', 1, 1, 'contra', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t7', 1, 1, 'depreciation', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('t8', 1, 1, 'transfer', '2026-03-01')", kCheck},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date) "
       "VALUES ('s1', 1, 1, 'journal', 'draft', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date) "
       "VALUES ('s2', 1, 1, 'journal', 'posted', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date) "
       "VALUES ('s3', 1, 1, 'journal', 'voided', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date) "
       "VALUES ('s4', 1, 1, 'journal', 'reversed', '2026-03-01')", 0},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date) "
       "VALUES ('s5', 1, 1, 'journal', 'open', '2026-03-01')", kCheck},
      {"INSERT INTO vouchers (branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES (1, 1, 'journal', '2026-03-01')", kNotNull},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type) VALUES ('d1', 1, 1, 'journal')", kNotNull},
      {"INSERT INTO fiscal_periods (name, start_date, end_date, is_closed) VALUES ('P1', 'a', 'b', 0)", 0},
      {"INSERT INTO fiscal_periods (name, start_date, end_date, is_closed) VALUES ('P2', 'a', 'b', 1)", 0},
      {"INSERT INTO fiscal_periods (name, start_date, end_date, is_closed) VALUES ('P3', 'a', 'b', 2)", kCheck},
  });
  EXPECT_EQ(typeOf("SELECT status FROM vouchers WHERE uuid = 't1'"), "draft");
  EXPECT_EQ(codeOf("UPDATE vouchers SET status = 'cancelled' WHERE uuid = 't1'"), kCheck);
}

TEST_F(PosSchemaConstraintTest, RequiredColumnsOfOrganisationPartiesAndPackages) {
  runCases({
      {"INSERT INTO companies (legal_name) VALUES ('No trading name')", kNotNull},
      {"INSERT INTO companies (id, name) VALUES (1, 'Shop')", 0},
      {"INSERT INTO branches (name) VALUES ('No company')", kNotNull},
      {"INSERT INTO branches (company_id) VALUES (1)", kNotNull},
      {"INSERT INTO users (email) VALUES ('nobody@example.com')", kNotNull},
      {"INSERT INTO user_roles (company_id) VALUES ('customer')", kNotNull},
      {"INSERT INTO packages (customer_id) VALUES (3)", kNotNull},
      {"INSERT INTO package_items (product_id) VALUES (1)", kNotNull},
      {"INSERT INTO package_items (package_id) VALUES (1)", kNotNull},
      {"INSERT INTO voucher_lines (account_id, debit_cents) VALUES (1, 100)", kNotNull},
      {"INSERT INTO voucher_lines (voucher_id, debit_cents) VALUES (1, 100)", kNotNull},
  });
}

// ---------------------------------------------------------------------------
// UNIQUE constraints

TEST_F(PosSchemaConstraintTest, UniqueColumnsRefuseDuplicatesButAllowManyNulls) {
  runCases({
      // Users: e-mail and username unique where present.
      {"INSERT INTO users (name, email, username) VALUES ('A', 'a@shop.pk', 'a')", 0},
      {"INSERT INTO users (name, email, username) VALUES ('B', 'a@shop.pk', 'b')", kUnique},
      {"INSERT INTO users (name, email, username) VALUES ('C', 'c@shop.pk', 'a')", kUnique},
      {"INSERT INTO users (name) VALUES ('Walk-in 1')", 0},
      {"INSERT INTO users (name) VALUES ('Walk-in 2')", 0},
      // Account codes are unique across the whole chart, whatever the parent.
      {"INSERT INTO accounts (parent_id, branch_id, currency_id, name, code, slug, type) "
       "VALUES (1, 1, 1, 'Petty cash', '1001', 'petty-cash', 'asset')", kUnique},
      {"INSERT INTO accounts (parent_id, branch_id, currency_id, name, code, slug, type) "
       "VALUES (1, 1, 1, 'Petty cash', '1002', 'petty-cash', 'asset')", 0},
      // Same name, different slug: fine; same slug: refused.
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'Cash', 'cash-2', 'asset')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'Till', 'cash', 'asset')",
       kUnique},
      // Accounts without a code are allowed in any number.
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'N1', 'n1', 'asset')", 0},
      {"INSERT INTO accounts (branch_id, currency_id, name, slug, type) VALUES (1, 1, 'N2', 'n2', 'asset')", 0},
      // A role holds a permission at most once.
      {"INSERT INTO user_role_permissions (role_id, permission_id) VALUES (1, 2)", 0},
      {"INSERT INTO user_role_permissions (role_id, permission_id) VALUES (1, 3)", 0},
      {"INSERT INTO user_role_permissions (role_id, permission_id) VALUES (2, 2)", 0},
      {"INSERT INTO user_role_permissions (role_id, permission_id) VALUES (1, 2)", kUnique},
      // Invoice numbers and uuids.
      {"INSERT INTO invoices (uuid, invoice_no, invoice_date) VALUES ('u-1', 'GB00001', '2026-03-01')", 0},
      {"INSERT INTO invoices (uuid, invoice_no, invoice_date) VALUES ('u-2', 'GB00001', '2026-03-01')", kUnique},
      {"INSERT INTO invoices (uuid, invoice_no, invoice_date) VALUES ('u-1', 'GB00002', '2026-03-01')", kUnique},
      {"INSERT INTO invoices (invoice_date) VALUES ('2026-03-01')", 0},
      {"INSERT INTO invoices (invoice_date) VALUES ('2026-03-01')", 0},
      {"INSERT INTO invoice_items (uuid, invoice_id) VALUES ('l-1', 1)", 0},
      {"INSERT INTO invoice_items (uuid, invoice_id) VALUES ('l-1', 1)", kUnique},
      {"INSERT INTO invoice_payments (uuid, payment_date) VALUES ('p-1', '2026-03-01')", 0},
      {"INSERT INTO invoice_payments (uuid, payment_date) VALUES ('p-1', '2026-03-01')", kUnique},
      {"INSERT INTO packages (uuid, package_name) VALUES ('k-1', 'DEAL-2')", 0},
      {"INSERT INTO packages (uuid, package_name) VALUES ('k-1', 'DEAL-3')", kUnique},
      {"INSERT INTO package_items (uuid, package_id, product_id) VALUES ('pi-1', 1, 5)", 0},
      {"INSERT INTO package_items (uuid, package_id, product_id) VALUES ('pi-1', 1, 6)", kUnique},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
       "VALUES ('v-1', 1, 1, 'journal', '2026-03-02')", kUnique},
      {"INSERT INTO cost_centers (branch_id, name, code) VALUES (1, 'Front', 'CC1')", 0},
      {"INSERT INTO cost_centers (branch_id, name, code) VALUES (1, 'Back', 'CC1')", kUnique},
      {"INSERT INTO companies (name, company_code) VALUES ('One', 'NK')", 0},
      {"INSERT INTO companies (name, company_code) VALUES ('Two', 'NK')", kUnique},
  });
}

TEST_F(PosSchemaTest, DuplicateEmailReportsTheUsersEmailConstraint) {
  db().execute("INSERT INTO users (name, email) VALUES ('Asad', 'asad@shop.pk')");
  try {
    db().execute("INSERT INTO users (name, email) VALUES ('Other', 'asad@shop.pk')");
    FAIL() << "duplicate e-mail accepted";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code(), 2067);
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: users.email"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------
// Foreign keys: cascades and refusals

TEST_F(PosSchemaTest, DeletingACompanyDeletesOnlyItsBranches) {
  db().executeScript(
      "INSERT INTO companies (id, name) VALUES (1, 'Shop'), (2, 'Other');"
      "INSERT INTO branches (company_id, name, code) VALUES (1, 'Main', 'MB'), (1, 'Gulberg', 'GB'),"
      " (2, 'Elsewhere', 'EL');");
  db().execute("DELETE FROM companies WHERE id = 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE company_id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM branches"), 1);
  EXPECT_EQ(codeOf("INSERT INTO branches (company_id, name) VALUES (99, 'Orphan')"), kForeignKey);
}

TEST_F(PosSchemaTest, DeletingAVoucherDeletesItsLinesAndTheirTaxLines) {
  db().executeScript(
      "INSERT INTO accounts (id, branch_id, currency_id, name, code, slug, type) VALUES"
      " (1, 1, 1, 'Cash', '1001', 'cash', 'asset'), (2, 1, 1, 'Sales', '4001', 'sales', 'income');"
      "INSERT INTO vouchers (id, uuid, branch_id, currency_id, voucher_type, status, voucher_date) VALUES"
      " (1, 'v-1', 1, 1, 'journal', 'posted', '2026-03-01'), (2, 'v-2', 1, 1, 'receipt', 'posted', '2026-03-02');"
      "INSERT INTO voucher_lines (id, voucher_id, account_id, debit_cents, credit_cents) VALUES"
      " (1, 1, 1, 1250, 0), (2, 1, 2, 0, 1250), (3, 2, 1, 500, 0), (4, 2, 2, 0, 500);"
      "INSERT INTO tax_lines (voucher_line_id, tax_name, tax_rate, tax_amount_cents) VALUES"
      " (2, 'GST', 18.0, 225), (4, 'GST', 18.0, 90);");
  db().execute("DELETE FROM vouchers WHERE id = 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines WHERE voucher_id = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_lines"), 1);
  EXPECT_EQ(count("SELECT voucher_line_id FROM tax_lines"), 4);
}

TEST_F(PosSchemaTest, AccountLinksAreEnforced) {
  db().executeScript(
      "INSERT INTO accounts (id, branch_id, currency_id, name, code, slug, type, is_group) VALUES"
      " (1, 1, 1, 'Assets', '1000', 'assets', 'asset', 1);"
      "INSERT INTO accounts (id, parent_id, branch_id, currency_id, name, code, slug, type) VALUES"
      " (2, 1, 1, 1, 'Cash', '1001', 'cash', 'asset'), (3, 1, 1, 1, 'Bank', '1002', 'bank', 'asset');"
      "INSERT INTO vouchers (id, uuid, branch_id, currency_id, voucher_type, voucher_date) VALUES"
      " (1, 'v-1', 1, 1, 'journal', '2026-03-01');"
      "INSERT INTO voucher_lines (voucher_id, account_id, debit_cents) VALUES (1, 2, 100);");
  // SQLite reports a RESTRICT action under a different extended code than a
  // plain foreign-key failure; the message is the same for both.
  struct Case {
    const char* sql;
    bool refused;
  };
  const Case cases[] = {
      {"DELETE FROM accounts WHERE id = 1", true},  // still has children
      {"DELETE FROM accounts WHERE id = 2", true},  // named by a voucher line
      {"INSERT INTO accounts (parent_id, branch_id, currency_id, name, slug, type) "
       "VALUES (99, 1, 1, 'Lost', 'lost', 'asset')", true},
      {"INSERT INTO voucher_lines (voucher_id, account_id, debit_cents) VALUES (1, 99, 100)", true},
      {"INSERT INTO voucher_lines (voucher_id, account_id, debit_cents) VALUES (99, 2, 100)", true},
      {"INSERT INTO voucher_lines (voucher_id, account_id, cost_center_id) VALUES (1, 2, 99)", true},
      {"INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date, fiscal_period_id) "
       "VALUES ('v-9', 1, 1, 'journal', '2026-03-01', 99)", true},
      {"DELETE FROM accounts WHERE id = 3", false},  // a leaf nobody names
  };
  for (const auto& c : cases) {
    std::string error;
    try {
      db().execute(c.sql);
    } catch (const DbError& e) {
      error = e.what();
    }
    if (c.refused)
      EXPECT_NE(error.find("FOREIGN KEY constraint failed"), std::string::npos) << c.sql << ": " << error;
    else
      EXPECT_EQ(error, "") << c.sql;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 2);
}

TEST_F(PosSchemaTest, DeletingAPackageDeletesItsLines) {
  db().executeScript(
      "INSERT INTO packages (id, package_name, customer_name) VALUES (1, 'DEAL-1', 'Walk-in Customer'),"
      " (2, 'DEAL-2', 'Asad');"
      "INSERT INTO package_items (package_id, product_id, quantity, unit_price, total) VALUES"
      " (1, 5, 2, 100, 200), (1, 6, 1, 50, 50), (2, 5, 1, 100, 100);");
  db().execute("DELETE FROM packages WHERE id = 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM package_items"), 1);
  EXPECT_EQ(count("SELECT package_id FROM package_items"), 2);
  EXPECT_EQ(codeOf("INSERT INTO package_items (package_id, product_id) VALUES (99, 5)"), kForeignKey);
}

// ---------------------------------------------------------------------------
// Values the point of sale stores

TEST_F(PosSchemaTest, DefaultsOfAFreshInvoiceAndPackage) {
  db().execute("INSERT INTO invoices (invoice_date) VALUES ('2026-03-01T10:00:00.000Z')");
  auto st = db().prepare(
      "SELECT status, is_synced, is_delivery, total_amount, invoice_type, created_at, typeof(total_amount),"
      " delivery_date FROM invoices");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getText(0), "draft");
  EXPECT_EQ(st.getInt(1), 0);
  EXPECT_EQ(st.getInt(2), 0);
  EXPECT_EQ(st.getDouble(3), 0.0);
  EXPECT_EQ(st.getText(4), "sale");
  EXPECT_EQ(st.getText(5).size(), 19u) << st.getText(5);  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(st.getText(6), "real");
  EXPECT_TRUE(st.isNull(7));

  db().execute("INSERT INTO packages (package_name) VALUES ('DEAL-1')");
  auto pk = db().prepare("SELECT customer_id, customer_name, is_synced FROM packages");
  ASSERT_TRUE(pk.step());
  EXPECT_EQ(pk.getInt(0), 0);
  EXPECT_EQ(pk.getText(1), "Walk-in");
  EXPECT_EQ(pk.getInt(2), 0);

  db().execute("INSERT INTO package_items (package_id, product_id) VALUES (1, 5)");
  EXPECT_EQ(typeOf("SELECT quantity FROM package_items"), "1.0");
}

TEST_F(PosSchemaTest, TextIdsAndNegativeQuantitiesAreStoredAsGiven) {
  db().executeScript(
      "INSERT INTO invoices (id, invoice_date) VALUES (1, '2026-03-01T10:00:00.000Z');"
      "INSERT INTO invoice_items (invoice_id, product_id, variant_id, quantity, unit_price, total, product_name)"
      " VALUES (1, 'CUSTOM-1772359200000', 'VAR-1772359200000', 1, 250, 250, 'Gift wrap'),"
      " (1, 12, 34, -2, 99.5, -199, 'Tea');"
      "INSERT INTO packages (id, package_name) VALUES (1, 'DEAL-1');"
      "INSERT INTO package_items (package_id, product_id, variant_id, attributes)"
      " VALUES (1, 'CUSTOM-1772359200001', 'VAR-1772359200001', '{}');"
      "INSERT INTO user_roles (name, company_id) VALUES ('Wholesale', 'customer');");
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT typeof(product_id) || ':' || product_id FROM invoice_items WHERE id = 1",
       "text:CUSTOM-1772359200000"},
      {"SELECT typeof(variant_id) || ':' || variant_id FROM invoice_items WHERE id = 1", "text:VAR-1772359200000"},
      {"SELECT typeof(product_id) || ':' || product_id FROM invoice_items WHERE id = 2", "integer:12"},
      {"SELECT typeof(quantity) || ':' || quantity FROM invoice_items WHERE id = 2", "real:-2.0"},
      {"SELECT typeof(total) || ':' || total FROM invoice_items WHERE id = 2", "real:-199.0"},
      {"SELECT typeof(product_id) || ':' || product_id FROM package_items", "text:CUSTOM-1772359200001"},
      {"SELECT typeof(variant_id) || ':' || variant_id FROM package_items", "text:VAR-1772359200001"},
      {"SELECT typeof(company_id) || ':' || company_id FROM user_roles", "text:customer"},
  };
  for (const auto& c : cases) EXPECT_EQ(typeOf(c.sql), c.expected) << c.sql;
}

TEST_F(PosSchemaTest, IdsAreNotReusedAfterADelete) {
  struct Case {
    const char* table;
    const char* insert;
  };
  const Case cases[] = {
      {"invoices", "INSERT INTO invoices (invoice_date) VALUES ('2026-03-01')"},
      {"invoice_items", "INSERT INTO invoice_items (invoice_id) VALUES (1)"},
      {"packages", "INSERT INTO packages (package_name) VALUES ('DEAL')"},
      {"accounts", "INSERT INTO accounts (branch_id, currency_id, name, slug, type) "
                   "VALUES (1, 1, 'A', hex(randomblob(8)), 'asset')"},
      {"vouchers", "INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, voucher_date) "
                   "VALUES (hex(randomblob(8)), 1, 1, 'journal', '2026-03-01')"},
      {"companies", "INSERT INTO companies (name) VALUES ('Shop')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    auto first = db().execute(c.insert).lastInsertId;
    auto second = db().execute(c.insert).lastInsertId;
    db().execute(std::string("DELETE FROM ") + c.table + " WHERE id = ?1", {second});
    auto third = db().execute(c.insert).lastInsertId;
    EXPECT_GT(second, first);
    EXPECT_GT(third, second) << "id of a deleted row was handed out again";
  }
}

// ---------------------------------------------------------------------------
// Through the generic service: flags and text in integer columns

TEST_F(PosSchemaTest, SelectReadsFlagsByDeclaredType) {
  db().executeScript(
      "INSERT INTO companies (id, name, is_active) VALUES (1, 'Shop', 1), (2, 'Closed', 0);"
      "INSERT INTO users (id, name, is_active) VALUES (1, 'Asad', 1), (2, 'Gone', 0);"
      "INSERT INTO user_roles (id, name, company_id) VALUES (1, 'Wholesale', 'customer');");
  auto companies = pos_->service().select(kPosDb, "SELECT is_active FROM companies ORDER BY id", Json::array());
  ASSERT_EQ(companies.size(), 2u);
  EXPECT_EQ(companies[0]["is_active"], Json(true));
  EXPECT_EQ(companies[1]["is_active"], Json(false));

  auto users = pos_->service().select(kPosDb, "SELECT is_active FROM users ORDER BY id", Json::array());
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]["is_active"], Json(1));
  EXPECT_EQ(users[1]["is_active"], Json(0));
  EXPECT_TRUE(users[0]["is_active"].is_number_integer());

  auto roles = pos_->service().select(kPosDb, "SELECT company_id FROM user_roles", Json::array());
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0]["company_id"], Json("customer"));
}

// ---------------------------------------------------------------------------
// Running statements or scripts again

TEST_F(PosSchemaTest, InvoiceServiceStartupAlterFailsAndLeavesInvoicesUnchanged) {
  auto before = tableInfo(db(), "invoices");
  try {
    db().execute("ALTER TABLE invoices ADD COLUMN is_synced INTEGER DEFAULT 0");
    FAIL() << "duplicate column accepted";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("duplicate column name: is_synced"), std::string::npos) << e.what();
  }
  auto after = tableInfo(db(), "invoices");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].dflt, before[i].dflt);
  }
}

TEST_F(PosSchemaTest, TableScriptsCanRunAgainButTheAccountingIndexesCannot) {
  struct Case {
    std::int64_t version;
    bool rerunSucceeds;
  };
  const Case cases[] = {
      {202602140820001, false},  // plain CREATE INDEX
      {202602141040002, true},
      {202602141150016, true},
      {202602141215021, true},
      {202602260930016, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const Migration* m = migration(c.version);
    ASSERT_NE(m, nullptr);
    if (c.rerunSucceeds) {
      EXPECT_NO_THROW(db().executeScript(m->script));
      continue;
    }
    try {
      db().executeScript(m->script);
      ADD_FAILURE() << "second run accepted";
    } catch (const DbError& e) {
      // Every table is skipped; the first index stops the run.
      EXPECT_NE(std::string(e.what()).find("index idx_voucher_status_date already exists"), std::string::npos)
          << e.what();
    }
  }
  for (const auto& table : tableNames()) EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), 0) << table;
}

}  // namespace
}  // namespace tradevane::db
