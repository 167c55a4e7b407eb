/*
 * Backs the sales services with shared checks and conversions: unacceptable input becomes a 400
 * refusal, the clock becomes text for storing, marks in a line's attributes are read from and
 * written as JSON, and a change of a paid amount becomes a payment row. Nothing here keeps state
 * between calls. The require functions refuse by throwing, so a caller that gets control back may
 * go on. recordPaidChange ties several helpers together: it takes its id, moment and reference
 * from them.
 */
#include "core/sales/sales_support.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "core/sales/invoice_figures.h"
#include "ipc/router.h"

namespace tradevane::sales::support {

void refuse(const std::string& message) { throw ipc::CommandError(400, message); }

std::int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The UTC calendar date and clock time of now: "YYYY-MM-DD" and "HH:MM:SS.mmm".
std::pair<std::string, std::string> utcNow() {
  // Date and clock both come from this one reading, so midnight cannot fall between them. 86400123
  // ms splits into 86400 s and a remainder of 123, which gives "1970-01-02" and "00:00:00.123".
  const std::int64_t ms = nowMillis();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char date[16], clock[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return {date, clock};
}

std::string utcStamp() {
  const auto [date, clock] = utcNow();
  return date + "T" + clock + "Z";
}

std::string localNowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string newUuid() {
  // sodium_init returns 1 when the library is already running, so calling it for every UUID is
  // fine and only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("the random number source could not start");
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  const std::string hex = text::toHex(b, sizeof b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

bool isIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A date the calendar really has (no 2026-02-30).
void requireDate(db::Database& db, const std::string& text, const char* what) {
  // The shape is tested first, so malformed text never reaches the query. The '+0 days' step makes
  // SQLite work the day out anew: 2026-02-30 comes back as 2026-03-02, differs from the text and
  // is refused.
  if (!isIsoDate(text) || db.queryInt("SELECT date(?1, '+0 days') = ?1", {text}).value_or(0) != 1) {
    refuse(std::string(what) + " must be a date (YYYY-MM-DD).");
  }
}

void requirePage(int page, int pageSize) {
  if (page < 0) refuse("page must be 0 or more.");
  if (pageSize < 1 || pageSize > 100) refuse("pageSize must be between 1 and 100.");
}

std::optional<BillMark> billMarkOf(const std::optional<std::string>& attributes) {
  if (!attributes) return std::nullopt;
  // With exceptions off, malformed JSON yields a discarded value that is no object, so unreadable
  // attributes count as an unmarked line instead of failing the sale.
  const auto json = nlohmann::json::parse(*attributes, nullptr, false);
  if (!json.is_object() || !json.contains("kind") || !json["kind"].is_string()) return std::nullopt;
  BillMark mark;
  mark.kind = json["kind"].get<std::string>();
  if (mark.kind != "bill_discount" && mark.kind != "bill_tax") return std::nullopt;
  // Anything but "Rs" leaves the type at "%", and a missing or non-numeric value leaves 0; neither
  // makes the mark invalid.
  if (json.contains("type") && json["type"] == "Rs") mark.type = "Rs";
  if (json.contains("value") && json["value"].is_number()) mark.value = json["value"].get<double>();
  return mark;
}

std::string billMarkText(const BillMark& mark) {
  nlohmann::ordered_json json{{"kind", mark.kind}};
  if (mark.kind == "bill_discount") json["type"] = mark.type;
  json["value"] = mark.value;
  return json.dump();
}

bool isReplacementMark(const std::optional<std::string>& attributes) {
  if (!attributes) return false;
  const auto json = nlohmann::json::parse(*attributes, nullptr, false);
  return json.is_object() && json.contains("kind") && json["kind"] == "replacement";
}

// The comparison is exact, without tolerance. For a total of 100, partial accepts 40 but neither 0
// nor 100; for a total of 0, paid and unpaid both agree with 0 and partial agrees with nothing.
bool agrees(const std::string& status, double amount, double total) {
  if (status == "paid") return amount == total;
  if (status == "unpaid") return amount == 0;
  if (status == "partial") return amount > 0 && amount < total;
  return true;
}

void requireAgreement(const std::string& status, double amount, double total) {
  if (agrees(status, amount, total)) return;
  if (status == "paid") refuse("A paid invoice must have received its whole total.");
  if (status == "unpaid") refuse("An unpaid invoice must have received nothing.");
  refuse("A partial payment must be more than 0 and less than the invoice total.");
}

std::string paymentReference(const std::string& invoiceNo, double amount) {
  return amount < 0 ? "Refund: " + invoiceNo : invoiceNo;
}

std::optional<std::int64_t> recordPaidChange(db::Database& db, std::int64_t invoiceId,
                                             std::optional<std::int64_t> branchId, const std::string& invoiceNo,
                                             double from, double to) {
  // Rounding comes before the zero test, so a binary remainder far below a cent adds no row. From
  // 100 to 60 gives -40, stored with the "Refund: " reference. Only the payment row is written
  // here; the invoice's paid_amount is left to the caller.
  const double amount = roundCents(to - from);
  if (amount == 0) return std::nullopt;
  return db
      .execute(
          "INSERT INTO invoice_payments (uuid, invoice_id, branch_id, amount, payment_method, payment_date,"
          " reference, is_synced) VALUES (?1, ?2, ?3, ?4, 'cash', ?5, ?6, 0)",
          {newUuid(), invoiceId, branchId ? db::Value(*branchId) : db::Value(nullptr), amount, utcStamp(),
           paymentReference(invoiceNo, amount)})
      .lastInsertId;
}

}  // namespace tradevane::sales::support
