// The tables pos.db keeps for modules that no screen uses (CRM, tax invoicing,
// staff, payroll, field force, hotel, service contracts, projects, instalment
// loans, manufacturing, repair shop, seed processing, tailoring, currencies
// and languages). Nothing in the program writes them, so only these tests
// notice when a script drifts from the stored file format: every column with
// its declared type, NOT NULL, default and key; the UNIQUE sets, foreign keys,
// CHECK lists, the payroll index and the delivery-counting trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/migrated_pos.h"

namespace tradevane::db {
namespace {

// One freshly migrated pos.db shared by every test here. Tests that write run
// inside a transaction that is never committed, so each case starts from the
// empty tables.
Database& pos() {
  // The static local is built on the first call and kept until the program ends, so the migrations
  // run once for the whole binary and not once per parameter. Tests that do not call this
  // function, such as the ownership ones, do not trigger the build. If the constructor throws, the
  // static stays uninitialised and the next call tries again, so a broken script shows up as a
  // failure in each test that asks for the database.
  static auto migrated = std::make_unique<test::MigratedPos>();
  // The reference points into the static object, so callers may hold it for the length of a test.
  // Because the same connection is handed to each caller, a test that changes rows has to open its
  // own Transaction first, or its rows would be seen by the tests that read a table without a
  // WHERE clause.
  return migrated->db();
}

// The message of the error a statement raises, or "" when it succeeds.
std::string errorOf(Database& db, const std::string& sql, const std::vector<Value>& values = {}) {
  // Turns a thrown error into a value, so one test can go on after a refusal and look at what the
  // database holds afterwards. When a constraint fails, SQLite by default undoes the failing
  // statement and leaves the surrounding transaction open, which is why later statements in the
  // same test still work.
  try {
    db.execute(sql, values);
    // The empty string is the success mark, so callers compare with "" to demand success and
    // search for a fragment to demand a particular failure.
    return "";
  } catch (const std::exception& e) {
    // Errors of other kinds, such as a misspelt table or column name, land here as well. A caller
    // that expects a refusal must therefore look for the constraint's wording in the text and not
    // just for a non-empty result.
    return e.what();
  }
}

// Reads the first column of the first row as text, which lets one string comparison cover numbers,
// flags and joined values. A row holding 1 and 0 read through "is_active || '/' || is_synced"
// comes back as "1/0". Further rows are ignored, so the query has to single out the wanted row, or
// the table has to hold just one.
std::string textOf(Database& db, const std::string& sql) {
  // The query takes no bound values. Callers build it from table and column names, which SQLite
  // cannot accept as parameters.
  auto st = db.prepare(sql);
  // An empty result gets its own marker, so that a missing row is not mistaken for an empty text
  // or a NULL when an expectation fails.
  if (!st.step()) return "<no row>";
  // NULL is tested before the text is read, which keeps it apart from an empty string. Expected
  // values in the tables below use the same "<null>" spelling, so the two must be changed
  // together.
  return st.isNull(0) ? "<null>" : st.getText(0);
}

// ---------------------------------------------------------------------------
// Column shapes, as PRAGMA table_info reports them.

struct Col {
  // The default arguments keep the tables below short: two strings describe a nullable column
  // without default or key. To give a default, the NOT NULL flag has to be written out before it,
  // as in {"is_active", "INTEGER", kNullable, "1"}.
  Col(std::string name, std::string type, bool notNull = false,
      std::optional<std::string> dflt = std::nullopt, bool pk = false)
      : name(std::move(name)), type(std::move(type)), notNull(notNull), dflt(std::move(dflt)), pk(pk) {}

  // Compared as exact text, so a column renamed only in letter case counts as a difference even
  // though SQLite itself would treat both spellings as the same column.
  std::string name;
  // The type as written in the CREATE TABLE, length included. "TEXT(10)" and "TEXT" are different
  // here, although SQLite does not enforce the length; the rule case
  // currency_code_length_not_enforced stores a 16-letter code in a TEXT(10) column.
  std::string type;
  // Reflects the declared constraint and not whether a NULL can in practice be stored. An INTEGER
  // PRIMARY KEY declared without NOT NULL is reported as nullable, which is why kId carries
  // kNullable.
  bool notNull;
  std::optional<std::string> dflt;  // the default's text, quotes included
  // SQLite reports the column's position within the primary key, counted from 1, and 0 for other
  // columns. Only the distinction between zero and non-zero is kept.
  bool pk;

  // Member-by-member equality, which the vector comparison in DormantTableShape relies on. A field
  // added to this struct joins the comparison by itself, so actualColumns has to fill it too.
  bool operator==(const Col&) const = default;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same
// namespace as Col. Without it a failed comparison would show raw bytes in place of something like
// "status TEXT DEFAULT 'new'".
void PrintTo(const Col& c, std::ostream* os) {
  *os << c.name << " " << c.type << (c.notNull ? " NOT NULL" : "")
      << (c.dflt ? " DEFAULT " + *c.dflt : "") << (c.pk ? " PK" : "");
}

constexpr bool kNotNull = true;
constexpr bool kNullable = false;
// These shared columns are defined above kShapes on purpose. Objects at namespace scope in one
// source file are initialised from top to bottom, and kShapes copies these, so moving them below
// it would copy objects that are not yet built.
const Col kId{"id", "INTEGER", kNullable, std::nullopt, true};
const Col kCreatedAt{"created_at", "DATETIME", kNullable, "CURRENT_TIMESTAMP"};
const Col kUpdatedAt{"updated_at", "DATETIME", kNullable, "CURRENT_TIMESTAMP"};

using ColumnSet = std::vector<std::string>;

// The expected form of one table, and the parameter of DormantTableShape. Foreign keys are not
// held here but looked up by table name in kForeignKeys, since just a few tables have them.
struct TableShape {
  // Also serves as the test's name suffix, so it must be unique within kShapes and consist of
  // letters, digits and underscores, which is what GoogleTest accepts in parameter names.
  std::string table;
  // Order matters: the list is compared position by position with the table's own column order.
  // Moving two columns in the script fails the test even when their declarations are unchanged.
  std::vector<Col> columns;
  // The freedom of order holds between the sets, not inside one. Within a set the columns follow
  // the index order, so {"employee_id", "attendance_date"} would not match an index declared on
  // the date first. A table without UNIQUE constraints has an empty list, and that emptiness is
  // checked as well.
  std::vector<ColumnSet> uniques;  // UNIQUE column sets, in any order
};

// Prints just the table name, because the full column list would swamp the parameter line that
// GoogleTest shows beside a failed case.
void PrintTo(const TableShape& s, std::ostream* os) { *os << s.table; }

// clang-format off
const std::vector<TableShape> kShapes = {
    {"crm_companies",
     {kId, {"name", "TEXT", kNotNull}, {"industry", "TEXT"}, {"website", "TEXT"},
      {"phone", "TEXT"}, {"email", "TEXT"}, {"address", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt, kUpdatedAt, {"deleted_at", "DATETIME"}},
     {}},
    {"crm_contacts",
     {kId, {"company_id", "INTEGER"}, {"first_name", "TEXT", kNotNull}, {"last_name", "TEXT"},
      {"email", "TEXT"}, {"phone", "TEXT"}, {"whatsapp_number", "TEXT"}, {"job_title", "TEXT"},
      {"is_synced", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt,
      {"deleted_at", "DATETIME"}},
     {{"email"}}},
    {"crm_leads",
     {kId, {"contact_id", "INTEGER"}, {"assigned_to", "INTEGER"}, {"title", "TEXT", kNotNull},
      {"description", "TEXT"}, {"status", "TEXT", kNullable, "'new'"},
      {"potential_value", "REAL"}, {"expected_close_date", "TEXT"},
      {"is_synced", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt,
      {"deleted_at", "DATETIME"}},
     {}},
    {"crm_deals",
     {kId, {"lead_id", "INTEGER"}, {"assigned_to", "INTEGER"}, {"amount", "REAL", kNotNull},
      {"status", "TEXT", kNullable, "'open'"}, {"closed_at", "TEXT"},
      {"is_synced", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt,
      {"deleted_at", "DATETIME"}},
     {}},
    {"crm_activities",
     {kId, {"lead_id", "INTEGER"}, {"deal_id", "INTEGER"}, {"user_id", "INTEGER"},
      {"type", "TEXT"}, {"description", "TEXT"}, {"scheduled_at", "TEXT"},
      {"status", "TEXT", kNullable, "'pending'"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt, kUpdatedAt, {"deleted_at", "DATETIME"}},
     {}},
    {"crm_communications",
     {kId, {"lead_id", "INTEGER"}, {"contact_id", "INTEGER"}, {"user_id", "INTEGER"},
      {"channel", "TEXT", kNullable, "'email'"}, {"notes", "TEXT"}, {"whatsapp_number", "TEXT"},
      {"whatsapp_message", "TEXT"}, {"whatsapp_status", "TEXT"},
      {"communicated_at", "DATETIME", kNullable, "CURRENT_TIMESTAMP"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {}},
    {"fbr_clients",
     {kId, {"uuid", "TEXT", kNotNull}, {"company_id", "INTEGER", kNotNull},
      {"name", "TEXT", kNotNull}, {"ntn", "TEXT"}, {"strn", "TEXT"}, {"email", "TEXT"},
      {"phone", "TEXT"}, {"country", "TEXT", kNullable, "'Pakistan'"}, {"address", "TEXT"},
      kCreatedAt, kUpdatedAt},
     {{"uuid"}}},
    {"fbr_invoices",
     {kId, {"uuid", "TEXT", kNotNull}, {"company_id", "INTEGER", kNotNull},
      {"branch_id", "INTEGER"}, {"client_id", "INTEGER", kNotNull},
      {"invoice_number", "TEXT", kNotNull}, {"invoice_date", "TEXT", kNotNull},
      {"total_amount", "REAL", kNullable, "0"}, {"total_tax", "REAL", kNullable, "0"},
      {"currency", "TEXT", kNullable, "'PKR'"}, {"status", "TEXT", kNullable, "'draft'"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {{"uuid"}, {"invoice_number"}}},
    {"fbr_invoice_items",
     {kId, {"invoice_id", "INTEGER", kNotNull}, {"description", "TEXT", kNotNull},
      {"quantity", "REAL", kNullable, "1"}, {"unit_price", "REAL", kNullable, "0"},
      {"tax_rate", "REAL", kNullable, "0"}, {"tax_amount", "REAL", kNullable, "0"},
      {"total", "REAL", kNullable, "0"}, {"item_code", "TEXT"}, kCreatedAt},
     {}},
    {"fbr_logs",
     {kId, {"invoice_id", "INTEGER"}, {"endpoint", "TEXT", kNotNull},
      {"request_payload", "TEXT"}, {"response_payload", "TEXT"},
      {"status", "TEXT", kNullable, "'pending'"}, kCreatedAt},
     {}},
    {"fbr_tax_rates",
     {kId, {"country", "TEXT", kNullable, "'Pakistan'"}, {"tax_name", "TEXT", kNotNull},
      {"tax_rate", "REAL", kNullable, "0"}, kCreatedAt},
     {}},
    {"fbr_settings",
     {kId, {"company_id", "INTEGER", kNotNull}, {"api_base_url", "TEXT"}, {"api_key", "TEXT"},
      {"client_id", "TEXT"}, {"client_secret", "TEXT"}, {"is_active", "INTEGER", kNullable, "1"},
      kCreatedAt},
     {}},
    {"hrm_departments",
     {kId, {"name", "TEXT", kNotNull}, {"description", "TEXT"}, kCreatedAt},
     {}},
    {"hrm_designations",
     {kId, {"name", "TEXT", kNotNull}, {"description", "TEXT"}, kCreatedAt},
     {}},
    {"hrm_employees",
     {kId, {"user_id", "INTEGER", kNotNull}, {"company_id", "INTEGER"}, {"branch_id", "INTEGER"},
      {"team_id", "INTEGER"}, {"department_id", "INTEGER"}, {"designation_id", "INTEGER"},
      {"employee_code", "TEXT"}, {"joining_date", "TEXT"}, {"date_of_birth", "TEXT"},
      {"gender", "TEXT"}, {"marital_status", "TEXT"}, {"blood_group", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt, kUpdatedAt, {"deleted_at", "DATETIME"}},
     {{"employee_code"}}},
    {"hrm_attendance",
     {kId, {"employee_id", "INTEGER", kNotNull}, {"attendance_date", "TEXT", kNotNull},
      {"check_in_at", "DATETIME"}, {"check_out_at", "DATETIME"}, {"check_in_location", "TEXT"},
      {"check_out_location", "TEXT"}, {"status", "TEXT", kNullable, "'present'"},
      {"hours_worked", "REAL"}, {"overtime_hours", "REAL"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt},
     {{"employee_id", "attendance_date"}}},
    {"hrm_leaves",
     {kId, {"employee_id", "INTEGER", kNotNull}, {"approved_by", "INTEGER"},
      {"leave_type", "TEXT"}, {"start_date", "TEXT", kNotNull}, {"end_date", "TEXT", kNotNull},
      {"reason", "TEXT"}, {"status", "TEXT", kNullable, "'pending'"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt},
     {}},
    {"hrm_performance",
     {kId, {"employee_id", "INTEGER", kNotNull}, {"reviewed_by", "INTEGER"},
      {"objectives", "TEXT"}, {"achievements", "TEXT"}, {"rating", "INTEGER"},
      {"feedback", "TEXT"}, {"review_date", "TEXT"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt},
     {}},
    {"hrm_employee_documents",
     {kId, {"employee_id", "INTEGER", kNotNull}, {"document_name", "TEXT", kNotNull},
      {"file_path", "TEXT", kNotNull}, {"document_type", "TEXT"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt},
     {}},
    {"hrm_employee_skills",
     {kId, {"employee_id", "INTEGER", kNotNull}, {"skill_name", "TEXT", kNotNull},
      {"certification", "TEXT"}, {"certified_at", "TEXT"}, kCreatedAt},
     {}},
    {"payrolls",
     {kId, {"employee_id", "INTEGER", kNotNull}, {"pay_month", "TEXT", kNotNull},
      {"basic_salary", "REAL", kNullable, "0"}, {"allowances", "REAL", kNullable, "0"},
      {"bonus", "REAL", kNullable, "0"}, {"deductions", "REAL", kNullable, "0"},
      {"leave_deduction", "REAL", kNullable, "0"},
      {"half_day_deduction", "REAL", kNullable, "0"}, {"overtime_pay", "REAL", kNullable, "0"},
      {"net_salary", "REAL", kNullable, "0"}, {"status", "TEXT", kNullable, "'pending'"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {}},
    {"payroll_adjustments",
     {kId, {"payroll_id", "INTEGER", kNotNull}, {"adjustment_type", "TEXT", kNotNull},
      {"amount", "REAL", kNotNull}, {"remarks", "TEXT"}, kCreatedAt},
     {}},
    {"payroll_payslips",
     {kId, {"payroll_id", "INTEGER", kNotNull}, {"file_path", "TEXT", kNotNull},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt},
     {}},
    {"field_agents",
     {kId, {"user_id", "INTEGER", kNotNull}, {"company_id", "INTEGER"}, {"branch_id", "INTEGER"},
      {"team_id", "INTEGER"}, {"is_active", "INTEGER", kNullable, "1"}, {"phone", "TEXT"},
      {"whatsapp_number", "TEXT"}, {"is_synced", "INTEGER", kNullable, "1"}, kCreatedAt,
      kUpdatedAt, {"deleted_at", "DATETIME"}},
     {}},
    {"field_task_categories",
     {kId, {"name", "TEXT", kNotNull}, {"description", "TEXT"}, kCreatedAt, kUpdatedAt},
     {}},
    {"field_tasks",
     {kId, {"agent_id", "INTEGER", kNotNull}, {"category_id", "INTEGER"},
      {"title", "TEXT", kNotNull}, {"description", "TEXT"},
      {"status", "TEXT", kNullable, "'pending'"},
      {"assigned_at", "DATETIME", kNullable, "CURRENT_TIMESTAMP"}, {"due_at", "DATETIME"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt,
      {"deleted_at", "DATETIME"}},
     {}},
    {"field_visits",
     {kId, {"task_id", "INTEGER", kNotNull}, {"contact_id", "INTEGER"}, {"location_lat", "TEXT"},
      {"location_lng", "TEXT"}, {"check_in_at", "DATETIME"}, {"check_out_at", "DATETIME"},
      {"notes", "TEXT"}, {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {}},
    {"field_attendance",
     {kId, {"agent_id", "INTEGER", kNotNull}, {"attendance_date", "TEXT", kNotNull},
      {"check_in_at", "DATETIME"}, {"check_in_location", "TEXT"}, {"check_out_at", "DATETIME"},
      {"check_out_location", "TEXT"}, {"status", "TEXT", kNullable, "'present'"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {{"agent_id", "attendance_date"}}},
    {"field_reports",
     {kId, {"task_id", "INTEGER", kNotNull}, {"agent_id", "INTEGER", kNotNull},
      {"report_text", "TEXT"}, {"attachments", "TEXT"}, {"is_synced", "INTEGER", kNullable, "0"},
      kCreatedAt, kUpdatedAt},
     {}},
    {"hotels",
     {kId, {"name", "TEXT", kNotNull}, {"address", "TEXT"}, {"city", "TEXT"},
      {"country", "TEXT"}, {"phone", "TEXT"}, {"email", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt},
     {}},
    {"rooms",
     {kId, {"hotel_id", "INTEGER", kNotNull}, {"room_number", "TEXT", kNotNull},
      {"type", "TEXT", kNullable, "'single'"}, {"price", "REAL", kNullable, "0"},
      {"is_available", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt},
     {}},
    {"guests",
     {kId, {"first_name", "TEXT", kNotNull}, {"last_name", "TEXT"}, {"email", "TEXT"},
      {"phone", "TEXT"}, kCreatedAt, kUpdatedAt},
     {}},
    {"reservations",
     {kId, {"hotel_id", "INTEGER", kNotNull}, {"room_id", "INTEGER", kNotNull},
      {"guest_id", "INTEGER", kNotNull}, {"check_in", "TEXT", kNotNull},
      {"check_out", "TEXT", kNotNull}, {"total_amount", "REAL", kNullable, "0"},
      {"status", "TEXT", kNullable, "'booked'"}, {"is_synced", "INTEGER", kNullable, "0"},
      kCreatedAt, kUpdatedAt},
     {}},
    {"payments",
     {kId, {"reservation_id", "INTEGER", kNotNull}, {"amount", "REAL", kNotNull},
      {"payment_method", "TEXT"}, {"status", "TEXT", kNullable, "'pending'"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {}},
    {"staff",
     {kId, {"hotel_id", "INTEGER", kNotNull}, {"user_id", "INTEGER", kNotNull}, {"role", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt},
     {}},
    {"hotel_managers",
     {kId, {"hotel_id", "INTEGER", kNotNull}, {"user_id", "INTEGER", kNotNull}, kCreatedAt,
      kUpdatedAt},
     {}},
    {"service_packages",
     {kId, {"name", "TEXT", kNotNull}, {"duration_type", "TEXT"},
      {"base_price", "REAL", kNullable, "0.0"}},
     {}},
    {"service_package_items",
     {kId, {"package_id", "INTEGER"}, {"item_type", "TEXT"}, {"item_reference_id", "INTEGER"},
      {"item_name_alt", "TEXT"}, {"qty_per_period", "INTEGER", kNullable, "1"}},
     {}},
    {"service_deals",
     {kId, {"customer_id", "INTEGER", kNotNull}, {"package_id", "INTEGER", kNotNull},
      {"deal_title", "TEXT"}, {"start_date", "TEXT", kNullable, "CURRENT_DATE"},
      {"end_date", "TEXT"}, {"status", "TEXT", kNullable, "'active'"},
      {"billing_cycle_type", "TEXT"}},
     {}},
    {"service_usage_ledger",
     {kId, {"deal_id", "INTEGER"}, {"package_item_id", "INTEGER"},
      {"total_allocated", "INTEGER"}, {"total_delivered", "INTEGER", kNullable, "0"},
      {"remaining_qty", "INTEGER"}, {"current_period", "TEXT"}},
     {}},
    {"service_activity_logs",
     {kId, {"ledger_id", "INTEGER"}, {"worker_id", "INTEGER"}, {"asset_id", "INTEGER"},
      {"status", "TEXT", kNullable, "'pending'"}, {"delivery_date", "TEXT"}, {"notes", "TEXT"}},
     {}},
    {"service_deal_resources",
     {kId, {"deal_id", "INTEGER"}, {"resource_type", "TEXT"}, {"resource_id", "INTEGER"}},
     {}},
    {"pm_clients",
     {kId, {"name", "TEXT", kNotNull}, {"contact_person", "TEXT"}, {"email", "TEXT"},
      {"phone", "TEXT"}, {"address", "TEXT"}, kCreatedAt, kUpdatedAt},
     {}},
    {"pm_projects",
     {kId, {"name", "TEXT", kNotNull}, {"client_id", "INTEGER"}, {"description", "TEXT"},
      {"start_date", "TEXT"}, {"end_date", "TEXT"}, {"budget", "REAL", kNullable, "0"},
      {"status", "TEXT", kNullable, "'planning'"}, kCreatedAt, kUpdatedAt},
     {}},
    {"pm_project_users",
     {kId, {"project_id", "INTEGER", kNotNull}, {"user_id", "INTEGER", kNotNull},
      {"role", "TEXT", kNullable, "'developer'"}, kCreatedAt},
     {{"project_id", "user_id"}}},
    {"pm_milestones",
     {kId, {"project_id", "INTEGER", kNotNull}, {"name", "TEXT", kNotNull}, {"due_date", "TEXT"},
      {"status", "TEXT", kNullable, "'pending'"}, kCreatedAt},
     {}},
    {"pm_tasks",
     {kId, {"project_id", "INTEGER", kNotNull}, {"milestone_id", "INTEGER"},
      {"title", "TEXT", kNotNull}, {"description", "TEXT"}, {"assigned_to", "INTEGER"},
      {"priority", "TEXT", kNullable, "'medium'"}, {"status", "TEXT", kNullable, "'pending'"},
      {"start_date", "TEXT"}, {"end_date", "TEXT"}, {"estimated_hours", "REAL", kNullable, "0"},
      {"logged_hours", "REAL", kNullable, "0"}, {"depends_on", "INTEGER"}, kCreatedAt,
      kUpdatedAt},
     {}},
    {"pm_task_comments",
     {kId, {"task_id", "INTEGER", kNotNull}, {"user_id", "INTEGER", kNotNull},
      {"comment", "TEXT", kNotNull}, kCreatedAt},
     {}},
    {"pm_project_documents",
     {kId, {"project_id", "INTEGER", kNotNull}, {"uploaded_by", "INTEGER"},
      {"file_name", "TEXT", kNotNull}, {"file_path", "TEXT", kNotNull}, kCreatedAt},
     {}},
    {"pm_project_expenses",
     {kId, {"project_id", "INTEGER", kNotNull}, {"title", "TEXT", kNotNull},
      {"amount", "REAL", kNotNull}, {"remarks", "TEXT"}, kCreatedAt},
     {}},
    {"install_products",
     {kId, {"name", "TEXT", kNotNull}, {"interest_rate", "REAL", kNullable, "0"},
      {"interest_type", "TEXT", kNullable, "'flat'"},
      {"max_duration_months", "INTEGER", kNullable, "12"},
      {"min_amount", "REAL", kNullable, "0"}, {"max_amount", "REAL", kNullable, "0"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt},
     {}},
    {"install_applications",
     {kId, {"customer_id", "INTEGER", kNotNull}, {"product_id", "INTEGER", kNotNull},
      {"requested_amount", "REAL", kNotNull}, {"requested_months", "INTEGER", kNotNull},
      {"status", "TEXT", kNullable, "'pending'"}, {"remarks", "TEXT"}, kCreatedAt, kUpdatedAt},
     {}},
    {"install_loans",
     {kId, {"uuid", "TEXT", kNotNull}, {"application_id", "INTEGER"},
      {"customer_id", "INTEGER", kNotNull}, {"product_id", "INTEGER", kNotNull},
      {"loan_amount", "REAL", kNotNull}, {"down_payment", "REAL", kNullable, "0"},
      {"net_financed", "REAL", kNotNull}, {"interest_rate", "REAL", kNullable, "0"},
      {"interest_type", "TEXT", kNullable, "'flat'"}, {"duration_months", "INTEGER", kNotNull},
      {"monthly_installment", "REAL", kNotNull}, {"start_date", "TEXT", kNotNull},
      {"status", "TEXT", kNullable, "'active'"}, {"is_synced", "INTEGER", kNullable, "0"},
      kCreatedAt, kUpdatedAt},
     {{"uuid"}}},
    {"install_guarantors",
     {kId, {"loan_id", "INTEGER", kNotNull}, {"guarantor_id", "INTEGER", kNotNull},
      {"relation", "TEXT"}, {"phone", "TEXT"}, kCreatedAt},
     {}},
    {"install_collateral",
     {kId, {"loan_id", "INTEGER", kNotNull}, {"type", "TEXT", kNotNull}, {"description", "TEXT"},
      {"estimated_value", "REAL"}, kCreatedAt},
     {}},
    {"install_schedules",
     {kId, {"loan_id", "INTEGER", kNotNull}, {"installment_no", "INTEGER", kNotNull},
      {"due_date", "TEXT", kNotNull}, {"amount", "REAL", kNotNull}, {"principal", "REAL"},
      {"interest", "REAL"}, {"status", "TEXT", kNullable, "'pending'"}, kCreatedAt, kUpdatedAt},
     {}},
    {"install_payments",
     {kId, {"uuid", "TEXT", kNotNull}, {"loan_id", "INTEGER", kNotNull},
      {"schedule_id", "INTEGER"}, {"collector_id", "INTEGER"}, {"amount", "REAL", kNotNull},
      {"penalty", "REAL", kNullable, "0"}, {"method", "TEXT", kNotNull}, {"reference", "TEXT"},
      {"payment_date", "TEXT", kNotNull}, {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt},
     {{"uuid"}}},
    {"install_penalties",
     {kId, {"schedule_id", "INTEGER", kNotNull}, {"amount", "REAL", kNotNull},
      {"is_waived", "INTEGER", kNullable, "0"}, {"remarks", "TEXT"}, kCreatedAt},
     {}},
    {"install_ledger",
     {kId, {"loan_id", "INTEGER", kNotNull}, {"type", "TEXT", kNotNull},
      {"reason", "TEXT", kNotNull}, {"amount", "REAL", kNotNull},
      {"entry_date", "TEXT", kNotNull}, kCreatedAt},
     {}},
    {"install_reschedules",
     {kId, {"loan_id", "INTEGER", kNotNull}, {"status", "TEXT", kNullable, "'pending'"},
      {"extended_months", "INTEGER", kNullable, "0"}, {"new_installment", "REAL"},
      {"reason", "TEXT"}, kCreatedAt},
     {}},
    {"install_recovery_visits",
     {kId, {"loan_id", "INTEGER", kNotNull}, {"collector_id", "INTEGER"},
      {"visit_date", "TEXT", kNotNull}, {"notes", "TEXT"}, kCreatedAt},
     {}},
    {"manufacturing_products",
     {kId, {"sku", "TEXT", kNotNull}, {"name", "TEXT", kNotNull}, {"description", "TEXT"},
      {"unit", "TEXT", kNullable, "'pcs'"}, {"price", "REAL", kNullable, "0"}, kCreatedAt,
      kUpdatedAt},
     {{"sku"}}},
    {"manufacturing_suppliers",
     {kId, {"name", "TEXT", kNotNull}, {"contact_person", "TEXT"}, {"email", "TEXT"},
      {"phone", "TEXT"}, {"address", "TEXT"}, kCreatedAt},
     {}},
    {"manufacturing_purchase_orders",
     {kId, {"supplier_id", "INTEGER", kNotNull}, {"order_date", "TEXT", kNotNull},
      {"status", "TEXT", kNullable, "'pending'"}, kCreatedAt},
     {}},
    {"manufacturing_purchase_order_items",
     {kId, {"purchase_order_id", "INTEGER", kNotNull}, {"product_id", "INTEGER", kNotNull},
      {"quantity", "REAL", kNotNull}, {"price", "REAL", kNullable, "0"}, kCreatedAt},
     {}},
    {"manufacturing_bom",
     {kId, {"product_id", "INTEGER", kNotNull}, {"raw_material_id", "INTEGER", kNotNull},
      {"quantity", "REAL", kNotNull}, kCreatedAt},
     {}},
    {"manufacturing_work_orders",
     {kId, {"product_id", "INTEGER", kNotNull}, {"quantity", "INTEGER", kNullable, "0"},
      {"produced_quantity", "INTEGER", kNullable, "0"},
      {"rejected_quantity", "INTEGER", kNullable, "0"},
      {"status", "TEXT", kNullable, "'pending'"}, {"start_date", "TEXT"}, {"end_date", "TEXT"},
      kCreatedAt},
     {}},
    {"manufacturing_stock_movements",
     {kId, {"product_id", "INTEGER", kNotNull},
      {"movement_type", "TEXT", kNullable, "'raw_material'"}, {"quantity", "REAL", kNotNull},
      {"batch_no", "TEXT"}, {"remarks", "TEXT"}, kCreatedAt},
     {}},
    {"manufacturing_machines",
     {kId, {"name", "TEXT", kNotNull}, {"description", "TEXT"},
      {"status", "TEXT", kNullable, "'active'"}, kCreatedAt},
     {}},
    {"manufacturing_operations",
     {kId, {"work_order_id", "INTEGER", kNotNull}, {"operation_name", "TEXT", kNotNull},
      {"machine_id", "INTEGER"}, {"assigned_to", "INTEGER"},
      {"estimated_hours", "REAL", kNullable, "0"}, {"actual_hours", "REAL"},
      {"status", "TEXT", kNullable, "'pending'"}, kCreatedAt},
     {}},
    {"manufacturing_quality_checks",
     {kId, {"work_order_id", "INTEGER", kNotNull}, {"status", "TEXT"}, {"remarks", "TEXT"},
      kCreatedAt},
     {}},
    {"manufacturing_machine_maintenance",
     {kId, {"machine_id", "INTEGER", kNotNull}, {"maintenance_date", "TEXT", kNotNull},
      {"status", "TEXT", kNullable, "'scheduled'"}, {"remarks", "TEXT"}, kCreatedAt},
     {}},
    {"repair_shop_staff",
     {kId, {"user_id", "INTEGER", kNotNull}, {"position", "TEXT"}, {"phone", "TEXT"}, kCreatedAt,
      kUpdatedAt},
     {}},
    {"repair_shop_customers",
     {kId, {"user_id", "INTEGER", kNotNull}, {"phone", "TEXT"}, {"address", "TEXT"}, kCreatedAt,
      kUpdatedAt},
     {}},
    {"repair_shop_vehicles",
     {kId, {"customer_id", "INTEGER", kNotNull}, {"make", "TEXT", kNotNull},
      {"model", "TEXT", kNotNull}, {"year", "TEXT"}, {"vin", "TEXT"}, kCreatedAt, kUpdatedAt},
     {{"vin"}}},
    {"repair_shop_services",
     {kId, {"name", "TEXT", kNotNull}, {"description", "TEXT"},
      {"price", "REAL", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {}},
    {"repair_shop_parts",
     {kId, {"name", "TEXT", kNotNull}, {"sku", "TEXT", kNotNull},
      {"cost_price", "REAL", kNullable, "0"}, {"sale_price", "REAL", kNullable, "0"},
      {"stock_quantity", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {{"sku"}}},
    {"repair_shop_repairs",
     {kId, {"vehicle_id", "INTEGER", kNotNull}, {"staff_id", "INTEGER"}, {"description", "TEXT"},
      {"status", "TEXT", kNullable, "'pending'"}, {"total_amount", "REAL", kNullable, "0"},
      {"total_paid", "REAL", kNullable, "0"}, {"is_synced", "INTEGER", kNullable, "0"},
      kCreatedAt, kUpdatedAt},
     {}},
    {"repair_shop_repair_services",
     {kId, {"repair_id", "INTEGER", kNotNull}, {"service_id", "INTEGER", kNotNull},
      {"price", "REAL", kNullable, "0"}, kCreatedAt},
     {}},
    {"repair_shop_repair_parts",
     {kId, {"repair_id", "INTEGER", kNotNull}, {"part_id", "INTEGER", kNotNull},
      {"quantity", "INTEGER", kNullable, "1"}, {"price", "REAL", kNullable, "0"}, kCreatedAt},
     {}},
    {"repair_shop_invoices",
     {kId, {"repair_id", "INTEGER", kNotNull}, {"invoice_number", "TEXT", kNotNull},
      {"amount", "REAL", kNullable, "0"}, {"status", "TEXT", kNullable, "'unpaid'"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt},
     {{"invoice_number"}}},
    {"repair_shop_payments",
     {kId, {"invoice_id", "INTEGER", kNotNull}, {"amount", "REAL", kNotNull},
      {"payment_date", "TEXT", kNotNull}, {"payment_method", "TEXT", kNotNull},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt},
     {}},
    {"seed_types",
     {kId, {"name", "TEXT", kNotNull}, {"description", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt, kUpdatedAt},
     {{"name"}}},
    {"seed_growers",
     {kId, {"user_id", "INTEGER", kNotNull}, {"farm_location", "TEXT"},
      {"farm_size_acres", "TEXT"}, kCreatedAt},
     {}},
    {"seed_staff",
     {kId, {"user_id", "INTEGER", kNotNull}, {"role", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt},
     {}},
    {"seed_batches",
     {kId, {"uuid", "TEXT", kNotNull}, {"seed_type_id", "INTEGER", kNotNull},
      {"grower_id", "INTEGER", kNotNull}, {"batch_no", "TEXT", kNotNull}, {"weight_kg", "REAL"},
      {"status", "TEXT", kNullable, "'received'"}, kCreatedAt},
     {{"uuid"}, {"batch_no"}}},
    {"seed_processing_stages",
     {kId, {"name", "TEXT", kNotNull}, {"sort_order", "INTEGER", kNullable, "0"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt},
     {}},
    {"seed_processing_jobs",
     {kId, {"uuid", "TEXT", kNotNull}, {"batch_id", "INTEGER", kNotNull},
      {"stage_id", "INTEGER", kNotNull}, {"assigned_to", "INTEGER"},
      {"status", "TEXT", kNullable, "'pending'"}, {"started_at", "DATETIME"},
      {"completed_at", "DATETIME"}, kCreatedAt},
     {{"uuid"}}},
    {"seed_field_visits",
     {kId, {"uuid", "TEXT", kNotNull}, {"batch_id", "INTEGER"},
      {"grower_id", "INTEGER", kNotNull}, {"latitude", "REAL"}, {"longitude", "REAL"},
      {"location_text", "TEXT"}, {"visited_on", "TEXT", kNotNull}, {"notes", "TEXT"}, kCreatedAt},
     {{"uuid"}}},
    {"seed_field_visit_members",
     {kId, {"visit_id", "INTEGER", kNotNull}, {"staff_id", "INTEGER", kNotNull}, kCreatedAt},
     {}},
    {"seed_field_visit_results",
     {kId, {"visit_id", "INTEGER", kNotNull}, {"inspection_data", "TEXT"}, {"remarks", "TEXT"},
      kCreatedAt},
     {}},
    {"seed_team_assignments",
     {kId, {"team_leader_id", "INTEGER", kNotNull}, {"assignment_date", "TEXT", kNotNull},
      {"area", "TEXT"}, kCreatedAt},
     {}},
    {"seed_team_assignment_members",
     {kId, {"assignment_id", "INTEGER", kNotNull}, {"staff_id", "INTEGER", kNotNull}, kCreatedAt},
     {}},
    {"seed_lab_test_types",
     {kId, {"name", "TEXT", kNotNull}, {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt},
     {}},
    {"seed_lab_tests",
     {kId, {"uuid", "TEXT", kNotNull}, {"batch_id", "INTEGER", kNotNull},
      {"test_type_id", "INTEGER", kNotNull}, {"technician_id", "INTEGER"}, {"tested_on", "TEXT"},
      kCreatedAt},
     {{"uuid"}}},
    {"seed_lab_test_results",
     {kId, {"test_id", "INTEGER", kNotNull}, {"results", "TEXT"}, {"remarks", "TEXT"},
      kCreatedAt},
     {}},
    {"tailor_staff",
     {kId, {"user_id", "INTEGER", kNotNull}, {"role", "TEXT"}, {"specialization", "TEXT"},
      {"is_active", "INTEGER", kNullable, "1"}, kCreatedAt},
     {}},
    {"measurement_templates",
     {kId, {"uuid", "TEXT", kNotNull}, {"company_id", "INTEGER", kNotNull},
      {"name", "TEXT", kNotNull}, {"is_default", "INTEGER", kNullable, "0"}, kCreatedAt},
     {{"uuid"}}},
    {"measurement_template_fields",
     {kId, {"template_id", "INTEGER", kNotNull}, {"name", "TEXT", kNotNull},
      {"input_type", "TEXT"}, {"options", "TEXT"}, {"unit", "TEXT"},
      {"is_required", "INTEGER", kNullable, "0"}, {"sort_order", "INTEGER", kNullable, "0"},
      kCreatedAt},
     {}},
    {"customer_measurements",
     {kId, {"customer_id", "INTEGER", kNotNull}, {"template_id", "INTEGER", kNotNull},
      {"version", "INTEGER", kNullable, "1"}, kCreatedAt},
     {}},
    {"customer_measurement_values",
     {kId, {"measurement_id", "INTEGER", kNotNull}, {"field_id", "INTEGER", kNotNull},
      {"value", "TEXT"}, kCreatedAt},
     {}},
    {"tailor_orders",
     {kId, {"uuid", "TEXT", kNotNull}, {"company_id", "INTEGER", kNotNull},
      {"customer_id", "INTEGER", kNotNull}, {"template_id", "INTEGER", kNotNull},
      {"order_no", "TEXT", kNotNull}, {"priority", "TEXT", kNullable, "'normal'"},
      {"amount", "REAL", kNullable, "0"}, {"advance", "REAL", kNullable, "0"},
      {"remaining", "REAL", kNullable, "0"}, {"status", "TEXT", kNullable, "'pending_cutting'"},
      {"delivery_date", "TEXT"}, {"barcode", "TEXT"}, {"image", "TEXT"},
      {"is_synced", "INTEGER", kNullable, "0"}, kCreatedAt, kUpdatedAt,
      {"deleted_at", "DATETIME"}},
     {{"uuid"}, {"order_no"}, {"barcode"}}},
    {"tailor_order_assignments",
     {kId, {"order_id", "INTEGER", kNotNull}, {"staff_id", "INTEGER", kNotNull},
      {"task", "TEXT"}, {"status", "TEXT", kNullable, "'pending'"}, kCreatedAt},
     {}},
    {"tailor_qc_logs",
     {kId, {"order_id", "INTEGER", kNotNull}, {"staff_id", "INTEGER"}, {"result", "TEXT"},
      {"remarks", "TEXT"}, kCreatedAt},
     {}},
    {"tailor_shelves",
     {kId, {"company_id", "INTEGER", kNotNull}, {"rack", "TEXT", kNotNull},
      {"shelf", "TEXT", kNotNull}, {"section", "TEXT"}, kCreatedAt},
     {}},
    {"tailor_order_storage",
     {kId, {"order_id", "INTEGER", kNotNull}, {"shelf_id", "INTEGER", kNotNull},
      {"position", "TEXT"}, kCreatedAt},
     {}},
    {"tailor_notifications",
     {kId, {"order_id", "INTEGER"}, {"customer_id", "INTEGER"}, {"type", "TEXT"},
      {"recipient_to", "TEXT"}, {"message", "TEXT"}, {"is_sent", "INTEGER", kNullable, "0"},
      kCreatedAt},
     {}},
    {"tailor_batches",
     {kId, {"batch_no", "TEXT", kNotNull}, {"staff_id", "INTEGER"},
      {"task", "TEXT", kNullable, "'cutting'"}, kCreatedAt},
     {{"batch_no"}}},
    {"tailor_batch_items",
     {kId, {"batch_id", "INTEGER", kNotNull}, {"order_id", "INTEGER", kNotNull}, kCreatedAt},
     {}},
    {"currencies",
     {kId, {"name", "TEXT", kNotNull}, {"code", "TEXT(10)", kNotNull},
      {"symbol", "TEXT(5)", kNotNull}, {"decimal_places", "INTEGER", kNullable, "2"},
      {"is_active", "INTEGER", kNullable, "1"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt, {"deleted_at", "DATETIME"}},
     {{"code"}}},
    {"currency_exchange_rates",
     {kId, {"base_currency_id", "INTEGER", kNotNull},
      {"target_currency_id", "INTEGER", kNotNull}, {"rate", "REAL", kNotNull},
      {"date", "TEXT", kNullable, "date('now')"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt},
     {{"base_currency_id", "target_currency_id", "date"}}},
    {"company_currencies",
     {kId, {"company_id", "INTEGER", kNotNull}, {"currency_id", "INTEGER", kNotNull},
      {"is_default", "INTEGER", kNullable, "0"}, kCreatedAt},
     {{"company_id", "currency_id"}}},
    {"user_currencies",
     {kId, {"user_id", "INTEGER", kNotNull}, {"currency_id", "INTEGER", kNotNull}, kCreatedAt},
     {{"user_id", "currency_id"}}},
    {"languages",
     {kId, {"name", "TEXT", kNotNull}, {"code", "TEXT(5)", kNotNull}, {"locale", "TEXT(10)"},
      {"is_active", "INTEGER", kNullable, "1"}, {"is_synced", "INTEGER", kNullable, "1"},
      kCreatedAt, {"deleted_at", "DATETIME"}},
     {{"code"}}},
    {"company_languages",
     {kId, {"company_id", "INTEGER", kNotNull}, {"language_id", "INTEGER", kNotNull},
      {"is_default", "INTEGER", kNullable, "0"}, kCreatedAt},
     {{"company_id", "language_id"}}},
    {"user_languages",
     {kId, {"user_id", "INTEGER", kNotNull}, {"language_id", "INTEGER", kNotNull}, kCreatedAt},
     {{"user_id", "language_id"}}},
    {"translations",
     {kId, {"key", "TEXT", kNotNull}, {"language_id", "INTEGER", kNotNull},
      {"value", "TEXT", kNotNull}, {"is_synced", "INTEGER", kNullable, "1"}, kCreatedAt},
     {{"key", "language_id"}}},
};
// clang-format on

std::vector<Col> actualColumns(Database& db, const std::string& table) {
  std::vector<Col> cols;
  auto st = db.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  st.bind(1, table);
  while (st.step()) {
    cols.push_back({st.getText(0), st.getText(1), st.getInt(2) != 0, st.getOptText(3),
                    st.getInt(4) != 0});
  }
  return cols;
}

// Rebuilds the UNIQUE constraints from the indexes SQLite creates to enforce them, in two passes:
// first the index names of the table, then the columns of each index. The generated index names
// are dropped, because they carry a running number and say nothing about the rule itself.
std::set<ColumnSet> actualUniques(Database& db, const std::string& table) {
  // Names are gathered before the second query is prepared, and the inner block ends the first
  // statement's scope, so no listing is still open while the indexes are inspected.
  std::vector<std::string> indexes;
  {
    // Origin 'u' marks an index that came from a UNIQUE constraint; 'c' stands for CREATE INDEX
    // and 'pk' for a primary key. The filter keeps idx_payroll_employee out of the result, and a
    // rule moved from a table constraint to CREATE UNIQUE INDEX would show up here as missing.
    auto st = db.prepare("SELECT name FROM pragma_index_list(?1) WHERE origin = 'u'");
    st.bind(1, table);
    while (st.step()) indexes.push_back(st.getText(0));
  }
  // A set makes the result independent of the order in which SQLite lists the indexes, which is
  // not the order in which a reader would write them down.
  std::set<ColumnSet> sets;
  for (const auto& index : indexes) {
    ColumnSet cols;
    // Sorting by seqno gives the columns in their order within the index. That order is part of
    // the comparison, as ColumnSet is a vector in spite of its name.
    auto st = db.prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    st.bind(1, index);
    while (st.step()) cols.push_back(st.getText(0));
    // For crm_contacts this adds the one-element list {"email"}; for hrm_attendance it adds
    // {"employee_id", "attendance_date"}. Two constraints over the same columns in the same order
    // would fold into one entry.
    sets.insert(cols);
  }
  return sets;
}

// One single-column reference as SQLite reports it. Columns such as crm_contacts.company_id that
// merely look like references do not appear, because their tables declare none.
struct ForeignKey {
  // The order of the four names is relied on twice: by the brace lists in kForeignKeys and by the
  // selected columns in actualForeignKeys. As they are all strings, swapping two would still
  // compile. A reference with no ON DELETE clause is reported as "NO ACTION", so the expected
  // value spells that out and does not leave it empty.
  std::string from, table, to, onDelete;
  // The defaulted three-way comparison supplies the ordering that std::set needs, and the equality
  // that EXPECT_EQ needs comes along with it.
  auto operator<=>(const ForeignKey&) const = default;
};

// Gives a failed comparison a readable form, for example "deal_id -> service_deals(id) ON DELETE
// CASCADE".
void PrintTo(const ForeignKey& fk, std::ostream* os) {
  *os << fk.from << " -> " << fk.table << "(" << fk.to << ") ON DELETE " << fk.onDelete;
}

// Only the service-contract tables declare their references.
const std::vector<std::pair<std::string, std::vector<ForeignKey>>> kForeignKeys = {
    {"service_package_items", {{"package_id", "service_packages", "id", "CASCADE"}}},
    {"service_deals", {{"package_id", "service_packages", "id", "NO ACTION"}}},
    {"service_usage_ledger",
     {{"deal_id", "service_deals", "id", "CASCADE"},
      {"package_item_id", "service_package_items", "id", "NO ACTION"}}},
    {"service_activity_logs", {{"ledger_id", "service_usage_ledger", "id", "CASCADE"}}},
    {"service_deal_resources", {{"deal_id", "service_deals", "id", "CASCADE"}}},
};

// Turns the listed references into a set, so that their order in kForeignKeys does not matter when
// they are compared with the order SQLite reports.
std::set<ForeignKey> expectedForeignKeys(const std::string& table) {
  // A plain scan from the top, where the first entry with the table's name wins. References of one
  // table must therefore stand together in a single entry; a second entry for the same table would
  // be ignored.
  for (const auto& [name, fks] : kForeignKeys)
    if (name == table) return {fks.begin(), fks.end()};
  // A table that is not listed is expected to have no references at all. This makes the check work
  // in both directions: adding a REFERENCES clause to, say, crm_contacts fails its shape test
  // until kForeignKeys names it.
  return {};
}

// Reads the references declared on the child side, so a parent such as service_packages yields an
// empty set here even though other tables point to it.
std::set<ForeignKey> actualForeignKeys(Database& db, const std::string& table) {
  std::set<ForeignKey> fks;
  // The first three names are SQL keywords and have to be quoted to be read as columns. The
  // fourth, on_delete, is an ordinary name. The update action is not selected, so a change to ON
  // UPDATE would go unnoticed by this check.
  auto st = db.prepare(
      "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1)");
  st.bind(1, table);
  while (st.step()) fks.insert({st.getText(0), st.getText(1), st.getText(2), st.getText(3)});
  return fks;
}

// TEST_P needs a fixture type that carries the parameter; there is no set-up to share, since pos()
// supplies the database. The same holds for the other empty fixtures below.
class DormantTableShape : public ::testing::TestWithParam<TableShape> {};

// Compares one table's columns, UNIQUE sets and references with the expected ones. It only reads
// the schema, so it needs no transaction. The three checks use EXPECT, so a table that has drifted
// in several ways reports them together in one run.
TEST_P(DormantTableShape, ColumnsKeysAndReferencesAreAsStored) {
  const TableShape& shape = GetParam();
  Database& db = pos();
  // A vector comparison, so a missing, extra, moved or altered column fails. An expected
  // "'pending'" against a stored "'new'" is a mismatch, and so is a default of 0 against 0.0,
  // because defaults are compared as text.
  EXPECT_EQ(actualColumns(db, shape.table), shape.columns);
  // The expected list is copied into a set to drop its outer order; actualUniques already returns
  // one.
  EXPECT_EQ(actualUniques(db, shape.table),
            std::set<ColumnSet>(shape.uniques.begin(), shape.uniques.end()));
  EXPECT_EQ(actualForeignKeys(db, shape.table), expectedForeignKeys(shape.table));
}

// The last argument names each case after its table, giving names that end in, for example,
// "/crm_deals". A single table can then be run with a filter, and the name stays the same when
// entries are inserted above it.
INSTANTIATE_TEST_SUITE_P(PosDb, DormantTableShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.table; });

// ---------------------------------------------------------------------------
// Which migration creates what: each script applied alone to an empty file.

struct Ownership {
  // Must equal the version of one entry in posMigrations(), which is how the test finds the
  // script. The values have 15 digits, far beyond the range of a 32-bit integer, hence the fixed
  // 64-bit type.
  std::int64_t version;
  // Compared for equality, so a table that moves to another script has to move here too: the old
  // owner would report it missing and the new one would report it as extra.
  std::set<std::string> tables;
  // Indexes created by name. The automatic ones behind UNIQUE constraints are left out by
  // schemaNames and covered through TableShape::uniques instead, so most entries are empty even
  // where tables have UNIQUE columns.
  std::set<std::string> indexes;
  // Names alone; what the trigger does is covered by the DormantDeliveryTrigger cases and the
  // service contract tests.
  std::set<std::string> triggers;
};

// The version is enough to identify the script in a failure message; the name sets would be
// printed by the failing comparison anyway.
void PrintTo(const Ownership& o, std::ostream* os) { *os << o.version; }

// clang-format off
const std::vector<Ownership> kOwnership = {
    {202602141045003,
     {"crm_companies", "crm_contacts", "crm_leads", "crm_deals", "crm_activities",
      "crm_communications"}, {}, {}},
    {202602141050004,
     {"currencies", "currency_exchange_rates", "company_currencies", "user_currencies"}, {}, {}},
    {202602141055005,
     {"field_agents", "field_task_categories", "field_tasks", "field_visits", "field_attendance",
      "field_reports"}, {}, {}},
    {202602141100006,
     {"hotels", "rooms", "guests", "reservations", "payments", "staff", "hotel_managers"}, {}, {}},
    {202602141105007,
     {"hrm_departments", "hrm_designations", "hrm_employees", "hrm_attendance", "hrm_leaves",
      "hrm_performance", "hrm_employee_documents", "hrm_employee_skills"}, {}, {}},
    {202602141110008,
     {"install_products", "install_applications", "install_loans", "install_guarantors",
      "install_collateral", "install_schedules", "install_payments", "install_penalties",
      "install_ledger", "install_reschedules", "install_recovery_visits"}, {}, {}},
    {202602141120010,
     {"languages", "company_languages", "user_languages", "translations"}, {}, {}},
    {202602141125011,
     {"manufacturing_products", "manufacturing_suppliers", "manufacturing_purchase_orders",
      "manufacturing_purchase_order_items", "manufacturing_bom", "manufacturing_work_orders",
      "manufacturing_stock_movements", "manufacturing_machines", "manufacturing_operations",
      "manufacturing_quality_checks", "manufacturing_machine_maintenance"}, {}, {}},
    {202602141130012,
     {"payrolls", "payroll_adjustments", "payroll_payslips"}, {"idx_payroll_employee"}, {}},
    {202602141135013,
     {"pm_clients", "pm_projects", "pm_project_users", "pm_milestones", "pm_tasks",
      "pm_task_comments", "pm_project_documents", "pm_project_expenses"}, {}, {}},
    {202602141145015,
     {"repair_shop_staff", "repair_shop_customers", "repair_shop_vehicles",
      "repair_shop_services", "repair_shop_parts", "repair_shop_repairs",
      "repair_shop_repair_services", "repair_shop_repair_parts", "repair_shop_invoices",
      "repair_shop_payments"}, {}, {}},
    {202602141155017,
     {"seed_types", "seed_growers", "seed_staff", "seed_batches", "seed_processing_stages",
      "seed_processing_jobs", "seed_field_visits", "seed_field_visit_members",
      "seed_field_visit_results", "seed_team_assignments", "seed_team_assignment_members",
      "seed_lab_test_types", "seed_lab_tests", "seed_lab_test_results"}, {}, {}},
    {202602141200018,
     {"service_packages", "service_package_items", "service_deals", "service_usage_ledger",
      "service_activity_logs", "service_deal_resources"}, {}, {"service_sync_usage_tracking"}},
    {202602141205019,
     {"tailor_staff", "measurement_templates", "measurement_template_fields",
      "customer_measurements", "customer_measurement_values", "tailor_orders",
      "tailor_order_assignments", "tailor_qc_logs", "tailor_shelves", "tailor_order_storage",
      "tailor_notifications", "tailor_batches", "tailor_batch_items"}, {}, {}},
    {202602141210020,
     {"fbr_clients", "fbr_invoices", "fbr_invoice_items", "fbr_logs", "fbr_tax_rates",
      "fbr_settings"}, {}, {}},
};
// clang-format on

// Schema objects of one type, leaving out SQLite's own and the runner's
// bookkeeping table with its indexes.
std::set<std::string> schemaNames(Database& db, const std::string& type) {
  // Returns an ordered set so the result can be compared directly with the sets in Ownership. An
  // object type with no matches gives an empty set, which is the expected answer for most index
  // and trigger checks.
  std::set<std::string> names;
  // The name pattern removes SQLite's own entries, such as the sqlite_autoindex_ ones that back
  // UNIQUE constraints. The second condition tests tbl_name and not name: for an index that column
  // holds the table it belongs to, so the bookkeeping table and its indexes are dropped by one
  // comparison.
  auto st = db.prepare(
      "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite%' "
      "AND tbl_name <> ?2");
  // Both values are bound in the order of their numbers: the object type, then the bookkeeping
  // table's name. Taking that name from the constant keeps the filter right if the table is ever
  // renamed.
  st.bind(1, type).bind(2, kMigrationsTable);
  while (st.step()) names.insert(st.getText(0));
  return names;
}

// Separate from the shape test because it asks a different question: not what a table looks like
// after the full run, but which script is responsible for it.
class DormantMigrationOwnership : public ::testing::TestWithParam<Ownership> {};

// Runs one script on a database that has seen no other, which proves two things: it creates
// neither more nor fewer objects than listed, and it does not lean on an object made by an earlier
// migration. In the fully migrated database neither could be told, as the objects of all scripts
// are mixed there.
TEST_P(DormantMigrationOwnership, ScriptAloneCreatesExactlyItsObjects) {
  const Ownership& expected = GetParam();
  // A local copy that has to outlive the iterator taken from it below, since the script is read
  // through that iterator up to the last line of the test.
  std::vector<Migration> all = posMigrations();
  // The search goes by version and not by position, so adding migrations before or between these
  // does not disturb the cases.
  auto found = std::find_if(all.begin(), all.end(),
                            [&](const Migration& m) { return m.version == expected.version; });
  // ASSERT and not EXPECT, because the code after it dereferences the iterator, and doing that on
  // the end iterator is undefined behaviour.
  ASSERT_NE(found, all.end()) << "no migration " << expected.version;

  // Declared before the database that lives in it. Locals are destroyed in reverse order, so the
  // Database object is gone by the time the directory object's destructor runs.
  test::TempDir dir;
  Database db(dir.path() / "alone.db");
  // The braces build a list with this single migration. Going through the runner, and not
  // executing the script directly, also creates the bookkeeping table, which is why schemaNames
  // has to filter it out.
  runMigrations(db, {*found});
  // Set equality catches both directions: a table the script no longer creates and one it creates
  // without being listed.
  EXPECT_EQ(schemaNames(db, "table"), expected.tables);
  // Expected to be empty for every script here except the payroll one, which adds
  // idx_payroll_employee.
  EXPECT_EQ(schemaNames(db, "index"), expected.indexes);
  // Only the service contract script lists a trigger. Creating it on its own works because the
  // tables it is attached to come from the same script.
  EXPECT_EQ(schemaNames(db, "trigger"), expected.triggers);

  // Every statement is guarded by IF NOT EXISTS, so running the script over
  // its own objects fails on nothing.
  EXPECT_NO_THROW(db.executeScript(found->script));
}

// Prefixes the version with a letter, giving names such as "v202602141130012". Two entries with
// the same version would produce the same name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(PosDb, DormantMigrationOwnership, ::testing::ValuesIn(kOwnership),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

// Covers what the other tests leave open about this index. The ownership test knows just its name,
// and actualUniques skips it because it comes from CREATE INDEX, so its table, its column order
// and its being non-unique are checked here.
TEST(DormantPayrollIndex, CoversEmployeeThenPayMonth) {
  Database& db = pos();
  // If the index is gone, textOf answers "<no row>", so the message tells a missing index from one
  // placed on the wrong table.
  EXPECT_EQ(textOf(db, "SELECT tbl_name FROM sqlite_master "
                       "WHERE type = 'index' AND name = 'idx_payroll_employee'"),
            "payrolls");
  std::vector<std::string> cols;
  // The order of columns decides what the index is good for. With employee_id first it can serve a
  // search by employee alone or by employee and month, but not a direct search by month alone.
  auto st = db.prepare("SELECT name FROM pragma_index_info('idx_payroll_employee') ORDER BY seqno");
  while (st.step()) cols.push_back(st.getText(0));
  EXPECT_EQ(cols, (std::vector<std::string>{"employee_id", "pay_month"}));
  // A "0" means that the index does not forbid a second payroll row for the same employee and
  // month, which agrees with the empty UNIQUE list of payrolls in kShapes. The column name is
  // quoted because UNIQUE is a keyword.
  EXPECT_EQ(textOf(db, "SELECT \"unique\" FROM pragma_index_list('payrolls') "
                       "WHERE name = 'idx_payroll_employee'"),
            "0");
}

// ---------------------------------------------------------------------------
// CHECK lists: every listed value is stored, anything else is refused, and a
// NULL passes unless the column is NOT NULL.

struct CheckCase {
  // A table appears once for each constrained column, so crm_activities has one case for type and
  // another for status. While one is tested, the other takes its default or stays NULL.
  std::string table;
  // Comma-separated and without a trailing comma; left empty when the table has no other NOT NULL
  // column that lacks a value. Leaving one out makes the insert fail on NOT NULL before the CHECK
  // list is tested.
  std::string baseColumns;  // the table's other NOT NULL columns
  // SQL literals that match baseColumns one for one. The same values are reused for each insert of
  // a case, which works with UNIQUE columns only because the test deletes the row between inserts.
  std::string baseValues;
  // The column under test. It is placed last in the insert and receives the one bound value.
  std::string column;
  // Chooses the expected outcome for NULL. It is set for install_payments.method and
  // install_ledger.type, the two listed columns that must be given a value.
  bool notNull;
  // The first entry has a second job: its letter case is swapped to form a value that must be
  // refused. It therefore needs at least one letter, or the swapped text would equal the original
  // and be accepted.
  std::vector<std::string> allowed;
};

// Prints table and column, for example "pm_tasks.priority", since the table alone would not tell
// two cases apart.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.table << "." << c.column; }

// clang-format off
const std::vector<CheckCase> kChecks = {
    {"crm_leads", "title", "'x'", "status", kNullable,
     {"new", "contacted", "qualified", "lost", "converted"}},
    {"crm_deals", "amount", "1", "status", kNullable,
     {"open", "won", "lost", "closed"}},
    {"crm_activities", "", "", "type", kNullable,
     {"call", "email", "meeting", "note", "task", "whatsapp"}},
    {"crm_activities", "", "", "status", kNullable,
     {"pending", "completed", "cancelled"}},
    {"crm_communications", "", "", "channel", kNullable,
     {"email", "call", "sms", "meeting", "whatsapp"}},
    {"crm_communications", "", "", "whatsapp_status", kNullable,
     {"pending", "sent", "delivered", "read"}},
    {"fbr_invoices", "uuid, company_id, client_id, invoice_number, invoice_date", "'x', 1, 1, 'x', 'x'", "currency", kNullable,
     {"PKR", "USD", "EUR", "GBP"}},
    {"fbr_invoices", "uuid, company_id, client_id, invoice_number, invoice_date", "'x', 1, 1, 'x', 'x'", "status", kNullable,
     {"draft", "submitted", "approved", "rejected", "cancelled"}},
    {"fbr_logs", "endpoint", "'x'", "status", kNullable,
     {"success", "error", "pending"}},
    {"hrm_employees", "user_id", "1", "gender", kNullable,
     {"male", "female", "other"}},
    {"hrm_attendance", "employee_id, attendance_date", "1, 'x'", "status", kNullable,
     {"present", "absent", "half_day", "leave"}},
    {"hrm_leaves", "employee_id, start_date, end_date", "1, 'x', 'x'", "leave_type", kNullable,
     {"casual", "sick", "annual", "maternity", "paternity", "unpaid", "half_day"}},
    {"hrm_leaves", "employee_id, start_date, end_date", "1, 'x', 'x'", "status", kNullable,
     {"pending", "approved", "rejected"}},
    {"payrolls", "employee_id, pay_month", "1, 'x'", "status", kNullable,
     {"pending", "paid", "rejected"}},
    {"field_tasks", "agent_id, title", "1, 'x'", "status", kNullable,
     {"pending", "in_progress", "completed", "cancelled"}},
    {"field_attendance", "agent_id, attendance_date", "1, 'x'", "status", kNullable,
     {"present", "absent", "leave"}},
    {"rooms", "hotel_id, room_number", "1, 'x'", "type", kNullable,
     {"single", "double", "suite"}},
    {"reservations", "hotel_id, room_id, guest_id, check_in, check_out", "1, 1, 1, 'x', 'x'", "status", kNullable,
     {"booked", "checked_in", "checked_out", "cancelled"}},
    {"payments", "reservation_id, amount", "1, 1", "status", kNullable,
     {"pending", "completed", "failed"}},
    {"pm_projects", "name", "'x'", "status", kNullable,
     {"planning", "in_progress", "on_hold", "completed", "cancelled"}},
    {"pm_project_users", "project_id, user_id", "1, 1", "role", kNullable,
     {"manager", "developer", "tester", "designer", "client"}},
    {"pm_milestones", "project_id, name", "1, 'x'", "status", kNullable,
     {"pending", "completed"}},
    {"pm_tasks", "project_id, title", "1, 'x'", "priority", kNullable,
     {"low", "medium", "high", "critical"}},
    {"pm_tasks", "project_id, title", "1, 'x'", "status", kNullable,
     {"pending", "in_progress", "completed", "blocked"}},
    {"install_products", "name", "'x'", "interest_type", kNullable,
     {"flat", "reducing"}},
    {"install_applications", "customer_id, product_id, requested_amount, requested_months", "1, 1, 1, 1", "status", kNullable,
     {"pending", "approved", "rejected", "cancelled"}},
    {"install_loans", "uuid, customer_id, product_id, loan_amount, net_financed, duration_months, monthly_installment, start_date", "'x', 1, 1, 1, 1, 1, 1, 'x'", "interest_type", kNullable,
     {"flat", "reducing"}},
    {"install_loans", "uuid, customer_id, product_id, loan_amount, net_financed, duration_months, monthly_installment, start_date", "'x', 1, 1, 1, 1, 1, 1, 'x'", "status", kNullable,
     {"active", "completed", "defaulted", "written_off"}},
    {"install_schedules", "loan_id, installment_no, due_date, amount", "1, 1, 'x', 1", "status", kNullable,
     {"pending", "paid", "late", "partial"}},
    {"install_payments", "uuid, loan_id, amount, payment_date", "'x', 1, 1, 'x'", "method", kNotNull,
     {"cash", "bank", "online", "mobile_wallet"}},
    {"install_ledger", "loan_id, reason, amount, entry_date", "1, 'x', 1, 'x'", "type", kNotNull,
     {"debit", "credit"}},
    {"install_reschedules", "loan_id", "1", "status", kNullable,
     {"pending", "approved", "rejected"}},
    {"manufacturing_purchase_orders", "supplier_id, order_date", "1, 'x'", "status", kNullable,
     {"pending", "received", "cancelled"}},
    {"manufacturing_work_orders", "product_id", "1", "status", kNullable,
     {"pending", "in_progress", "completed", "cancelled"}},
    {"manufacturing_stock_movements", "product_id, quantity", "1, 1", "movement_type", kNullable,
     {"raw_material", "finished_goods", "scrap"}},
    {"manufacturing_machines", "name", "'x'", "status", kNullable,
     {"active", "inactive", "maintenance"}},
    {"manufacturing_operations", "work_order_id, operation_name", "1, 'x'", "status", kNullable,
     {"pending", "in_progress", "completed"}},
    {"manufacturing_quality_checks", "work_order_id", "1", "status", kNullable,
     {"pass", "fail"}},
    {"manufacturing_machine_maintenance", "machine_id, maintenance_date", "1, 'x'", "status", kNullable,
     {"scheduled", "completed", "missed"}},
    {"repair_shop_repairs", "vehicle_id", "1", "status", kNullable,
     {"pending", "in_progress", "completed", "cancelled"}},
    {"repair_shop_invoices", "repair_id, invoice_number", "1, 'x'", "status", kNullable,
     {"unpaid", "paid", "partial"}},
    {"seed_staff", "user_id", "1", "role", kNullable,
     {"team_leader", "field_worker", "lab_technician", "processing_supervisor", "loader"}},
    {"seed_batches", "uuid, seed_type_id, grower_id, batch_no", "'x', 1, 1, 'x'", "status", kNullable,
     {"received", "processing", "completed", "failed"}},
    {"seed_processing_jobs", "uuid, batch_id, stage_id", "'x', 1, 1", "status", kNullable,
     {"pending", "running", "completed"}},
    {"tailor_staff", "user_id", "1", "role", kNullable,
     {"tailor", "cutter", "shalenger", "ironman", "qc"}},
    {"measurement_template_fields", "template_id, name", "1, 'x'", "input_type", kNullable,
     {"text", "number", "select", "radio"}},
    {"tailor_orders", "uuid, company_id, customer_id, template_id, order_no", "'x', 1, 1, 1, 'x'", "priority", kNullable,
     {"normal", "urgent", "vip"}},
    {"tailor_orders", "uuid, company_id, customer_id, template_id, order_no", "'x', 1, 1, 1, 'x'", "status", kNullable,
     {"pending_cutting", "cutting", "pending_stitching", "stitching", "pending_finishing", "finishing", "qc_pending", "qc_passed", "completed", "delivered"}},
    {"tailor_order_assignments", "order_id, staff_id", "1, 1", "task", kNullable,
     {"cutting", "stitching", "finishing", "qc"}},
    {"tailor_order_assignments", "order_id, staff_id", "1, 1", "status", kNullable,
     {"pending", "in_progress", "completed"}},
    {"tailor_qc_logs", "order_id", "1", "result", kNullable,
     {"pass", "fail"}},
    {"tailor_notifications", "", "", "type", kNullable,
     {"sms", "email", "whatsapp"}},
    {"tailor_batches", "batch_no", "'x'", "task", kNullable,
     {"cutting", "stitching", "finishing"}},
};
// clang-format on

class DormantCheckList : public ::testing::TestWithParam<CheckCase> {};

// Tries a constrained column with its listed values, then with three that must be refused, then
// with NULL. A value dropped from the CHECK list fails the first part. One that was added is
// noticed only if it is among the refused samples, so a new value in the script should be entered
// in kChecks by hand.
TEST_P(DormantCheckList, AcceptsExactlyTheListedValues) {
  const CheckCase& c = GetParam();
  Database& db = pos();
  // Stays open for the whole test and is not committed, so the row that a nullable column accepts
  // at the end does not reach the next case on the same table.
  Transaction tx(db);
  // Builds one insert that is reused with different values. The ternaries add a comma only when
  // there are base columns: crm_leads gives "INSERT INTO crm_leads (title, status) VALUES ('x',
  // ?1)", while crm_activities gives "INSERT INTO crm_activities (type) VALUES (?1)".
  const std::string sql = "INSERT INTO " + c.table + " (" + c.baseColumns +
                          (c.baseColumns.empty() ? "" : ", ") + c.column + ") VALUES (" +
                          c.baseValues + (c.baseValues.empty() ? "" : ", ") + "?1)";

  for (const auto& value : c.allowed) {
    // The value is attached to the failure message because the loop would otherwise not show which
    // entry of the list was refused.
    EXPECT_EQ(errorOf(db, sql, {value}), "") << value;
    // Reads the value back to show that it was stored unchanged. There is no WHERE clause, which
    // is correct only while the table holds this single row; if the insert failed, the answer is
    // "<no row>" and the loop goes on to the next value.
    EXPECT_EQ(textOf(db, "SELECT " + c.column + " FROM " + c.table), value);
    // Empties the table again. Without this the second fbr_invoices insert would fail on its
    // UNIQUE uuid 'x', and the read above could return an earlier row.
    db.execute("DELETE FROM " + c.table);
  }

  // The lists compare exactly: a listed value in the other letter case is out.
  std::string swapped = c.allowed.front();
  // Letters change case and other characters stay: "half_day" would become "HALF_DAY" and "PKR"
  // becomes "pkr". The lambda takes unsigned char because the cctype functions are undefined for
  // negative values, which a plain char can hold.
  std::transform(swapped.begin(), swapped.end(), swapped.begin(), [](unsigned char ch) {
    return static_cast<char>(std::islower(ch) ? std::toupper(ch) : std::tolower(ch));
  });
  // Three ways to be outside the list: an unrelated word, a listed word in the wrong letter case,
  // and an empty string. The empty string matters because SQLite treats it as a value distinct
  // from NULL, so it has to be refused even where NULL passes.
  for (const std::string& bad : {std::string("bogus"), swapped, std::string()}) {
    // Searching for the CHECK wording makes sure that the list is what refused the value. An
    // insert that failed for another reason, such as a misspelt base column, would be reported
    // here and not pass as a correct refusal.
    EXPECT_NE(errorOf(db, sql, {bad}).find("CHECK constraint failed"), std::string::npos)
        << "'" << bad << "' was accepted";
  }

  // A refused insert leaves no row, so the table is still empty at this point and a UNIQUE base
  // value cannot get in the way. In SQLite a CHECK is violated only when its expression is false;
  // comparing NULL with a list gives NULL, so the list alone does not stop it.
  const std::string nullError = errorOf(db, sql, {nullptr});
  if (c.notNull) {
    // As NULL gets past the CHECK expression, the refusal has to come from the column's own NOT
    // NULL, and the message is tested for exactly that.
    EXPECT_NE(nullError.find("NOT NULL constraint failed"), std::string::npos) << nullError;
  } else {
    // This also shows that the column really is optional: a NOT NULL added in the script would
    // fail here as well as in the shape test.
    EXPECT_EQ(nullError, "");
  }
}

// Table and column are joined because a table can occur more than once; "tailor_orders_priority"
// and "tailor_orders_status" are separate cases. The underscore is used because a dot is not
// allowed in a parameter name.
INSTANTIATE_TEST_SUITE_P(PosDb, DormantCheckList, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return info.param.table + "_" + info.param.column; });

// ---------------------------------------------------------------------------
// What a new row holds in the columns it leaves out.

struct DefaultCase {
  // Becomes the test's name suffix, so it has to be unique and limited to letters, digits and
  // underscores. Several cases insert the same row and look at different columns, so the name is
  // what tells them apart.
  std::string name;
  // The table to read is taken from this text, so the last statement has to contain "INSERT INTO "
  // in capitals with single spaces, and a space after the table name. Earlier statements supply
  // parents, as service_deals needs an existing package.
  std::string insert;      // statements; the last one inserts the row looked at
  // An SQL expression and not just a column name. Joining several columns with '/' checks them in
  // one go, and a comparison yields 1 or 0, which is how amounts are checked without depending on
  // how SQLite prints a REAL zero.
  std::string expression;  // evaluated on that row
  // Text, because textOf returns text: "1" stands for a stored 1 or for a true comparison, and
  // "<null>" for a column that has no default.
  std::string expected;
};

// Prints the case name alone, as the insert statements are too long to be useful in a parameter
// listing.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const std::vector<DefaultCase> kDefaults = {
    {"lead_starts_new", "INSERT INTO crm_leads (title) VALUES ('Roof job')", "status", "new"},
    {"deal_starts_open", "INSERT INTO crm_deals (amount) VALUES (10)", "status", "open"},
    {"activity_pending", "INSERT INTO crm_activities (type) VALUES ('call')", "status || '/' || is_synced", "pending/1"},
    {"communication_by_email_unsynced", "INSERT INTO crm_communications (notes) VALUES ('hi')",
     "channel || '/' || is_synced", "email/0"},
    {"communication_without_messaging_status", "INSERT INTO crm_communications (notes) VALUES ('hi')",
     "whatsapp_status", "<null>"},
    {"communication_stamped_now", "INSERT INTO crm_communications (notes) VALUES ('hi')",
     "abs(strftime('%s', communicated_at) - strftime('%s', 'now')) <= 5", "1"},
    {"contact_synced", "INSERT INTO crm_contacts (first_name) VALUES ('Asad')", "is_synced", "1"},
    {"tax_client_in_pakistan", "INSERT INTO fbr_clients (uuid, company_id, name) VALUES ('u', 1, 'A')",
     "country", "Pakistan"},
    {"tax_rate_in_pakistan", "INSERT INTO fbr_tax_rates (tax_name) VALUES ('GST')", "country", "Pakistan"},
    {"tax_invoice_draft_in_rupees",
     "INSERT INTO fbr_invoices (uuid, company_id, client_id, invoice_number, invoice_date) "
     "VALUES ('u', 1, 1, 'N-1', '2026-02-14')",
     "currency || '/' || status || '/' || is_synced", "PKR/draft/0"},
    {"tax_item_quantity_one", "INSERT INTO fbr_invoice_items (invoice_id, description) VALUES (1, 'x')",
     "quantity = 1 AND unit_price = 0 AND tax_rate = 0 AND tax_amount = 0 AND total = 0", "1"},
    {"tax_log_pending", "INSERT INTO fbr_logs (endpoint) VALUES ('/submit')", "status", "pending"},
    {"tax_settings_active", "INSERT INTO fbr_settings (company_id) VALUES (1)", "is_active", "1"},
    {"attendance_present_unsynced",
     "INSERT INTO hrm_attendance (employee_id, attendance_date) VALUES (1, '2026-02-14')",
     "status || '/' || is_synced", "present/0"},
    {"leave_pending", "INSERT INTO hrm_leaves (employee_id, start_date, end_date) VALUES (1, 'a', 'b')",
     "status || '/' || is_synced", "pending/0"},
    {"review_synced", "INSERT INTO hrm_performance (employee_id) VALUES (1)", "is_synced", "1"},
    {"payroll_pending", "INSERT INTO payrolls (employee_id, pay_month) VALUES (1, '2026-02-01')",
     "status || '/' || is_synced", "pending/0"},
    {"payroll_amounts_zero", "INSERT INTO payrolls (employee_id, pay_month) VALUES (1, '2026-02-01')",
     "basic_salary = 0 AND allowances = 0 AND bonus = 0 AND deductions = 0 AND leave_deduction = 0 "
     "AND half_day_deduction = 0 AND overtime_pay = 0 AND net_salary = 0", "1"},
    {"field_task_pending", "INSERT INTO field_tasks (agent_id, title) VALUES (1, 'Visit')", "status", "pending"},
    {"field_task_assigned_now", "INSERT INTO field_tasks (agent_id, title) VALUES (1, 'Visit')",
     "abs(strftime('%s', assigned_at) - strftime('%s', 'now')) <= 5", "1"},
    {"field_agent_active", "INSERT INTO field_agents (user_id) VALUES (1)", "is_active || '/' || is_synced", "1/1"},
    {"room_single_available", "INSERT INTO rooms (hotel_id, room_number) VALUES (1, '101')",
     "type || '/' || is_available", "single/1"},
    {"reservation_booked",
     "INSERT INTO reservations (hotel_id, room_id, guest_id, check_in, check_out) VALUES (1, 1, 1, 'a', 'b')",
     "status", "booked"},
    {"hotel_payment_pending", "INSERT INTO payments (reservation_id, amount) VALUES (1, 5)", "status", "pending"},
    {"service_package_price_zero", "INSERT INTO service_packages (name) VALUES ('Gym')", "base_price = 0", "1"},
    {"service_item_one_per_period", "INSERT INTO service_package_items (item_type) VALUES ('user')",
     "qty_per_period", "1"},
    {"service_deal_starts_today_utc",
     "INSERT INTO service_packages (id, name) VALUES (1, 'Gym'); "
     "INSERT INTO service_deals (customer_id, package_id) VALUES (7, 1)",
     "start_date = date('now')", "1"},
    {"service_deal_active",
     "INSERT INTO service_packages (id, name) VALUES (1, 'Gym'); "
     "INSERT INTO service_deals (customer_id, package_id) VALUES (7, 1)",
     "status", "active"},
    {"usage_nothing_delivered", "INSERT INTO service_usage_ledger (total_allocated) VALUES (4)",
     "total_delivered", "0"},
    {"delivery_pending", "INSERT INTO service_activity_logs (notes) VALUES ('x')", "status", "pending"},
    {"project_planning", "INSERT INTO pm_projects (name) VALUES ('P')", "status", "planning"},
    {"project_member_developer", "INSERT INTO pm_project_users (project_id, user_id) VALUES (1, 1)",
     "role", "developer"},
    {"milestone_pending", "INSERT INTO pm_milestones (project_id, name) VALUES (1, 'M')", "status", "pending"},
    {"task_medium_pending", "INSERT INTO pm_tasks (project_id, title) VALUES (1, 'T')",
     "priority || '/' || status", "medium/pending"},
    {"loan_product_flat_zero_twelve", "INSERT INTO install_products (name) VALUES ('Bike')",
     "interest_type || '/' || (interest_rate = 0) || '/' || max_duration_months", "flat/1/12"},
    {"loan_application_pending",
     "INSERT INTO install_applications (customer_id, product_id, requested_amount, requested_months) "
     "VALUES (1, 1, 100, 6)",
     "status", "pending"},
    {"loan_active_unsynced",
     "INSERT INTO install_loans (uuid, customer_id, product_id, loan_amount, net_financed, duration_months, "
     "monthly_installment, start_date) VALUES ('u', 1, 1, 100, 90, 12, 8, '2026-02-14')",
     "status || '/' || interest_type || '/' || is_synced", "active/flat/0"},
    {"instalment_pending", "INSERT INTO install_schedules (loan_id, installment_no, due_date, amount) VALUES (1, 1, 'd', 5)",
     "status", "pending"},
    {"penalty_not_waived", "INSERT INTO install_penalties (schedule_id, amount) VALUES (1, 5)", "is_waived", "0"},
    {"reschedule_pending_no_months", "INSERT INTO install_reschedules (loan_id) VALUES (1)",
     "status || '/' || extended_months", "pending/0"},
    {"manufactured_product_in_pieces", "INSERT INTO manufacturing_products (sku, name) VALUES ('S', 'N')",
     "unit", "pcs"},
    {"manufacturing_order_pending", "INSERT INTO manufacturing_purchase_orders (supplier_id, order_date) VALUES (1, 'd')",
     "status", "pending"},
    {"work_order_nothing_produced", "INSERT INTO manufacturing_work_orders (product_id) VALUES (1)",
     "status || '/' || quantity || '/' || produced_quantity || '/' || rejected_quantity", "pending/0/0/0"},
    {"stock_movement_raw_material",
     "INSERT INTO manufacturing_stock_movements (product_id, quantity) VALUES (1, 2)",
     "movement_type", "raw_material"},
    {"machine_active", "INSERT INTO manufacturing_machines (name) VALUES ('Lathe')", "status", "active"},
    {"maintenance_scheduled",
     "INSERT INTO manufacturing_machine_maintenance (machine_id, maintenance_date) VALUES (1, 'd')",
     "status", "scheduled"},
    {"repair_pending", "INSERT INTO repair_shop_repairs (vehicle_id) VALUES (1)", "status", "pending"},
    {"repair_part_one", "INSERT INTO repair_shop_repair_parts (repair_id, part_id) VALUES (1, 1)", "quantity", "1"},
    {"workshop_invoice_unpaid",
     "INSERT INTO repair_shop_invoices (repair_id, invoice_number) VALUES (1, 'R-1')", "status", "unpaid"},
    {"seed_batch_received",
     "INSERT INTO seed_batches (uuid, seed_type_id, grower_id, batch_no) VALUES ('u', 1, 1, 'B-1')",
     "status", "received"},
    {"seed_job_pending", "INSERT INTO seed_processing_jobs (uuid, batch_id, stage_id) VALUES ('u', 1, 1)",
     "status", "pending"},
    {"tailor_order_normal_pending_cutting",
     "INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no) VALUES ('u', 1, 1, 1, 'O-1')",
     "priority || '/' || status", "normal/pending_cutting"},
    {"tailor_batch_cutting", "INSERT INTO tailor_batches (batch_no) VALUES ('TB-1')", "task", "cutting"},
    {"measurement_first_version", "INSERT INTO customer_measurements (customer_id, template_id) VALUES (1, 1)",
     "version", "1"},
    {"notification_not_sent", "INSERT INTO tailor_notifications (type) VALUES ('sms')", "is_sent", "0"},
    {"currency_two_decimals", "INSERT INTO currencies (name, code, symbol) VALUES ('Rupee', 'PKR', 'Rs')",
     "decimal_places", "2"},
    {"rate_dated_today_utc",
     "INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate) VALUES (1, 2, 280.5)",
     "date = date('now')", "1"},
    {"language_active", "INSERT INTO languages (name, code) VALUES ('Urdu', 'ur')",
     "is_active || '/' || is_synced", "1/1"},
};
// clang-format on

class DormantDefault : public ::testing::TestWithParam<DefaultCase> {};

// Inserts a row that omits the columns of interest, then reads them back. The shape test has
// already compared the default's text; this one shows the value that results, so it also covers
// defaults that are computed, such as CURRENT_DATE.
TEST_P(DormantDefault, NewRowGetsIt) {
  const DefaultCase& c = GetParam();
  Database& db = pos();
  Transaction tx(db);
  // A script call and not a single statement, since some cases carry two inserts separated by a
  // semicolon.
  db.executeScript(c.insert);
  const std::string marker = "INSERT INTO ";
  // Finds the table name after the last insert. For "INSERT INTO crm_leads (title) ..." the marker
  // is at 0 and 12 characters long, so the name starts at 12. Searching from the end is what makes
  // a two-statement case pick service_deals and not service_packages. The marker must be present,
  // or the position would be computed from npos.
  const auto at = c.insert.rfind(marker) + marker.size();
  // Cuts from that position up to the next space. In the crm_leads example the space is at 21, so
  // 21 - 12 = 9 characters are taken.
  const std::string table = c.insert.substr(at, c.insert.find(' ', at) - at);
  // Reads without a WHERE clause, relying on the table having been empty before the insert.
  // Defaults that stamp the current time are compared with a tolerance of five seconds inside the
  // expression, since the insert and this read evaluate the clock at different moments.
  EXPECT_EQ(textOf(db, "SELECT " + c.expression + " FROM " + table), c.expected);
}

// Uses the descriptive names from the table, so a failure reads as the rule that broke, for
// example "payroll_pending".
INSTANTIATE_TEST_SUITE_P(PosDb, DormantDefault, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// UNIQUE, NOT NULL and reference rules: a statement run after others.

struct RuleCase {
  // States the situation and not the table, and like the other case names it has to be unique
  // within its list.
  std::string name;
  // Run in order and one at a time. An empty list means that the statement under test meets empty
  // tables, which is enough for the NOT NULL cases and for references to a missing parent.
  std::vector<std::string> before;  // statements that must succeed
  // The only statement whose refusal is allowed. Besides inserts it can be a delete, as in
  // package_with_deal_kept, where the reference is violated from the parent's side.
  std::string statement;
  // Matched anywhere in the message, so it may be shorter than the full text. For a UNIQUE rule
  // over several columns SQLite names them in index order, separated by a comma and a space, and
  // the fragment has to follow that order and spelling.
  std::string refusal;  // fragment of the expected error; "" when accepted
};

// The name already says what is expected, so the statements are left out of the parameter listing.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Beginnings of SQLite's own messages, to which the cases add "table.column". They are defined
// above kRules because its entries are built from them while the program starts, and objects in
// one source file are initialised in the order they are written.
const std::string kUnique = "UNIQUE constraint failed: ";
const std::string kNotNullFailed = "NOT NULL constraint failed: ";
// This message stands alone, as SQLite does not say which table or column broke the reference.
// These cases also depend on foreign keys being switched on for the connection, since SQLite
// ignores them by default.
const std::string kForeignKey = "FOREIGN KEY constraint failed";

// clang-format off
const std::vector<RuleCase> kRules = {
    {"contact_email_taken", {"INSERT INTO crm_contacts (first_name, email) VALUES ('A', 'a@shop.pk')"},
     "INSERT INTO crm_contacts (first_name, email) VALUES ('B', 'a@shop.pk')", kUnique + "crm_contacts.email"},
    {"contacts_without_email",
     {"INSERT INTO crm_contacts (first_name) VALUES ('A')", "INSERT INTO crm_contacts (first_name) VALUES ('B')"},
     "INSERT INTO crm_contacts (first_name) VALUES ('C')", ""},
    {"contact_needs_first_name", {}, "INSERT INTO crm_contacts (last_name) VALUES ('Khan')",
     kNotNullFailed + "crm_contacts.first_name"},
    {"deal_needs_amount", {}, "INSERT INTO crm_deals (lead_id) VALUES (1)", kNotNullFailed + "crm_deals.amount"},
    {"tax_invoice_number_taken",
     {"INSERT INTO fbr_invoices (uuid, company_id, client_id, invoice_number, invoice_date) VALUES ('u1', 1, 1, 'N-1', 'd')"},
     "INSERT INTO fbr_invoices (uuid, company_id, client_id, invoice_number, invoice_date) VALUES ('u2', 1, 1, 'N-1', 'd')",
     kUnique + "fbr_invoices.invoice_number"},
    {"tax_invoice_uuid_taken",
     {"INSERT INTO fbr_invoices (uuid, company_id, client_id, invoice_number, invoice_date) VALUES ('u1', 1, 1, 'N-1', 'd')"},
     "INSERT INTO fbr_invoices (uuid, company_id, client_id, invoice_number, invoice_date) VALUES ('u1', 1, 1, 'N-2', 'd')",
     kUnique + "fbr_invoices.uuid"},
    {"tax_client_needs_uuid", {}, "INSERT INTO fbr_clients (company_id, name) VALUES (1, 'A')",
     kNotNullFailed + "fbr_clients.uuid"},
    {"tax_client_uuid_taken", {"INSERT INTO fbr_clients (uuid, company_id, name) VALUES ('u', 1, 'A')"},
     "INSERT INTO fbr_clients (uuid, company_id, name) VALUES ('u', 1, 'B')", kUnique + "fbr_clients.uuid"},
    {"tax_settings_need_company", {}, "INSERT INTO fbr_settings (api_base_url) VALUES ('https://x')",
     kNotNullFailed + "fbr_settings.company_id"},
    {"employee_attendance_twice_a_day",
     {"INSERT INTO hrm_attendance (employee_id, attendance_date) VALUES (1, '2026-02-14')"},
     "INSERT INTO hrm_attendance (employee_id, attendance_date, status) VALUES (1, '2026-02-14', 'absent')",
     kUnique + "hrm_attendance.employee_id, hrm_attendance.attendance_date"},
    {"employee_attendance_next_day",
     {"INSERT INTO hrm_attendance (employee_id, attendance_date) VALUES (1, '2026-02-14')"},
     "INSERT INTO hrm_attendance (employee_id, attendance_date) VALUES (1, '2026-02-15')", ""},
    {"other_employee_same_day",
     {"INSERT INTO hrm_attendance (employee_id, attendance_date) VALUES (1, '2026-02-14')"},
     "INSERT INTO hrm_attendance (employee_id, attendance_date) VALUES (2, '2026-02-14')", ""},
    {"agent_attendance_twice_a_day",
     {"INSERT INTO field_attendance (agent_id, attendance_date) VALUES (3, '2026-02-14')"},
     "INSERT INTO field_attendance (agent_id, attendance_date) VALUES (3, '2026-02-14')",
     kUnique + "field_attendance.agent_id, field_attendance.attendance_date"},
    {"agent_attendance_next_day",
     {"INSERT INTO field_attendance (agent_id, attendance_date) VALUES (3, '2026-02-14')"},
     "INSERT INTO field_attendance (agent_id, attendance_date) VALUES (3, '2026-02-15')", ""},
    {"employee_code_taken", {"INSERT INTO hrm_employees (user_id, employee_code) VALUES (1, 'E-1')"},
     "INSERT INTO hrm_employees (user_id, employee_code) VALUES (2, 'E-1')", kUnique + "hrm_employees.employee_code"},
    {"employees_without_code",
     {"INSERT INTO hrm_employees (user_id) VALUES (1)", "INSERT INTO hrm_employees (user_id) VALUES (2)"},
     "INSERT INTO hrm_employees (user_id) VALUES (3)", ""},
    {"employee_needs_user", {}, "INSERT INTO hrm_employees (employee_code) VALUES ('E-1')",
     kNotNullFailed + "hrm_employees.user_id"},
    {"payroll_needs_pay_month", {}, "INSERT INTO payrolls (employee_id) VALUES (1)",
     kNotNullFailed + "payrolls.pay_month"},
    {"payroll_adjustment_any_type", {},
     "INSERT INTO payroll_adjustments (payroll_id, adjustment_type, amount) VALUES (1, 'overtime', 50)", ""},
    {"payslip_needs_path", {}, "INSERT INTO payroll_payslips (payroll_id) VALUES (1)",
     kNotNullFailed + "payroll_payslips.file_path"},
    {"hotel_payment_any_method", {},
     "INSERT INTO payments (reservation_id, amount, payment_method) VALUES (1, 5, 'voucher')", ""},
    {"hotel_staff_any_role", {}, "INSERT INTO staff (hotel_id, user_id, role) VALUES (1, 1, 'porter')", ""},
    {"project_member_twice", {"INSERT INTO pm_project_users (project_id, user_id) VALUES (1, 9)"},
     "INSERT INTO pm_project_users (project_id, user_id, role) VALUES (1, 9, 'tester')",
     kUnique + "pm_project_users.project_id, pm_project_users.user_id"},
    {"member_of_another_project", {"INSERT INTO pm_project_users (project_id, user_id) VALUES (1, 9)"},
     "INSERT INTO pm_project_users (project_id, user_id) VALUES (2, 9)", ""},
    {"loan_uuid_taken",
     {"INSERT INTO install_loans (uuid, customer_id, product_id, loan_amount, net_financed, duration_months, monthly_installment, start_date) VALUES ('L', 1, 1, 100, 90, 12, 8, 'd')"},
     "INSERT INTO install_loans (uuid, customer_id, product_id, loan_amount, net_financed, duration_months, monthly_installment, start_date) VALUES ('L', 2, 1, 100, 90, 12, 8, 'd')",
     kUnique + "install_loans.uuid"},
    {"loan_needs_net_financed", {},
     "INSERT INTO install_loans (uuid, customer_id, product_id, loan_amount, duration_months, monthly_installment, start_date) VALUES ('L', 1, 1, 100, 12, 8, 'd')",
     kNotNullFailed + "install_loans.net_financed"},
    {"instalment_payment_uuid_taken",
     {"INSERT INTO install_payments (uuid, loan_id, amount, method, payment_date) VALUES ('P', 1, 10, 'cash', 'd')"},
     "INSERT INTO install_payments (uuid, loan_id, amount, method, payment_date) VALUES ('P', 1, 10, 'bank', 'd')",
     kUnique + "install_payments.uuid"},
    {"instalment_payment_without_method", {},
     "INSERT INTO install_payments (uuid, loan_id, amount, payment_date) VALUES ('P', 1, 10, 'd')",
     kNotNullFailed + "install_payments.method"},
    {"loan_ledger_without_type", {},
     "INSERT INTO install_ledger (loan_id, reason, amount, entry_date) VALUES (1, 'fee', 5, 'd')",
     kNotNullFailed + "install_ledger.type"},
    {"manufactured_sku_taken", {"INSERT INTO manufacturing_products (sku, name) VALUES ('M-1', 'Chair')"},
     "INSERT INTO manufacturing_products (sku, name) VALUES ('M-1', 'Table')", kUnique + "manufacturing_products.sku"},
    {"workshop_part_sku_taken", {"INSERT INTO repair_shop_parts (name, sku) VALUES ('Filter', 'P-1')"},
     "INSERT INTO repair_shop_parts (name, sku) VALUES ('Belt', 'P-1')", kUnique + "repair_shop_parts.sku"},
    {"vin_taken",
     {"INSERT INTO repair_shop_vehicles (customer_id, make, model, vin) VALUES (1, 'Suzuki', 'Alto', 'V1')"},
     "INSERT INTO repair_shop_vehicles (customer_id, make, model, vin) VALUES (2, 'Honda', 'City', 'V1')",
     kUnique + "repair_shop_vehicles.vin"},
    {"vehicles_without_vin",
     {"INSERT INTO repair_shop_vehicles (customer_id, make, model) VALUES (1, 'Suzuki', 'Alto')",
      "INSERT INTO repair_shop_vehicles (customer_id, make, model) VALUES (1, 'Honda', 'City')"},
     "INSERT INTO repair_shop_vehicles (customer_id, make, model) VALUES (2, 'Toyota', 'Corolla')", ""},
    {"workshop_invoice_number_taken",
     {"INSERT INTO repair_shop_invoices (repair_id, invoice_number) VALUES (1, 'R-1')"},
     "INSERT INTO repair_shop_invoices (repair_id, invoice_number) VALUES (2, 'R-1')",
     kUnique + "repair_shop_invoices.invoice_number"},
    {"workshop_payment_without_method", {},
     "INSERT INTO repair_shop_payments (invoice_id, amount, payment_date) VALUES (1, 5, 'd')",
     kNotNullFailed + "repair_shop_payments.payment_method"},
    {"workshop_payment_any_method", {},
     "INSERT INTO repair_shop_payments (invoice_id, amount, payment_date, payment_method) VALUES (1, 5, 'd', 'cheque')", ""},
    {"seed_type_name_taken", {"INSERT INTO seed_types (name) VALUES ('Wheat')"},
     "INSERT INTO seed_types (name) VALUES ('Wheat')", kUnique + "seed_types.name"},
    {"seed_batch_number_taken",
     {"INSERT INTO seed_batches (uuid, seed_type_id, grower_id, batch_no) VALUES ('u1', 1, 1, 'B-1')"},
     "INSERT INTO seed_batches (uuid, seed_type_id, grower_id, batch_no) VALUES ('u2', 1, 1, 'B-1')",
     kUnique + "seed_batches.batch_no"},
    {"seed_batch_uuid_taken",
     {"INSERT INTO seed_batches (uuid, seed_type_id, grower_id, batch_no) VALUES ('u1', 1, 1, 'B-1')"},
     "INSERT INTO seed_batches (uuid, seed_type_id, grower_id, batch_no) VALUES ('u1', 1, 1, 'B-2')",
     kUnique + "seed_batches.uuid"},
    {"seed_visit_uuid_taken", {"INSERT INTO seed_field_visits (uuid, grower_id, visited_on) VALUES ('v', 1, 'd')"},
     "INSERT INTO seed_field_visits (uuid, grower_id, visited_on) VALUES ('v', 2, 'd')",
     kUnique + "seed_field_visits.uuid"},
    {"seed_lab_test_uuid_taken", {"INSERT INTO seed_lab_tests (uuid, batch_id, test_type_id) VALUES ('t', 1, 1)"},
     "INSERT INTO seed_lab_tests (uuid, batch_id, test_type_id) VALUES ('t', 2, 1)", kUnique + "seed_lab_tests.uuid"},
    {"tailor_order_number_taken",
     {"INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no) VALUES ('u1', 1, 1, 1, 'O-1')"},
     "INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no) VALUES ('u2', 1, 1, 1, 'O-1')",
     kUnique + "tailor_orders.order_no"},
    {"tailor_barcode_taken",
     {"INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no, barcode) VALUES ('u1', 1, 1, 1, 'O-1', 'BC')"},
     "INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no, barcode) VALUES ('u2', 1, 1, 1, 'O-2', 'BC')",
     kUnique + "tailor_orders.barcode"},
    {"tailor_orders_without_barcode",
     {"INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no) VALUES ('u1', 1, 1, 1, 'O-1')",
      "INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no) VALUES ('u2', 1, 1, 1, 'O-2')"},
     "INSERT INTO tailor_orders (uuid, company_id, customer_id, template_id, order_no) VALUES ('u3', 1, 1, 1, 'O-3')", ""},
    {"tailor_batch_number_taken", {"INSERT INTO tailor_batches (batch_no) VALUES ('TB-1')"},
     "INSERT INTO tailor_batches (batch_no, task) VALUES ('TB-1', 'stitching')", kUnique + "tailor_batches.batch_no"},
    {"template_uuid_taken", {"INSERT INTO measurement_templates (uuid, company_id, name) VALUES ('t', 1, 'Suit')"},
     "INSERT INTO measurement_templates (uuid, company_id, name) VALUES ('t', 1, 'Shirt')",
     kUnique + "measurement_templates.uuid"},
    {"shelf_needs_rack", {}, "INSERT INTO tailor_shelves (company_id, shelf) VALUES (1, 'S1')",
     kNotNullFailed + "tailor_shelves.rack"},
    {"currency_code_taken", {"INSERT INTO currencies (name, code, symbol) VALUES ('Rupee', 'PKR', 'Rs')"},
     "INSERT INTO currencies (name, code, symbol) VALUES ('Pak Rupee', 'PKR', 'Rs.')", kUnique + "currencies.code"},
    {"currency_needs_symbol", {}, "INSERT INTO currencies (name, code) VALUES ('Rupee', 'PKR')",
     kNotNullFailed + "currencies.symbol"},
    {"currency_code_length_not_enforced", {},
     "INSERT INTO currencies (name, code, symbol) VALUES ('Long', 'ABCDEFGHIJKLMNOP', 'SYMBOLS')", ""},
    {"rate_same_pair_same_date",
     {"INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate, date) VALUES (1, 2, 280, '2026-02-14')"},
     "INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate, date) VALUES (1, 2, 281, '2026-02-14')",
     kUnique + "currency_exchange_rates.base_currency_id, currency_exchange_rates.target_currency_id, "
               "currency_exchange_rates.date"},
    {"rate_same_pair_other_date",
     {"INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate, date) VALUES (1, 2, 280, '2026-02-14')"},
     "INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate, date) VALUES (1, 2, 281, '2026-02-15')", ""},
    {"rate_reverse_pair_same_date",
     {"INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate, date) VALUES (1, 2, 280, '2026-02-14')"},
     "INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate, date) VALUES (2, 1, 0.0036, '2026-02-14')", ""},
    {"two_dateless_rates_same_day",
     {"INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate) VALUES (1, 2, 280)"},
     "INSERT INTO currency_exchange_rates (base_currency_id, target_currency_id, rate) VALUES (1, 2, 281)",
     kUnique + "currency_exchange_rates.base_currency_id"},
    {"company_currency_twice", {"INSERT INTO company_currencies (company_id, currency_id) VALUES (1, 1)"},
     "INSERT INTO company_currencies (company_id, currency_id, is_default) VALUES (1, 1, 1)",
     kUnique + "company_currencies.company_id, company_currencies.currency_id"},
    {"user_currency_twice", {"INSERT INTO user_currencies (user_id, currency_id) VALUES (1, 1)"},
     "INSERT INTO user_currencies (user_id, currency_id) VALUES (1, 1)",
     kUnique + "user_currencies.user_id, user_currencies.currency_id"},
    {"language_code_taken", {"INSERT INTO languages (name, code) VALUES ('Urdu', 'ur')"},
     "INSERT INTO languages (name, code) VALUES ('Urdu (PK)', 'ur')", kUnique + "languages.code"},
    {"company_language_twice", {"INSERT INTO company_languages (company_id, language_id) VALUES (1, 1)"},
     "INSERT INTO company_languages (company_id, language_id) VALUES (1, 1)",
     kUnique + "company_languages.company_id, company_languages.language_id"},
    {"user_language_twice", {"INSERT INTO user_languages (user_id, language_id) VALUES (1, 1)"},
     "INSERT INTO user_languages (user_id, language_id) VALUES (1, 1)",
     kUnique + "user_languages.user_id, user_languages.language_id"},
    {"translation_twice", {"INSERT INTO translations (key, language_id, value) VALUES ('menu.sales', 1, 'Sales')"},
     "INSERT INTO translations (key, language_id, value) VALUES ('menu.sales', 1, 'Sale')",
     kUnique + "translations.key, translations.language_id"},
    {"translation_other_language",
     {"INSERT INTO translations (key, language_id, value) VALUES ('menu.sales', 1, 'Sales')"},
     "INSERT INTO translations (key, language_id, value) VALUES ('menu.sales', 2, 'Farokht')", ""},
    {"translation_needs_value", {}, "INSERT INTO translations (key, language_id) VALUES ('menu.sales', 1)",
     kNotNullFailed + "translations.value"},
    {"service_deal_unknown_package", {}, "INSERT INTO service_deals (customer_id, package_id) VALUES (1, 42)",
     kForeignKey},
    {"service_deal_needs_customer",
     {"INSERT INTO service_packages (id, name) VALUES (1, 'Gym')"},
     "INSERT INTO service_deals (package_id) VALUES (1)", kNotNullFailed + "service_deals.customer_id"},
    {"service_item_unknown_package", {}, "INSERT INTO service_package_items (package_id) VALUES (42)", kForeignKey},
    {"service_item_without_package", {}, "INSERT INTO service_package_items (item_type) VALUES ('machine')", ""},
    {"package_with_deal_kept",
     {"INSERT INTO service_packages (id, name) VALUES (1, 'Gym')",
      "INSERT INTO service_deals (customer_id, package_id) VALUES (1, 1)"},
     "DELETE FROM service_packages WHERE id = 1", kForeignKey},
    {"usage_remaining_below_zero", {},
     "INSERT INTO service_usage_ledger (total_allocated, remaining_qty) VALUES (1, -1)", "CHECK constraint failed"},
    {"usage_remaining_zero", {}, "INSERT INTO service_usage_ledger (total_allocated, remaining_qty) VALUES (1, 0)", ""},
};
// clang-format on

class DormantRule : public ::testing::TestWithParam<RuleCase> {};

// Runs the preparation, then one statement, and compares its outcome with the case. Accepted cases
// matter as much as refused ones: they show how far a rule reaches, for example that several
// contacts may lack an email, because SQLite treats NULLs in a UNIQUE column as distinct.
TEST_P(DormantRule, RefusedOrAccepted) {
  const RuleCase& c = GetParam();
  Database& db = pos();
  Transaction tx(db);
  // Stops the test when a preparing statement fails, since the verdict on the last statement would
  // then mean nothing. A missing first row, for instance, would let a duplicate be accepted.
  for (const auto& sql : c.before) ASSERT_EQ(errorOf(db, sql), "") << sql;
  // Executed once and its message kept, because running it again could give another result: an
  // accepted insert with a UNIQUE value would collide with itself.
  const std::string error = errorOf(db, c.statement);
  // Success needs a branch of its own. Searching for an empty fragment succeeds at position 0 in
  // any string, so without this test an accepted case would pass even when the statement had
  // failed.
  if (c.refusal.empty()) {
    EXPECT_EQ(error, "");
  } else {
    // The actual message is added to the output, which shows at once whether the statement was
    // accepted, giving an empty text, or refused for a different reason.
    EXPECT_NE(error.find(c.refusal), std::string::npos) << "got: " << error;
  }
}

// Gives names such as "vin_taken", which makes it possible to run one rule by filter while
// changing a script.
INSTANTIATE_TEST_SUITE_P(PosDb, DormantRule, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Service contracts: delivery counting by the trigger, and the cascades.

struct DeliveryCase {
  // Says which aspect of the counting the row isolates; the numbers alone would not show why a
  // case differs from its neighbours.
  std::string name;
  // The ledger's total_allocated, which the trigger reads but does not change. The remaining
  // quantity is worked out from it.
  std::int64_t allocated;
  // The ledger's total_delivered before the status change; a counted completion raises it by one.
  std::int64_t delivered;
  // The ledger's remaining_qty before the change. It need not equal allocated minus delivered: one
  // case starts at 99 on purpose, to show that the old value is not used for the new one.
  std::int64_t remaining;
  // No value means that the log is stored with a NULL status, which is not the same as leaving the
  // column out, as that would give the default 'pending'.
  std::optional<std::string> oldStatus;
  // Plain text with no NULL option, since the cases only move a log to a named status. The column
  // has no CHECK list, so a value such as "Completed" can be stored.
  std::string newStatus;
  // True when the ledger's own CHECK on remaining_qty is expected to stop the change.
  bool refused;
  // Expected ledger values after the update, checked in refused cases too. There they equal the
  // starting values, because a refused update must leave the counts alone.
  std::int64_t deliveredAfter;
  std::int64_t remainingAfter;
};

// Keeps the parameter output to the case name; the failing comparison itself shows the counts.
void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

// Traced through: in last_one_counted 3 + 1 = 4 are delivered and 4 - 4 = 0 remain. In
// beyond_allocation_refused 4 + 1 = 5 would leave 4 - 5 = -1, which the ledger's CHECK refuses. In
// remaining_recomputed_from_allocation the result is 10 - 3 = 7; counting down the stored 99 would
// have given 98. The other rows pin down which status changes do not count.
const std::vector<DeliveryCase> kDeliveries = {
    {"last_one_counted", 4, 3, 1, "pending", "completed", false, 4, 0},
    {"beyond_allocation_refused", 4, 4, 0, "pending", "completed", true, 4, 0},
    {"remaining_recomputed_from_allocation", 10, 2, 99, "pending", "completed", false, 3, 7},
    {"already_completed_not_counted_again", 4, 2, 2, "completed", "completed", false, 2, 2},
    {"null_old_status_not_counted", 4, 2, 2, std::nullopt, "completed", false, 2, 2},
    {"other_status_not_counted", 4, 2, 2, "pending", "cancelled", false, 2, 2},
    {"reopening_not_uncounted", 4, 2, 2, "completed", "pending", false, 2, 2},
    {"status_compared_exactly", 4, 2, 2, "pending", "Completed", false, 2, 2},
};

class DormantDeliveryTrigger : public ::testing::TestWithParam<DeliveryCase> {};

// Sets up one ledger row and one log on it, changes the log's status, and compares the counts. The
// counting is done in the database by the trigger, so the test itself only ever touches the log
// after the set-up.
TEST_P(DormantDeliveryTrigger, CountsOnlyNewCompletions) {
  const DeliveryCase& c = GetParam();
  Database& db = pos();
  Transaction tx(db);
  // Parents are inserted before the rows that point to them, because the references are enforced
  // when each statement ends. The ids are fixed at 1 so that the statements below can name them.
  db.executeScript(
      "INSERT INTO service_packages (id, name) VALUES (1, 'Laundry');"
      "INSERT INTO service_package_items (id, package_id, item_type) VALUES (1, 1, 'service');"
      "INSERT INTO service_deals (id, customer_id, package_id) VALUES (1, 5, 1);");
  // All three quantities are given explicitly, so the case starts exactly from its own numbers and
  // not from the default of total_delivered.
  db.execute(
      "INSERT INTO service_usage_ledger "
      "(id, deal_id, package_item_id, total_allocated, total_delivered, remaining_qty) "
      "VALUES (1, 1, 1, ?1, ?2, ?3)",
      {c.allocated, c.delivered, c.remaining});
  // Both arms of the conditional are wrapped in Value so that they have one type. Naming the
  // status column even for NULL keeps the default from being used. Inserting a log that is already
  // 'completed' does not count either: the case already_completed_not_counted_again still expects
  // 2 delivered at the end.
  db.execute("INSERT INTO service_activity_logs (id, ledger_id, status) VALUES (1, 1, ?1)",
             {c.oldStatus ? Value(*c.oldStatus) : Value(nullptr)});

  // The update goes through errorOf, because in the refused case the error is raised by the
  // trigger's write to the ledger and surfaces as the failure of this statement.
  const std::string error =
      errorOf(db, "UPDATE service_activity_logs SET status = ?1 WHERE id = 1", {c.newStatus});
  if (c.refused) {
    // The wording shows that the quantity check was what stopped the update. The reference and NOT
    // NULL rules have wordings of their own.
    EXPECT_NE(error.find("CHECK constraint failed"), std::string::npos) << error;
    // The failed count takes the status change down with it.
    EXPECT_EQ(textOf(db, "SELECT status FROM service_activity_logs WHERE id = 1"),
              c.oldStatus.value_or("<null>"));
  } else {
    EXPECT_EQ(error, "");
    // An uncounted change must still be stored. This separates a trigger that ignores a status
    // from one that blocks it.
    EXPECT_EQ(textOf(db, "SELECT status FROM service_activity_logs WHERE id = 1"), c.newStatus);
  }
  // Outside the branches, so it applies to refused and accepted cases alike. The ledger holds one
  // row here, so no WHERE clause is needed; the first case yields "4/0".
  EXPECT_EQ(textOf(db, "SELECT total_delivered || '/' || remaining_qty FROM service_usage_ledger"),
            std::to_string(c.deliveredAfter) + "/" + std::to_string(c.remainingAfter));
}

// The names come from kDeliveries, so a failure points to the rule of counting that was broken.
INSTANTIATE_TEST_SUITE_P(PosDb, DormantDeliveryTrigger, ::testing::ValuesIn(kDeliveries),
                         [](const auto& info) { return info.param.name; });

// Extends the single-log cases to several logs and two ledger rows, which shows that an update
// touching many logs at once is counted log by log and that the count goes to the row the log
// belongs to.
TEST(DormantServiceContracts, EachCompletedLogCountsOnItsOwnLedgerRow) {
  Database& db = pos();
  Transaction tx(db);
  // The logs are inserted without a status and so begin as 'pending'. One update completes three
  // of them, so the trigger has to fire three times. The last update changes just the notes of
  // logs that are already completed and must not count them again. The ledger rows have no deal,
  // which the nullable reference allows, so no parent rows are needed.
  db.executeScript(
      "INSERT INTO service_usage_ledger (id, total_allocated, total_delivered, remaining_qty) "
      "VALUES (1, 5, 0, 5), (2, 5, 0, 5);"
      "INSERT INTO service_activity_logs (ledger_id) VALUES (1), (1), (1), (2);"
      "UPDATE service_activity_logs SET status = 'completed' WHERE ledger_id = 1;"
      "UPDATE service_activity_logs SET notes = 'signed' WHERE ledger_id = 1;");
  // Row 1 ends at 0 + 3 = 3 delivered and 5 - 3 = 2 remaining, row 2 keeps 0 and 5. The sorted
  // subquery puts the rows in id order before they are joined into one text.
  EXPECT_EQ(textOf(db, "SELECT group_concat(total_delivered || '/' || remaining_qty, ' ') "
                       "FROM (SELECT * FROM service_usage_ledger ORDER BY id)"),
            "3/2 0/5");
}

// Follows the ON DELETE actions listed in kForeignKeys through real deletes, from the deal, the
// ledger row and the package in turn. The steps build on one another: each starts from what the
// previous one left, so their order cannot be changed freely.
TEST(DormantServiceContracts, DeletesCascadeFromPackageDealAndLedger) {
  Database& db = pos();
  Transaction tx(db);
  // Two branches are set up so that a delete can be seen to take one and spare the other. Deal 1
  // has ledger row 1 with logs 1 and 2; deal 2 has ledger row 2 with log 3. Both deals use package
  // 1, while package 2 has just item 3 and no deal.
  db.executeScript(
      "INSERT INTO service_packages (id, name) VALUES (1, 'Gym'), (2, 'Pool');"
      "INSERT INTO service_package_items (id, package_id) VALUES (1, 1), (2, 1), (3, 2);"
      "INSERT INTO service_deals (id, customer_id, package_id) VALUES (1, 5, 1), (2, 6, 1);"
      "INSERT INTO service_usage_ledger (id, deal_id, package_item_id) VALUES (1, 1, 1), (2, 2, 2);"
      "INSERT INTO service_activity_logs (id, ledger_id) VALUES (1, 1), (2, 1), (3, 2);"
      "INSERT INTO service_deal_resources (id, deal_id) VALUES (1, 1), (2, 2);");
  // Lists a table's remaining ids in one string, so one comparison shows both what was deleted and
  // what survived.
  auto ids = [&](const std::string& table) {
    // Over an empty table group_concat gives NULL, which textOf would report as "<null>". The
    // coalesce turns that into an empty string, so "no rows left" is simply "". The inner query
    // fixes the id order.
    return textOf(db, "SELECT coalesce(group_concat(id), '') FROM (SELECT id FROM " + table +
                          " ORDER BY id)");
  };

  // Deal 1 takes ledger row 1 and resource 1 with it directly.
  db.execute("DELETE FROM service_deals WHERE id = 1");
  EXPECT_EQ(ids("service_usage_ledger"), "2");
  // Logs 1 and 2 go at the second level: they refer to the ledger row and not to the deal, so this
  // shows that one cascade sets off the next.
  EXPECT_EQ(ids("service_activity_logs"), "3");
  EXPECT_EQ(ids("service_deal_resources"), "2");
  // Package items belong to the package and not to the deal, so the delete leaves them alone,
  // including item 1, which the deleted ledger row pointed to.
  EXPECT_EQ(ids("service_package_items"), "1,2,3");

  // Deletes in the middle of the chain: the cascade runs down to log 3 but not up to the deal.
  db.execute("DELETE FROM service_usage_ledger WHERE id = 2");
  EXPECT_EQ(ids("service_activity_logs"), "");
  // Deal 2 is the parent of the deleted ledger row and must still be there.
  EXPECT_EQ(ids("service_deals"), "2");

  // The deals have to go before the package. Their reference to it is NO ACTION, so deleting
  // package 1 while deal 2 exists would be refused, as the rule case package_with_deal_kept shows.
  // Ledger rows hold package items in the same way, but none is left by now.
  db.execute("DELETE FROM service_deals");
  db.execute("DELETE FROM service_packages WHERE id = 1");
  // Items 1 and 2 go with package 1, while item 3 belongs to package 2 and stays.
  EXPECT_EQ(ids("service_package_items"), "3");
}

}  // namespace
}  // namespace tradevane::db
