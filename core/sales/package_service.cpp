/*
 * Lists, reads, edits and deletes saved packages through one database connection. Saving checks
 * the submitted values first, then opens a transaction, loads the stored lines, lays the edits
 * over them and recomputes every total before writing. A package's bill discount and bill tax are
 * stored as marked rows among its lines, so reading skips them and saving handles them apart from
 * the goods. Saving and deleting each write an audit record before they commit.
 */
#include "core/sales/package_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "common/decimal.h"
#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/sales/invoice_figures.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::sales {
namespace {

using ipc::CommandError;
using support::refuse;

constexpr const char* kPackageSaved = "Package saved";
constexpr const char* kPackageDeleted = "Package deleted";

[[noreturn]] void notFound() { throw CommandError(404, "Package not found."); }

// The column can hold a number or text, so the SQLite type of the value in this row decides the
// JSON type: an integer stays a number, NULL becomes null and anything else is passed on as text.
nlohmann::ordered_json storedId(const db::Statement& st, int column) {
  switch (st.columnType(column)) {
    case SQLITE_INTEGER:
      return st.getInt(column);
    case SQLITE_NULL:
      return nullptr;
    default:
      return st.getText(column);
  }
}

// A missing value is refused just like one out of range, so save can dereference all three
// optionals afterwards. The isfinite tests matter because NaN compares false with everything and
// would slip through the range checks.
void checkEdit(const PackageLineEdit& line) {
  if (!line.quantity || !std::isfinite(*line.quantity) || *line.quantity <= 0 || *line.quantity > kMaxQuantity) {
    refuse("Quantity must be more than 0 and at most 1000000000.");
  }
  if (!line.discount || !std::isfinite(*line.discount) || *line.discount < 0 || *line.discount > 100) {
    refuse("Discount must be between 0 and 100.");
  }
  if (!line.tax || !std::isfinite(*line.tax) || *line.tax < 0 || *line.tax > 100) {
    refuse("Tax must be between 0 and 100.");
  }
}

}  // namespace

PackageListPage PackageService::list(const std::string& rawSearch, int page, int pageSize) {
  support::requirePage(page, pageSize);
  const std::string search = text::trim(rawSearch);
  // An empty search makes the first test true, so every package matches. The count and the page
  // share this clause, which keeps the total in step with the rows.
  const std::string where = " WHERE (?1 = '' OR package_name LIKE ?2 ESCAPE '\\')";
  auto hold = db_.hold();
  PackageListPage out;
  {
    auto count = db_.prepare("SELECT COUNT(*) FROM packages" + where);
    count.bindValues(search, support::containsPattern(search));
    count.step();
    out.total = count.getInt(0);
  }
  auto st = db_.prepare("SELECT id, package_name, customer_name, COALESCE(total_amount, 0), created_at FROM packages" +
                        where + " ORDER BY id DESC LIMIT ?3 OFFSET ?4");
  // The page is widened before multiplying, since the offset could overflow an int: page 50000000
  // at 100 rows is 5000000000. Pages count from 0, so page 2 at 50 rows skips 100.
  st.bindValues(search, support::containsPattern(search), pageSize, static_cast<std::int64_t>(page) * pageSize);
  while (st.step()) {
    out.rows.push_back({st.getInt(0), st.getOptText(1), st.getOptText(2), st.getDouble(3), st.getOptText(4)});
  }
  return out;
}

std::vector<PackageLine> PackageService::items(Id packageId) {
  auto hold = db_.hold();
  // Tells an unknown package, which is a 404, from one without lines, which gives an empty list.
  if (!db_.queryInt("SELECT 1 FROM packages WHERE id = ?1", {packageId})) notFound();
  // The product's current name: a line of a custom entry, or of a product
  // deleted since, has none.
  auto st = db_.prepare(
      "SELECT pi.id, pi.product_id, COALESCE(p.name, ''), COALESCE(pi.quantity, 0), COALESCE(pi.unit_price, 0),"
      " COALESCE(pi.discount_val, 0), COALESCE(pi.tax_val, 0), COALESCE(pi.total, 0), pi.variant_id IS NULL,"
      " pi.attributes"
      " FROM package_items pi LEFT JOIN products p ON p.id = pi.product_id"
      " WHERE pi.package_id = ?1 ORDER BY pi.id");
  st.bindValues(packageId);
  std::vector<PackageLine> out;
  while (st.step()) {
    // The deal's bill discount and tax are no lines to adjust here.
    if (st.getInt(8) != 0 && support::billMarkOf(st.getOptText(9))) continue;
    out.push_back({st.getInt(0), storedId(st, 1), st.getText(2), st.getDouble(3), st.getDouble(4), st.getDouble(5),
                   st.getDouble(6), st.getDouble(7)});
  }
  return out;
}

PackageSaveResult PackageService::save(const PackageEdit& edit) {
  const std::string name = text::trim(edit.name);
  if (name.empty()) refuse("Deal name is required.");
  for (const PackageLineEdit& line : edit.lines) checkEdit(line);

  db::Transaction tx(db_);
  if (!db_.queryInt("SELECT 1 FROM packages WHERE id = ?1", {edit.id})) notFound();
  std::map<Id, FigureLine> lines;  // every line of the package, by id (stored order)
  std::map<Id, support::BillMark> billLines;
  BillFields bill;
  {
    auto st = db_.prepare(
        "SELECT id, COALESCE(quantity, 0), COALESCE(unit_price, 0), COALESCE(tax_val, 0), COALESCE(discount_val, 0),"
        " variant_id IS NULL, attributes FROM package_items WHERE package_id = ?1");
    st.bindValues(edit.id);
    while (st.step()) {
      // A row without a variant counts as a bill row only if its attributes carry a mark;
      // otherwise it is handled as an ordinary line. Bill rows stay out of the lines map, so an
      // edit naming one is refused below.
      if (st.getInt(5) != 0) {
        if (const auto mark = support::billMarkOf(st.getOptText(6))) {
          if (mark->kind == "bill_discount") {
            bill.discount = mark->value;
            bill.discountType = mark->type;
          } else {
            bill.finalTax = mark->value;
          }
          billLines.emplace(st.getInt(0), *mark);
          continue;
        }
      }
      FigureLine f{st.getDouble(1), st.getDouble(2), st.getDouble(3), st.getDouble(4), false, false};
      f.isReturn = f.qty < 0;
      lines.emplace(st.getInt(0), f);
    }
  }
  // Lines the request leaves out keep their stored values, and if an id is given twice the last
  // edit wins.
  for (const PackageLineEdit& line : edit.lines) {
    const auto it = lines.find(line.id);
    if (it == lines.end()) refuse("Line " + std::to_string(line.id) + " is not a line of this deal.");
    it->second.qty = *line.quantity;
    it->second.discount = *line.discount;
    it->second.tax = *line.tax;
    // An edited quantity is above 0, so a line stored with a negative quantity stops being a
    // return.
    it->second.isReturn = false;
  }

  // The stored line total is quantity x unit price (discount and tax stay
  // percentages applied in the cart); the package total is the cart's gross
  // total of its lines, as when it was saved.
  PackageSaveResult result{edit.id, 0, {}};
  std::vector<FigureLine> all;
  auto update = db_.prepare(
      "UPDATE package_items SET quantity = ?1, discount_val = ?2, tax_val = ?3, total = ?4 WHERE id = ?5");
  // Unedited lines are written too, so stale totals are corrected. With quantity 3, unit price 40
  // and a 10 percent discount the stored total is 120.
  for (const auto& [id, f] : lines) {
    const double total = computeFigures({f}, {}).subTotal;
    update.bindValues(f.qty, f.discount, f.tax, total, id);
    update.run();
    update.reset();
    result.lines.push_back({id, total});
    all.push_back(f);
  }
  // The deal's total keeps its bill discount and tax, as the counter
  // showed it; their lines follow the new amounts.
  const Figures figures = computeFigures(all, bill);
  // Only a fixed discount is checked. If edits bring the lines down to 80 while the stored
  // discount is 100, the save is refused before the commit. A negative gross counts as 0, so a
  // fixed discount of 5 is refused there too.
  if (bill.discountType == "Rs" && bill.discount > 0 && roundCents(bill.discount) > std::max(0.0, figures.grossTotal)) {
    refuse("The discount is more than the bill.");
  }
  result.totalAmount = figures.netTotal;
  // A bill discount of 15 is stored as -15 and a tax as a positive amount, in both price and
  // total. The mark in attributes is left alone, so the next save still finds the original
  // percentage or fixed value.
  for (const auto& [id, mark] : billLines) {
    const double amount = mark.kind == "bill_discount" ? -figures.billDiscount : figures.billTax;
    db_.execute("UPDATE package_items SET unit_price = ?1, total = ?1 WHERE id = ?2", {amount, id});
  }
  db_.execute("UPDATE packages SET package_name = ?1, total_amount = ?2, updated_at = CURRENT_TIMESTAMP WHERE id = ?3",
              {name, result.totalAmount, edit.id});
  audit::record(db_, kPackageSaved, "packages", edit.id, std::nullopt,
                ipc::Json{{"package", name}, {"total", result.totalAmount}});
  tx.commit();
  return result;
}

void PackageService::remove(Id packageId) {
  db::Transaction tx(db_);
  auto st = db_.prepare("SELECT package_name FROM packages WHERE id = ?1");
  st.bindValues(packageId);
  if (!st.step()) notFound();
  // Copied out before the rows go, because the audit record needs it; a NULL name is recorded as
  // empty text.
  const std::string name = st.getOptText(0).value_or("");
  // Ends the read on packages before rows are deleted from that table.
  st.reset();
  db_.execute("DELETE FROM package_items WHERE package_id = ?1", {packageId});
  db_.execute("DELETE FROM packages WHERE id = ?1", {packageId});
  audit::record(db_, kPackageDeleted, "packages", packageId, std::nullopt, ipc::Json{{"package", name}});
  tx.commit();
}

}  // namespace tradevane::sales
