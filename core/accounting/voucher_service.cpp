/*
 * Turns a typed journal voucher or cash-desk entry into lines of whole cents and stores them, and
 * lists recent desk entries. Both entry points check their own input and then call post, which
 * checks the date and uuid, opens a transaction, looks for an earlier voucher with that uuid,
 * checks the accounts, and writes the voucher, its lines and the log row before committing. post
 * does not check the balance itself, so its callers must hand it balanced lines.
 */
#include "core/accounting/voucher_service.h"

#include <algorithm>

#include "common/decimal.h"
#include "common/text.h"
#include "core/org/audit_log.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::accounting {
namespace {

constexpr const char* kNotBalanced = "Voucher is not balanced!";
constexpr const char* kSelectAccounts = "Please select accounts for all lines.";
constexpr const char* kFillAll = "Please fill all fields";

// An amount field: blank is 0; not a number or below 0 is refused.
Cents amountOf(const std::string& typed, const std::string& what) {
  if (text::isBlankText(typed)) return 0;
  const auto cents = parseCents(typed);
  if (!cents) refuse(what + " is not a number.");
  if (*cents < 0) refuse(what + " cannot be negative.");
  return *cents;
}

// Accepts lower-case hex only, so cleanUuid lowers the text first. The length test comes first
// because the fixed positions read below rely on it.
bool isUuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // Character 14 is the version digit and character 19 carries the variant, whose top two bits are
  // 10, hence 8, 9, a or b.
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

// The page's uuid, lower case; refused unless it is a version-4 UUID.
OptText cleanUuid(const OptText& uuid) {
  // A blank uuid counts as absent: post then makes a new one, and a retry cannot be recognised.
  if (!uuid || text::isBlankText(*uuid)) return std::nullopt;
  // The lookup in post compares text, so the same uuid typed in upper case must end up identical
  // to the stored one.
  std::string lower = text::lowerAscii(text::trim(*uuid));
  if (!isUuid(lower)) refuse("uuid must be a version-4 UUID.");
  return lower;
}

}  // namespace

Posted VoucherService::postJournal(const JournalVoucher& voucher) {
  if (voucher.lines.size() > kMaxVoucherLines) {
    refuse("A voucher has at most " + std::to_string(kMaxVoucherLines) + " lines.");
  }
  std::vector<Line> lines;
  Cents debit = 0, credit = 0;
  bool unchosen = false;
  for (std::size_t i = 0; i < voucher.lines.size(); ++i) {
    const JournalLine& typed = voucher.lines[i];
    const std::string where = "Line " + std::to_string(i + 1) + ": ";
    const Cents d = amountOf(typed.debit, where + "the debit");
    const Cents c = amountOf(typed.credit, where + "the credit");
    if (d > 0 && c > 0) refuse(where + "a line carries either a debit or a credit, not both.");
    // Sums the rounded cents, so the balance is tested on the very amounts that get stored. Lines
    // without an account count too.
    debit += d;
    credit += c;
    if (!typed.accountId) {
      // Only noted here, so that an imbalance is reported first. Debit 100 against credit 90 with
      // no account gives the balance message; with credit 100 it asks for the account. A line with
      // no amounts needs an account as well.
      unchosen = true;
    } else {
      lines.push_back({*typed.accountId, d, c});
    }
  }
  if (!voucherBalances(debit, credit)) refuse(kNotBalanced);
  if (unchosen) refuse(kSelectAccounts);
  return post(voucher.uuid, "journal", voucher.date, voucher.description, lines);
}

Posted VoucherService::postDesk(const DeskEntry& entry) {
  const std::string mode = text::lowerAscii(text::trim(entry.mode));
  if (mode != "receipt" && mode != "payment") refuse("mode must be \"receipt\" or \"payment\".");
  const std::string typed = text::trim(entry.amount);
  // Both a blank amount and one that is not a number end up empty here and get the "fill all"
  // message; a negative one has its own text.
  const auto amount = typed.empty() ? std::optional<Cents>() : parseCents(typed);
  if (amount && *amount < 0) refuse("Amount cannot be negative.");
  // An amount that rounds to no cent would store a voucher of nothing.
  if (!entry.partyAccountId || !entry.cashAccountId || !amount || *amount == 0) refuse(kFillAll);
  const bool receipt = mode == "receipt";
  // A receipt of 250.00 debits cash 25000 and credits the party 25000; a payment swaps the two
  // accounts. Both optionals were checked above.
  const Id debited = receipt ? *entry.cashAccountId : *entry.partyAccountId;
  const Id credited = receipt ? *entry.partyAccountId : *entry.cashAccountId;
  const std::string description =
      text::isBlankText(entry.narration) ? "Quick " + mode : entry.narration;
  // The mode is stored as the voucher type, which is what deskHistory selects by. Using one amount
  // on both sides makes the entry balance by construction.
  return post(entry.uuid, mode, entry.date, description, {{debited, *amount, 0}, {credited, 0, *amount}});
}

Posted VoucherService::post(const OptText& requestedUuid, const std::string& type, const std::string& rawDate,
                            const std::string& description, const std::vector<Line>& lines) {
  const std::string date = text::trim(rawDate);
  sales::support::requireDate(db_, date, "Voucher date");
  const OptText given = cleanUuid(requestedUuid);

  db::Transaction tx(db_);
  Posted out;
  // The uuid alone decides what a repeat is: the id and total returned are those of the stored
  // voucher, whatever lines came with this request.
  if (given) {
    auto earlier = db_.prepare(
        "SELECT v.id, (SELECT COALESCE(SUM(debit_cents), 0) FROM voucher_lines WHERE voucher_id = v.id)"
        " FROM vouchers v WHERE v.uuid = ?1");
    earlier.bindValues(*given);
    if (earlier.step()) {
      // A second click or a retry of a voucher that went in.
      out.id = earlier.getInt(0);
      out.uuid = *given;
      out.total = earlier.getInt(1);
      out.repeated = true;
      // lines stays empty, so a page that patches its balances from it does not count the voucher
      // twice. Nothing was written, so there is nothing to commit.
      return out;
    }
  }
  {
    // Checks every line's account before the first insert, including lines that are later left out
    // for having no amount. One prepared statement serves them all and is reset before each new
    // binding.
    auto account = db_.prepare("SELECT name, is_group FROM accounts WHERE id = ?1");
    for (const Line& line : lines) {
      account.reset();
      account.bindValues(line.account);
      if (!account.step()) {
        std::string message = "Account #";  // appended: GCC 12 warns falsely on "..." + std::to_string
        message += std::to_string(line.account);
        refuse(message + " does not exist.");
      }
      if (account.getFlag(1)) {
        std::string message = "\"";
        message += account.getOptText(0).value_or("");
        refuse(message + "\" is a group account: choose a posting account.");
      }
    }
  }
  out.uuid = given ? *given : sales::support::newUuid();
  out.id = db_.execute(
                  "INSERT INTO vouchers (uuid, branch_id, currency_id, exchange_rate, voucher_type, status,"
                  " description, voucher_date) VALUES (?1, 1, 1, 1, ?2, 'posted', ?3, ?4)",
                  {out.uuid, type, description, date})
               .lastInsertId;
  auto insert = db_.prepare(
      "INSERT INTO voucher_lines (voucher_id, account_id, debit_cents, credit_cents) VALUES (?1, ?2, ?3, ?4)");
  for (const Line& line : lines) {
    if (line.debit == 0 && line.credit == 0) continue;
    insert.reset();
    insert.bindValues(out.id, line.account, line.debit, line.credit);
    insert.run();
    // Adds debits only; as the lines balance, this is also the sum of the credits.
    out.total += line.debit;
    out.lines.push_back({line.account, line.debit, line.credit});
  }
  audit::record(db_, audit::kVoucherPosted, "vouchers", out.id, std::nullopt,
                ipc::Json{{"voucher_type", type}, {"voucher_date", date}, {"amount", centsText(out.total)}});
  tx.commit();
  return out;
}

// Newest means highest id, not latest date. Up to 15 of each type are taken before merging, since
// all of the latest 15 may be of one type. Grouping folds a voucher's lines into one row: a
// payment of 40.00 has lines of 4000 debit and 4000 credit, and MAX gives 4000 where a sum would
// give 8000. The left joins keep a voucher without lines, with no account names and a total of 0.
std::vector<DeskRow> VoucherService::deskHistory() {
  // The newest of each type from the type index, then the newest of both.
  auto st = db_.prepare(
      "SELECT v.id, v.voucher_date, v.description, v.voucher_type,"
      " MAX(CASE WHEN l.debit_cents > 0 THEN a.name END), MAX(CASE WHEN l.credit_cents > 0 THEN a.name END),"
      " COALESCE(MAX(COALESCE(l.debit_cents, 0) + COALESCE(l.credit_cents, 0)), 0)"
      " FROM (SELECT id FROM (SELECT id FROM vouchers WHERE voucher_type = 'receipt' ORDER BY id DESC LIMIT ?1)"
      "       UNION ALL SELECT id FROM (SELECT id FROM vouchers WHERE voucher_type = 'payment' ORDER BY id DESC LIMIT ?1)"
      "       ORDER BY id DESC LIMIT ?1) latest"
      " JOIN vouchers v ON v.id = latest.id"
      " LEFT JOIN voucher_lines l ON l.voucher_id = v.id LEFT JOIN accounts a ON a.id = l.account_id"
      " GROUP BY v.id ORDER BY v.id DESC");
  // One binding fills all three uses of ?1: the limit of each type and that of the merged list.
  st.bindValues(static_cast<std::int64_t>(kDeskHistoryRows));
  std::vector<DeskRow> out;
  while (st.step()) {
    out.push_back({st.getInt(0), st.getOptText(1).value_or(""), st.getOptText(2), st.getOptText(3).value_or(""),
                   st.getOptText(4), st.getOptText(5), st.getInt(6)});
  }
  return out;
}

}  // namespace tradevane::accounting
