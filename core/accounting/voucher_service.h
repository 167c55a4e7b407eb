#pragma once
// Writing the book: the journal voucher and the cash desk's receipts and
// payments. A posting is one transaction (the voucher, its lines and its
// access-log row); a voucher is stored only when its lines, each rounded to
// cents first, have equal debits and credits above nothing. A repeated post
// of the same voucher (its uuid) writes nothing the second time.
#include <optional>
#include <string>
#include <vector>

#include "core/accounting/book.h"
#include "db/database.h"

namespace tradevane::accounting {

// A journal line as typed: amounts are decimal texts ("" is 0).
struct JournalLine {
  std::optional<Id> accountId;
  std::string debit = "0";
  std::string credit = "0";
};

struct JournalVoucher {
  OptText uuid;  // made by the page once per voucher, so a retry is known; made here when absent
  std::string date;  // YYYY-MM-DD
  std::string description;
  std::vector<JournalLine> lines;
};

struct DeskEntry {
  OptText uuid;
  std::string mode;  // "receipt" or "payment"
  std::string date;  // the desk's date, fixed when it opened
  std::optional<Id> partyAccountId;
  std::optional<Id> cashAccountId;
  std::string amount;
  std::string narration;
};

// A stored line, so the page can patch the balances it shows.
struct PostedLine {
  Id accountId = 0;
  Cents debit = 0;
  Cents credit = 0;
};

struct Posted {
  Id id = 0;
  std::string uuid;
  Cents total = 0;        // the debits (= the credits)
  bool repeated = false;  // the uuid was posted before: nothing was written now
  std::vector<PostedLine> lines;
};

struct DeskRow {
  Id id = 0;
  std::string voucher_date;
  OptText description;
  std::string voucher_type;
  OptText dr_account;
  OptText cr_account;
  Cents total_cents = 0;
};

inline constexpr std::size_t kMaxVoucherLines = 500;
inline constexpr int kDeskHistoryRows = 15;

class VoucherService {
 public:
  explicit VoucherService(db::Database& db) : db_(db) {}

  // Refusals, in this order: amounts that are not numbers or are negative, a
  // line with both sides, "Voucher is not balanced!", "Please select accounts
  // for all lines.", a bad date, an unknown or group account. Lines zero on
  // both sides are left out.
  Posted postJournal(const JournalVoucher& voucher);
  // A two-line receipt (cash debited, party credited) or payment (the other
  // way round). "Please fill all fields" without both accounts or an amount
  // of at least a cent.
  Posted postDesk(const DeskEntry& entry);
  // The latest receipts and payments, newest first.
  std::vector<DeskRow> deskHistory();

 private:
  struct Line {
    Id account;
    Cents debit;
    Cents credit;
  };
  Posted post(const OptText& uuid, const std::string& type, const std::string& date, const std::string& description,
              const std::vector<Line>& lines);

  db::Database& db_;
};

}  // namespace tradevane::accounting
