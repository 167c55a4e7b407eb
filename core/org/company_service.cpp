/*
 * Reads and writes the shop's company row and its branches as SQL on the database handed to the
 * service. Loading builds each SELECT from a column list and fills records by column position, so
 * list and reader form a pair. Saving and deleting open their own transaction and commit last, so
 * an exception on the way leaves nothing behind. Setting up a shop opens none: its two writes
 * count on the caller's transaction.
 */
#include "core/org/company_service.h"

#include <variant>

namespace tradevane::org {
namespace {

// Flags are written as 1 or 0.
std::int64_t flagValue(bool flag) { return flag ? 1 : 0; }

// readCompany picks these up by position, from id at 0 to logo at 19. A column put in the middle
// shifts the index of each one after it, so list and reader must change together.
constexpr const char* kCompanyColumns =
    "id, name, legal_name, company_code, industry, ownership, founded_year, ntn, strn, is_active, "
    "filer_status, currency, default_tax, fiscal_year, email, phone, support_phone, website, address, logo";

constexpr const char* kBranchColumns =
    "id, company_id, name, code, type, address, city, state, country, postal_code, manager, phone, email, "
    "currency, default_tax, is_active, notes";

Company readCompany(const db::Statement& r) {
  Company c;
  c.id = r.getInt(0);
  c.name = r.getOptText(1);
  c.legal_name = r.getOptText(2);
  c.company_code = r.getOptText(3);
  c.industry = r.getOptText(4);
  c.ownership = r.getOptText(5);
  c.founded_year = r.getOptText(6);
  c.ntn = r.getOptText(7);
  c.strn = r.getOptText(8);
  c.is_active = r.getFlag(9);
  c.filer_status = r.getOptText(10);
  c.currency = r.getOptText(11);
  c.default_tax = r.getOptDouble(12);
  c.fiscal_year = r.getOptText(13);
  c.email = r.getOptText(14);
  c.phone = r.getOptText(15);
  c.support_phone = r.getOptText(16);
  c.website = r.getOptText(17);
  c.address = r.getOptText(18);
  c.logo = r.getOptText(19);
  return c;
}

// Indexes follow kBranchColumns, from id at 0 to notes at 16.
Branch readBranch(const db::Statement& r) {
  Branch b;
  b.id = r.getInt(0);
  b.company_id = r.getInt(1);
  b.name = r.getOptText(2);
  b.code = r.getOptText(3);
  b.type = r.getOptText(4);
  b.address = r.getOptText(5);
  b.city = r.getOptText(6);
  b.state = r.getOptText(7);
  b.country = r.getOptText(8);
  b.postal_code = r.getOptText(9);
  b.manager = r.getOptText(10);
  b.phone = r.getOptText(11);
  b.email = r.getOptText(12);
  b.currency = r.getOptText(13);
  b.default_tax = r.getOptDouble(14);
  b.is_active = r.getFlag(15);
  b.notes = r.getOptText(16);
  return b;
}

}  // namespace

Organisation CompanyService::load() {
  auto hold = db_.hold();  // both reads see one state of the file
  Organisation org;
  {
    // Without a row 1, org.company stays empty. The block ends this statement before the branches
    // are read.
    auto row = db_.prepare(std::string("SELECT ") + kCompanyColumns + " FROM companies WHERE id = 1");
    if (row.step()) org.company = readCompany(row);
  }
  // Neither sorted nor filtered by company_id: the whole table comes back, in whatever order
  // SQLite yields.
  auto rows = db_.prepare(std::string("SELECT ") + kBranchColumns + " FROM branches");
  while (rows.step()) org.branches.push_back(readBranch(rows));
  return org;
}

// The company's own id is ignored, since the statement writes 1 as a literal, while branch ids are
// bound as given. company.save refuses branch ids of 0 or less before it gets here; another caller
// has to check for itself.
void CompanyService::save(const Company& c, const std::vector<Branch>& branches) {
  db::Transaction tx(db_);
  // An upsert, never INSERT OR REPLACE: replacing row 1 would delete it first
  // and the foreign key would take every branch with it.
  db_.prepare(
         "INSERT INTO companies (id, name, legal_name, company_code, industry, ownership, founded_year, ntn, "
         "strn, is_active, filer_status, currency, default_tax, fiscal_year, email, phone, support_phone, "
         "website, address, logo) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
         "?15, ?16, ?17, ?18, ?19) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
         "legal_name = excluded.legal_name, company_code = excluded.company_code, "
         "industry = excluded.industry, ownership = excluded.ownership, founded_year = excluded.founded_year, "
         "ntn = excluded.ntn, strn = excluded.strn, is_active = excluded.is_active, "
         "filer_status = excluded.filer_status, currency = excluded.currency, "
         "default_tax = excluded.default_tax, fiscal_year = excluded.fiscal_year, email = excluded.email, "
         "phone = excluded.phone, support_phone = excluded.support_phone, website = excluded.website, "
         "address = excluded.address, logo = excluded.logo")
      .bindValues(c.name, c.legal_name, c.company_code, c.industry, c.ownership, c.founded_year, c.ntn, c.strn,
                  flagValue(c.is_active), c.filer_status, c.currency, c.default_tax, c.fiscal_year, c.email,
                  c.phone, c.support_phone, c.website, c.address, c.logo)
      .run();

  // Runs after the company row because branches point to it by foreign key, and a new database has
  // no row 1 until then. Prepared once for the whole list; when an id is listed twice, the later
  // entry wins.
  auto upsert = db_.prepare(
      "INSERT INTO branches (id, company_id, name, code, type, address, city, state, country, postal_code, "
      "manager, phone, email, currency, default_tax, is_active, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) ON CONFLICT(id) DO UPDATE SET "
      "company_id = excluded.company_id, name = excluded.name, code = excluded.code, type = excluded.type, "
      "address = excluded.address, city = excluded.city, state = excluded.state, country = excluded.country, "
      "postal_code = excluded.postal_code, manager = excluded.manager, phone = excluded.phone, "
      "email = excluded.email, currency = excluded.currency, default_tax = excluded.default_tax, "
      "is_active = excluded.is_active, notes = excluded.notes");
  for (const Branch& b : branches) {
    // SQLite takes no new bindings on a statement that has been stepped until it is reset.
    upsert.reset();
    upsert
        .bindValues(b.id, b.company_id, b.name, b.code, b.type, b.address, b.city, b.state, b.country,
                    b.postal_code, b.manager, b.phone, b.email, b.currency, b.default_tax,
                    flagValue(b.is_active), b.notes)
        .run();
  }
  tx.commit();
}

std::int64_t CompanyService::deleteBranch(std::int64_t id) {
  db::Transaction tx(db_);
  // The ledger, sales and parties keep the branch id without a foreign key:
  // deleting the branch would leave them pointing at nothing.
  const bool named = db_.queryInt(
                            "SELECT EXISTS (SELECT 1 FROM stock_transactions WHERE branch_id = ?1) "
                            "OR EXISTS (SELECT 1 FROM invoices WHERE branch_id = ?1) "
                            "OR EXISTS (SELECT 1 FROM users WHERE branch_id = ?1)",
                            {id})
                         .value_or(0) != 0;
  if (named) throw BranchInUse();
  // An id that no branch has gives 0 here, not an error.
  const std::int64_t removed = db_.execute("DELETE FROM branches WHERE id = ?1", {id}).rowsAffected;
  tx.commit();
  return removed;
}

// The code check comes before both writes, so a refusal changes nothing. It ignores ASCII case:
// with "LHR" stored, "lhr" is refused with 409. A branch whose code is NULL does not match.
std::int64_t CompanyService::setUpShop(const std::string& shopName, const std::string& branchName,
                                       const std::string& branchCode) {
  if (db_.queryInt("SELECT 1 FROM branches WHERE lower(code) = lower(?1)", {branchCode})) {
    throw ipc::CommandError(409, "The branch code " + branchCode + " is already used.");
  }
  // On an existing row only the name changes; the other columns keep their values. The branch
  // insert below needs this row for its company_id of 1.
  db_.execute(
      "INSERT INTO companies (id, name, is_active) VALUES (1, ?1, 1) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name",
      {shopName});
  // No id is given, so SQLite assigns one, and lastInsertId hands it to the caller.
  return db_
      .execute("INSERT INTO branches (company_id, name, code, is_active) VALUES (1, ?1, ?2, 1)", {branchName, branchCode})
      .lastInsertId;
}

}  // namespace tradevane::org
