/*
 * Builds a Receipt record from the rows of a stored invoice or from a cart passed in, reading
 * through db_ and writing nothing. Both paths collect the printed lines and a parallel list of
 * figure lines, hand the latter to computeFigures with the bill-wide amounts, then derive the
 * status from the resulting net total, turn the UTC moment into local texts and fill in the shop.
 * The status therefore needs the figures first, and the date and time need takenAt set.
 */
#include "core/sales/receipt.h"

#include <cstdio>
#include <ctime>

#include "common/text.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::sales {
namespace {

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string dateText(const std::tm& tm) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return text;
}

}  // namespace

// The order of the tests decides: a total of 0 or less is never PAID, so paid 0 on total 0 gives
// UNPAID, while 200 on 500 gives PARTIAL.
std::string receiptStatus(bool quotation, double paid, double netTotal) {
  if (quotation) return "QUOTATION";
  if (paid >= netTotal && netTotal > 0) return "PAID";
  if (paid > 0) return "PARTIAL";
  return "UNPAID";
}

std::pair<std::string, std::string> localDateAndTime(const std::string& moment) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The separator is matched but not counted, so a date alone reads 3 fields, hours and minutes
  // make 5 and seconds 6; milliseconds and "Z" are left unread.
  const int read = std::sscanf(moment.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second);
  // Text that is not a plausible date comes back as its first ten characters, with no time.
  if (read < 3 || month < 1 || month > 12 || day < 1 || day > 31) return {moment.substr(0, 10), ""};
  // A date without a time is only rearranged, never shifted by time zone, which could move it to
  // another day.
  if (read < 5) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return {dateText(tm), ""};
  }
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = read >= 6 ? second : 0;
  // timegm takes the fields as UTC and localtime_r shifts them, so the day can change too:
  // 2024-01-31T20:30 on a clock at UTC+5 becomes 01/02/2024 and 01:30.
  const std::time_t at = timegm(&utc);
  std::tm local{};
  localtime_r(&at, &local);
  return {dateText(local), twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min)};
}

// Both receipt builders call this while keeping a hold of their own, so holds on db_ must nest.
// Without a row, the party's fields stay blank.
void ReceiptService::fillShop(Receipt& receipt) {
  auto hold = db_.hold();
  {
    auto st = db_.prepare("SELECT name, address, phone FROM companies WHERE id = 1");
    if (st.step()) {
      receipt.company = {st.getOptText(0).value_or(""), st.getOptText(1).value_or(""), st.getOptText(2).value_or("")};
    }
  }
  // The first branch, as the printed header has always named it, whichever
  // branch sold.
  auto st = db_.prepare("SELECT name, address, phone FROM branches ORDER BY id LIMIT 1");
  if (st.step()) {
    receipt.branch = {st.getOptText(0).value_or(""), st.getOptText(1).value_or(""), st.getOptText(2).value_or("")};
  }
}

Receipt ReceiptService::ofInvoice(Id invoiceId) {
  auto hold = db_.hold();
  Receipt receipt;
  auto head = db_.prepare(
      "SELECT COALESCE(i.invoice_no, ''), COALESCE(i.status, 'draft'), COALESCE(i.invoice_date, ''), i.customer_id,"
      " u.name, COALESCE(i.is_delivery, 0), i.delivery_date, COALESCE(i.paid_amount, 0),"
      " COALESCE(i.balance_amount, 0) FROM invoices i LEFT JOIN users u ON u.id = i.customer_id WHERE i.id = ?1");
  head.bindValues(invoiceId);
  if (!head.step()) throw ipc::CommandError(404, "Unknown invoice id " + std::to_string(invoiceId) + ".");
  receipt.invoiceId = invoiceId;
  receipt.invoiceNumber = head.getText(0);
  // One leading "#" is dropped because the printed receipt puts its own before the number.
  if (!receipt.invoiceNumber.empty() && receipt.invoiceNumber[0] == '#') receipt.invoiceNumber.erase(0, 1);
  receipt.invoiceStatus = head.getText(1);
  receipt.takenAt = head.getText(2);
  // The left join keeps an invoice whose customer row is gone; the name then stays unset, as for a
  // walk-in.
  if (!head.isNull(3) && !head.isNull(4)) receipt.customerName = head.getText(4);
  if (head.getFlag(5)) receipt.deliverDate = text::trim(head.getOptText(6).value_or("").substr(0, 10));
  receipt.paid = roundCents(head.getDouble(7));
  receipt.balance = roundCents(head.getDouble(8));
  head.reset();

  BillFields bill;
  std::vector<FigureLine> figureLines;
  auto lines = db_.prepare(
      "SELECT ii.product_id IS NULL AND ii.variant_id IS NULL, COALESCE(ii.product_name, p.name, 'Product'),"
      " COALESCE(ii.quantity, 0), COALESCE(ii.unit_price, 0), COALESCE(ii.tax_val, 0), COALESCE(ii.discount_val, 0),"
      " ii.attributes FROM invoice_items ii LEFT JOIN products p ON p.id = ii.product_id"
      " WHERE ii.invoice_id = ?1 ORDER BY ii.id");
  lines.bindValues(invoiceId);
  while (lines.step()) {
    const auto attributes = lines.getOptText(6);
    // Only a line with neither product nor variant can be a bill mark; one without a mark falls
    // through and is printed as an ordinary item.
    if (lines.getInt(0) != 0) {
      // The bill discount and bill tax are kept as lines of their own.
      if (const auto mark = support::billMarkOf(attributes)) {
        if (mark->kind == "bill_discount") {
          bill.discount = mark->value;
          bill.discountType = mark->type;
        } else {
          // Every mark kind other than bill_discount is taken as the bill tax.
          bill.finalTax = mark->value;
        }
        continue;
      }
    }
    ReceiptLine line;
    line.name = lines.getText(1);
    line.qty = lines.getDouble(2);
    line.price = lines.getDouble(3);
    line.tax = lines.getDouble(4);
    line.discount = lines.getDouble(5);
    line.isReturn = line.qty < 0;
    line.isReplace = support::isReplacementMark(attributes);
    figureLines.push_back({line.qty, line.price, line.tax, line.discount, line.isReturn, line.isReplace});
    receipt.lines.push_back(std::move(line));
  }
  lines.reset();
  bill.payment = receipt.paid;
  receipt.figures = computeFigures(figureLines, bill);
  receipt.change = receipt.figures.change;
  // What the last change of paid handed back, as the receipt of that save said.
  auto refund = db_.prepare("SELECT amount FROM invoice_payments WHERE invoice_id = ?1 ORDER BY id DESC LIMIT 1");
  refund.bindValues(invoiceId);
  // Only the newest payment row counts: an amount of -150 gives a refund of 150, a positive one
  // leaves it at 0.
  if (refund.step() && refund.getDouble(0) < 0) receipt.refund = roundCents(-refund.getDouble(0));
  refund.reset();
  // The stored refund replaces the computed one, so both places in the record agree.
  receipt.figures.refund = receipt.refund;

  receipt.quotation = receipt.invoiceStatus == "quotation";
  receipt.status = receiptStatus(receipt.quotation, receipt.paid, receipt.figures.netTotal);
  std::tie(receipt.date, receipt.time) = localDateAndTime(receipt.takenAt);
  fillShop(receipt);
  return receipt;
}

Receipt ReceiptService::ofDraft(const DraftReceiptRequest& request) {
  if (request.discountType != "%" && request.discountType != "Rs") support::refuse("discountType must be \"%\" or \"Rs\".");
  auto hold = db_.hold();
  Receipt receipt;
  receipt.invoiceNumber = text::trim(request.invoiceNumber);
  if (!receipt.invoiceNumber.empty() && receipt.invoiceNumber[0] == '#') receipt.invoiceNumber.erase(0, 1);
  receipt.invoiceStatus = "draft";
  receipt.takenAt = support::utcStamp();
  if (request.customerId) {
    auto st = db_.prepare("SELECT name FROM users WHERE id = ?1");
    st.bindValues(*request.customerId);
    // An unknown id leaves the name unset; a null name becomes an empty text.
    if (st.step()) receipt.customerName = st.getOptText(0).value_or("");
  }
  if (request.isDelivery) receipt.deliverDate = text::trim(request.deliveryDate);

  // Stays 0 for a new cart or an unknown invoice id.
  double paidBefore = 0;
  if (request.editingInvoiceId) {
    auto st = db_.prepare("SELECT COALESCE(paid_amount, 0) FROM invoices WHERE id = ?1");
    st.bindValues(*request.editingInvoiceId);
    if (st.step()) paidBefore = roundCents(st.getDouble(0));
  }
  std::vector<FigureLine> figureLines;
  for (const CartLine& cart : request.cart) {
    // A line counts as a return by its flag or by a negative quantity.
    ReceiptLine line{text::trim(cart.name), cart.qty, cart.price, cart.tax, cart.discount, cart.isReturn || cart.qty < 0,
                     cart.isReplace};
    figureLines.push_back({line.qty, line.price, line.tax, line.discount, line.isReturn, line.isReplace});
    receipt.lines.push_back(std::move(line));
  }
  // A negative payment counts as 0.
  const double payment = request.payment > 0 ? request.payment : 0;
  receipt.figures = computeFigures(figureLines, {payment, request.discount, request.discountType, request.finalTax, paidBefore});
  receipt.paid = roundCents(payment);
  receipt.balance = receipt.figures.balance;
  receipt.change = receipt.figures.change;
  receipt.refund = receipt.figures.refund;
  receipt.status = receiptStatus(false, receipt.paid, receipt.figures.netTotal);
  std::tie(receipt.date, receipt.time) = localDateAndTime(receipt.takenAt);
  fillShop(receipt);
  return receipt;
}

}  // namespace tradevane::sales
