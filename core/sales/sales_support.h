#pragma once
// Small helpers the sales services share: refusals, pages, dates, patterns,
// clock and UUIDs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/text.h"
#include "db/database.h"

namespace tradevane::sales::support {

[[noreturn]] void refuse(const std::string& message);  // 400

std::int64_t nowMillis();
// The UTC calendar date and clock time of now: "YYYY-MM-DD" and "HH:MM:SS.mmm".
std::pair<std::string, std::string> utcNow();
// Now as stored in invoice dates: "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string utcStamp();
std::string localNowText();
// A random version-4 UUID in its 36-character text form.
std::string newUuid();

bool isIsoDate(const std::string& text);
// A date the calendar really has (no 2026-02-30); 400 "<what> must be a date (YYYY-MM-DD)." otherwise.
void requireDate(db::Database& db, const std::string& text, const char* what);

// Part of a text in a LIKE pattern, its wildcards taken literally (ESCAPE '\').
using text::containsPattern;

// page >= 0, pageSize 1..100.
void requirePage(int page, int pageSize);

// A deal keeps the bill discount and bill tax of the cart it was saved from
// as lines without a product, marked in their attributes:
// {"kind":"bill_discount","type":"%"|"Rs","value":n} or {"kind":"bill_tax","value":n}.
struct BillMark {
  std::string kind;  // "bill_discount" or "bill_tax"
  std::string type = "%";
  double value = 0;
};
std::optional<BillMark> billMarkOf(const std::optional<std::string>& attributes);
std::string billMarkText(const BillMark& mark);

// An invoice line given in a replacement keeps {"kind":"replacement"} in its
// attributes, so a receipt printed again later still shows the
// "Replacement:" row.
inline constexpr const char* kReplacementMark = R"({"kind":"replacement"})";
bool isReplacementMark(const std::optional<std::string>& attributes);

// A status that names what was paid agrees with the amount: paid = the
// whole total, unpaid = nothing, partial strictly between. Other statuses
// (hold, processing, quotation...) name no amount and always agree.
bool agrees(const std::string& status, double amount, double total);
// 400 with the cashier's words when they do not agree.
void requireAgreement(const std::string& status, double amount, double total);

// invoice_payments keeps one row per change of an invoice's paid amount, so
// the rows of an invoice add up to its paid_amount: money in is a positive
// row referenced by the invoice number, money handed back (or a payment
// taken back) a negative one referenced "Refund: <number>".
std::string paymentReference(const std::string& invoiceNo, double amount);
// The row for a change of paid from `from` to `to` (cents), or none when
// the amount did not change.
std::optional<std::int64_t> recordPaidChange(db::Database& db, std::int64_t invoiceId,
                                             std::optional<std::int64_t> branchId, const std::string& invoiceNo,
                                             double from, double to);

}  // namespace tradevane::sales::support
