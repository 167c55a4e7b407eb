#include "db/migrations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

#include <openssl/evp.h>

#include "db/database.h"
#include "db/embedded_migrations.h"

namespace tradevane::db {

namespace {

struct CatalogueEntry {
  std::int64_t version;
  const char* description;
  int file;  // db/migrations/NNN_<description>.sql
};

// The order and texts are part of the database format: a released entry is
// never renumbered, renamed or edited.
constexpr CatalogueEntry kCatalogue[] = {
    {202602140820001, "202602140820_001_accounting", 1},
    {202602141040002, "202602141040_002_core_business", 2},
    {202602141045003, "202602141045_003_crm", 3},
    {202602141050004, "202602141050_004_currency_management", 4},
    {202602141055005, "202602141055_005_field_service_management", 5},
    {202602141100006, "202602141100_006_hotel_management", 6},
    {202602141105007, "202602141105_007_hrm_management", 7},
    {202602141110008, "202602141110_008_installment_and_loan_management", 8},
    {202602141115009, "202602141115_009_inventory", 9},
    {202602141120010, "202602141120_010_language_and_localization", 10},
    {202602141125011, "202602141125_011_manufacturing_and_production", 11},
    {202602141130012, "202602141130_012_payroll_management", 12},
    {202602141135013, "202602141135_013_project_management", 13},
    {202602141140014, "202602141140_014_purchase_management", 14},
    {202602141145015, "202602141145_015_repair_shop_management", 15},
    {202602141150016, "202602141150_016_sales_and_invoicing", 16},
    {202602141155017, "202602141155_017_seed_management", 17},
    {202602141200018, "202602141200_018_services_management", 18},
    {202602141205019, "202602141205_019_tailoring_management", 19},
    {202602141210020, "202602141210_020_tax_compliance", 20},
    {202602141215021, "202602141215_021_user_management", 21},
    {202602251200001, "add_user_link_to_accounts", 22},
    {202602260930016, "202602260930_017_packages_and_held_carts", 23},
    {202602280945016, "add_stock_batch_system", 24},
    {202602281045016, "202602281045_018_erp_core_enhancements", 25},
    {202603041200014, "202603041200_019_stock_transaction_traceability", 26},
    {202603051045017, "202603051045_019_invoice_items_add_product_name", 27},
    {202603061100009, "20260306_016_add_wholesale_online_price_to_product_skus", 28},
};

std::string quotedTable() { return std::string("\"") + kMigrationsTable + "\""; }

std::string pragmaText(Database& db, const char* pragma) {
  Statement statement = db.prepare(std::string("PRAGMA ") + pragma);
  return statement.step() ? statement.getText(0) : std::string();
}

// Migrating a brand-new file without waiting on the disk.
//
// Each migration is one transaction, and with synchronous=FULL every one of
// them (and the row that records its time) waits for an fsync of the WAL:
// about sixty fsyncs before a new shop's first screen. On a file that holds
// nothing yet, the phase runs with synchronous=OFF instead, and that is safe
// for the sales that come after it:
//  - only a file with no schema at all takes this path; a shop's existing file
//    (an upgrade that brings new migrations) keeps FULL throughout;
//  - automatic checkpoints are off for the phase, so the main file is never
//    written from an unsynced WAL. A power cut can then only lose a tail of
//    the WAL: its frames are checksummed in a chain, so recovery keeps the
//    transactions before the first missing frame, i.e. the file as it was
//    after some whole migration with its bookkeeping row (at worst with its
//    time still at -1), and the next start applies the rest;
//  - before the connection is used for anything else the setting it had
//    (FULL) is restored and the WAL is checkpointed into the main file with
//    that setting, which fsyncs the WAL and then the file. Even if another
//    reader kept the checkpoint from finishing, the first business commit
//    under FULL fsyncs the whole WAL, the migration frames with it, before it
//    reports success.
// Restoring is not optional: if it fails, the run fails and the service
// drops the connection rather than take a sale on it.
class NewFileMode {
 public:
  explicit NewFileMode(Database& db) : db_(db) {
    if (db.queryInt("SELECT count(*) FROM sqlite_schema").value_or(1) != 0) return;
    if (pragmaText(db, "journal_mode") != "wal") return;  // the argument above holds for WAL only
    synchronous_ = db.queryInt("PRAGMA synchronous").value_or(2);
    autocheckpoint_ = db.queryInt("PRAGMA wal_autocheckpoint").value_or(1000);
    db.executeScript("PRAGMA wal_autocheckpoint = 0");
    active_ = true;
    db.executeScript("PRAGMA synchronous = OFF");
  }
  NewFileMode(const NewFileMode&) = delete;
  NewFileMode& operator=(const NewFileMode&) = delete;

  // Restores the connection's settings and checkpoints; throws when it cannot.
  void finish() {
    if (!active_) return;
    db_.executeScript("PRAGMA synchronous = " + std::to_string(synchronous_) +
                      "; PRAGMA wal_autocheckpoint = " + std::to_string(autocheckpoint_));
    active_ = false;
    db_.executeScript("PRAGMA wal_checkpoint(TRUNCATE)");
  }

  ~NewFileMode() {
    // A failed run: put the settings back; the caller reports the failure.
    try {
      finish();
    } catch (...) {
    }
  }

 private:
  Database& db_;
  bool active_ = false;
  std::int64_t synchronous_ = 2;
  std::int64_t autocheckpoint_ = 1000;
};

}  // namespace

std::vector<std::uint8_t> scriptChecksum(const std::string& script) {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(script.data(), script.size(), digest.data(), &length, EVP_sha384(), nullptr) != 1) {
    throw std::runtime_error("SHA-384 digest failed");
  }
  digest.resize(length);
  return digest;
}

std::vector<Migration> posMigrations() {
  std::vector<Migration> list;
  list.reserve(std::size(kCatalogue));
  for (const auto& entry : kCatalogue) {
    char fileName[256];
    std::snprintf(fileName, sizeof fileName, "%03d_%s.sql", entry.file, entry.description);
    const embedded::Script* script = nullptr;
    for (std::size_t i = 0; i < embedded::kScriptCount; ++i) {
      if (std::string_view(embedded::kScripts[i].fileName) == fileName) script = &embedded::kScripts[i];
    }
    if (!script) throw std::runtime_error(std::string("migration script db/migrations/") + fileName + " is not built in");
    list.push_back(Migration{entry.version, entry.description, true, std::string(script->data, script->size)});
  }
  return list;
}

void runMigrations(Database& db, std::vector<Migration> migrations) {
  Hold hold(db);  // nothing else runs on this connection while it migrates

  std::erase_if(migrations, [](const Migration& m) { return !m.up; });
  std::stable_sort(migrations.begin(), migrations.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  std::vector<std::vector<std::uint8_t>> checksums;
  checksums.reserve(migrations.size());
  for (const auto& m : migrations) checksums.push_back(scriptChecksum(m.script));

  NewFileMode newFile(db);
  const std::string table = quotedTable();
  db.executeScript("CREATE TABLE IF NOT EXISTS " + table +
                   " (\n"
                   "    version BIGINT PRIMARY KEY,\n"
                   "    description TEXT NOT NULL,\n"
                   "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                   "    success BOOLEAN NOT NULL,\n"
                   "    checksum BLOB NOT NULL,\n"
                   "    execution_time BIGINT NOT NULL\n"
                   ");");

  if (auto partial = db.queryInt("SELECT version FROM " + table + " WHERE NOT success ORDER BY version LIMIT 1")) {
    throw std::runtime_error("migration " + std::to_string(*partial) +
                             " is partially applied; fix and remove row from `" + kMigrationsTable + "` table");
  }

  std::map<std::int64_t, Bytes> recorded;
  {
    Statement rows = db.prepare("SELECT version, checksum FROM " + table + " ORDER BY version");
    while (rows.step()) recorded.emplace(rows.getInt(0), rows.getBlob(1));
  }
  for (const auto& [version, checksum] : recorded) {
    const bool known = std::any_of(migrations.begin(), migrations.end(),
                                   [v = version](const Migration& m) { return m.version == v; });
    if (!known) {
      throw std::runtime_error("migration " + std::to_string(version) +
                               " was previously applied but is missing in the resolved migrations");
    }
  }
  // Every applied script is checked before anything new runs, so a modified
  // one leaves the database exactly as it was.
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    auto it = recorded.find(migrations[i].version);
    if (it != recorded.end() && it->second != checksums[i]) {
      throw std::runtime_error("migration " + std::to_string(migrations[i].version) +
                               " was previously applied but has been modified");
    }
  }

  for (std::size_t i = 0; i < migrations.size(); ++i) {
    const Migration& m = migrations[i];
    if (recorded.count(m.version)) continue;
    const auto started = std::chrono::steady_clock::now();
    try {
      Transaction transaction(db);
      db.executeScript(m.script);
      db.execute("INSERT INTO " + table +
                     " (version, description, success, checksum, execution_time) VALUES (?, ?, TRUE, ?, -1)",
                 {m.version, m.description, Bytes(checksums[i])});
      transaction.commit();
    } catch (const std::exception& e) {
      throw std::runtime_error("while executing migration " + std::to_string(m.version) + ": " + e.what());
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    db.execute("UPDATE " + table + " SET execution_time = ? WHERE version = ?",
               {static_cast<std::int64_t>(elapsed), m.version});
  }
  newFile.finish();
}

const char* posIndexes() {
  // The ledger index carries every column the stock list reads (with its
  // supplier and date filters), so a branch's rows are summed from the index
  // alone.
  return "CREATE INDEX IF NOT EXISTS idx_stock_branch_sku "
         "ON stock_transactions(branch_id, sku_id, type, quantity, cost_price, supplier_id, created_at);\n"
         "CREATE INDEX IF NOT EXISTS idx_serial_sku_branch ON serial_registry(sku_id, branch_id);\n"
         // The movement history and the row editor walk the ledger newest
         // first and stop at a page; a followed document and the audit log
         // ("AUDIT-" references) are ranges of the reference index. The walk's
         // index carries the columns their filters test (branch, type, SKU,
         // reference), so a row that fails them is passed over without
         // reading the table: a text that only old rows hold ("GRN-1") walks
         // half a million rows. The id follows the time so the index gives
         // the page's order (time, then id) as it is. It replaces the bare
         // time index, which every reader of the time order also finds here.
         "DROP INDEX IF EXISTS idx_stock_created;\n"
         "CREATE INDEX IF NOT EXISTS idx_stock_walk "
         "ON stock_transactions(created_at, id, branch_id, type, sku_id, reference);\n"
         "CREATE INDEX IF NOT EXISTS idx_stock_reference ON stock_transactions(reference);\n"
         "CREATE INDEX IF NOT EXISTS idx_product_skus_product ON product_skus(product_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_sku_variant_option ON sku_variant_map(option_id);\n"
         // The lines that keep a SKU from being deleted (its history).
         "CREATE INDEX IF NOT EXISTS idx_invoice_items_variant ON invoice_items(variant_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_package_items_variant ON package_items(variant_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_purchase_order_items_sku ON purchase_order_items(product_id);\n"
         // An invoice's lines (open, edit, profit of the list), the list's date
         // and status filters, the customers of the point of sale, a package's lines.
         "CREATE INDEX IF NOT EXISTS idx_invoice_items_invoice ON invoice_items(invoice_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_invoices_date ON invoices(invoice_date);\n"
         "CREATE INDEX IF NOT EXISTS idx_invoices_status ON invoices(status);\n"
         "CREATE INDEX IF NOT EXISTS idx_user_companies_role ON user_companies(role_type, user_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_package_items_package ON package_items(package_id);\n"
         // An invoice's payments, which a pass to the head office sends with it.
         "CREATE INDEX IF NOT EXISTS idx_invoice_payments_invoice ON invoice_payments(invoice_id);\n"
         // The party directory of a branch, a party's types, and the records
         // that keep a party from being deleted.
         "CREATE INDEX IF NOT EXISTS idx_users_branch ON users(branch_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_user_companies_user ON user_companies(user_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_invoices_customer ON invoices(customer_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_voucher_lines_party ON voucher_lines(party_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_accounts_user ON accounts(user_id);\n"
         // The invoice history: its text search and summary cards read the
         // customer, number, status, branch and amounts of every invoice, and
         // the profit of their lines, from these two indexes alone.
         "CREATE INDEX IF NOT EXISTS idx_invoices_history "
         "ON invoices(customer_id, invoice_no, status, branch_id, total_amount, paid_amount, balance_amount);\n"
         "CREATE INDEX IF NOT EXISTS idx_invoice_items_profit "
         "ON invoice_items(invoice_id, product_id, attributes, total, quantity, cost_price);\n"
         // Purchase orders: a reference is looked up before it is given out,
         // and an order's lines and status history are read by the order.
         "CREATE INDEX IF NOT EXISTS idx_purchase_orders_reference ON purchase_orders(reference);\n"
         "CREATE INDEX IF NOT EXISTS idx_purchase_order_items_order ON purchase_order_items(purchase_order_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_po_status_history_order "
         "ON purchase_order_status_history(purchase_order_id);\n"
         // The book: an account's lines with their amounts (balances of the
         // chart, a ledger), a voucher's lines (the trial balance of a
         // period), vouchers by date and by type (the cash desk's latest).
         // Accounts by party: idx_accounts_user above.
         "CREATE INDEX IF NOT EXISTS idx_voucher_lines_account "
         "ON voucher_lines(account_id, voucher_id, debit_cents, credit_cents);\n"
         "CREATE INDEX IF NOT EXISTS idx_voucher_lines_voucher "
         "ON voucher_lines(voucher_id, account_id, debit_cents, credit_cents);\n"
         "CREATE INDEX IF NOT EXISTS idx_vouchers_date ON vouchers(voucher_date);\n"
         "CREATE INDEX IF NOT EXISTS idx_vouchers_type ON vouchers(voucher_type);\n"
         // The dashboard counts the distinct names of the products.
         "CREATE INDEX IF NOT EXISTS idx_products_name ON products(name);\n"
         // Rentals: a deal's items, the deal an asset is out on (the double
         // booking check), the fleet by name, the report's client, date,
         // status and reference filters, and the parties a deal names (a
         // party search, and the records that keep a party from being deleted).
         "CREATE INDEX IF NOT EXISTS idx_rental_items_deal ON rental_deal_items(deal_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_items_asset ON rental_deal_items(asset_id, checkin_date, time_in);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_assets_name ON rental_assets(is_active, name);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_assets_supplier ON rental_assets(supplier_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_deals_client ON rental_deals(client_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_deals_guarantor ON rental_deals(guarantor_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_deals_witness ON rental_deals(witness_id);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_deals_date ON rental_deals(deal_date);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_deals_name ON rental_deals(deal_name);\n"
         "CREATE INDEX IF NOT EXISTS idx_rental_deals_status ON rental_deals(status);\n";
}

}  // namespace tradevane::db
