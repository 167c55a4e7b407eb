// accounting.*: the double-entry book. Money is whole cents (integers) both
// ways, except amounts typed on a screen, which go as the decimal text typed
// (or a number) and become cents by decimal rules here ("1.005" -> 101).
//
//   ChartRow = {id, parent_id, code, name, type, is_group, user_id, account_relation_type,
//               opening_balance_cents, balance, rollup, child_count, depth, match}
//              (balance: its own; rollup: its own plus every account under it)
//
//   accounting.chart           {parentId?: id | null, search?, offset? (0), limit? (1..500, 200)}
//                              -> {rows: [ChartRow], total}
//                              (no search: the accounts under parentId, roots when null, in code order,
//                               total = how many; 404 unknown parent. search: the first `limit` accounts
//                               whose name or code holds it ignoring case, with their ancestors, in tree
//                               order, match true on the matching ones; total = matching accounts)
//   accounting.groups          {search?, limit? (1..500, 500)} -> [{id, code, name, type, depth}]
//                              (group accounts in tree order)
//   accounting.postingAccounts {search?, order?: "code" | "name" ("code"), cashOrBank? (false),
//                               limit? (1..200, 50)} -> {rows: [{id, code, name, type}], total}
//                              (cashOrBank: type asset, or a name holding "cash" or "bank")
//   accounting.parties         {search?, limit? (1..50, 20)} -> [{id, name}]   (by name)
//   accounting.addAccount      {account: {parentId: id | null, name, code, type, openingBalance, isGroup,
//                               userId: id | null}} -> ChartRow
//                              (400 with the dialog's texts: "Name and Code are required!", the duplicate
//                               message, "Database Error: ..." for a code used elsewhere; a parent that is
//                               not a group, a missing party, a type or amount that is not one: 400)
//   accounting.postJournal     {voucher: {uuid?, date, description, lines: [{accountId: id | null, debit,
//                               credit}]}} -> Posted
//   accounting.postDesk        {entry: {uuid?, mode: "receipt" | "payment", date, partyAccountId: id | null,
//                               cashAccountId: id | null, amount, narration}} -> Posted
//                              Posted = {id, uuid, total, repeated, lines: [{accountId, debit, credit}]}
//                              (repeated: that uuid was posted before and nothing was written; refusals 400:
//                               "Voucher is not balanced!", "Please select accounts for all lines.",
//                               "Please fill all fields", negative or non-numeric amounts, group accounts)
//   accounting.deskHistory     {} -> [{id, voucher_date, description, voucher_type, dr_account, cr_account,
//                               total_cents}]   (the 15 latest receipts and payments)
//   accounting.ledger          {accountId, from, to, offset? (0), limit? (1..5000, 100)}
//                              -> {account: {id, name, code, type, is_group, opening_balance_cents} | null,
//                                  opening, closing, total, rows: [{id, voucher_id, date, voucher_type,
//                                  description, debit, credit, running}]}
//                              (lines dated from..to in date, voucher, line order; opening: the brought
//                               forward balance; running: the balance after each line)
//   accounting.closing         {filter? ("all" | "parties" | "assets" | "liabilities" | "income" |
//                               "expenses"), offset? (0), limit? (1..500, 100)}
//                              -> {rows: [{id, code, name, type, closing}], total, sum}
//   accounting.trialBalance    {from, to, offset? (0), limit? (1..500, 100)}
//                              -> {rows: [{id, code, name, type, debit, credit}], total, debit, credit}
#include "core/accounting/accounting_commands.h"

#include <memory>

#include "common/text.h"
#include "core/accounting/chart_service.h"
#include "core/accounting/ledger_service.h"
#include "core/accounting/voucher_service.h"
#include "db/database_service.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::accounting {

TV_RECORD(ChartRow, id, parent_id, code, name, type, is_group, user_id, account_relation_type, opening_balance_cents,
          balance, rollup, child_count, depth, match)
TV_RECORD(ChartPage, rows, total)
TV_RECORD(GroupChoice, id, code, name, type, depth)
TV_RECORD(PostingAccount, id, code, name, type)
TV_RECORD(PostingPage, rows, total)
TV_RECORD(PartyChoice, id, name)
TV_RECORD(NewAccount, parentId, name, code, type, openingBalance, isGroup, userId)
TV_RECORD(JournalLine, accountId, debit, credit)
TV_RECORD(JournalVoucher, uuid, date, description, lines)
TV_RECORD(DeskEntry, uuid, mode, date, partyAccountId, cashAccountId, amount, narration)
TV_RECORD(PostedLine, accountId, debit, credit)
TV_RECORD(Posted, id, uuid, total, repeated, lines)
TV_RECORD(DeskRow, id, voucher_date, description, voucher_type, dr_account, cr_account, total_cents)
TV_RECORD(LedgerAccount, id, name, code, type, is_group, opening_balance_cents)
TV_RECORD(LedgerRow, id, voucher_id, date, voucher_type, description, debit, credit, running)
TV_RECORD(LedgerPage, account, opening, closing, total, rows)
TV_RECORD(LedgerQuery, accountId, from, to, offset, limit)
TV_RECORD(ClosingRow, id, code, name, type, closing)
TV_RECORD(ClosingPage, rows, total, sum)
TV_RECORD(TrialRow, id, code, name, type, debit, credit)
TV_RECORD(TrialPage, rows, total, debit, credit)

namespace {

using ipc::Json;
using ipc::logged;

}  // namespace

void registerAccountingCommands(ipc::Router& router, db::DatabaseService& databases) {
  // The chart and the ledgers lately read, kept while the book stays as it is.
  auto cache = std::make_shared<BookCache>();
  auto chart = [&databases, cache] { return ChartService(*cache, databases.get()); };
  auto ledgers = [&databases, cache] { return LedgerService(*cache, databases.get()); };

  router.add("accounting.chart", [chart](const Json& args) -> Json {
    const auto parentId = ipc::optionalArg<std::optional<Id>>(args, "parentId");
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto offset = ipc::optionalArg<int>(args, "offset", 0);
    const auto limit = ipc::optionalArg<int>(args, "limit", 200);
    return logged("Critical Context Error:", [&] {
      return Json(text::isBlankText(search) ? chart().children(parentId, offset, limit) : chart().search(search, limit));
    });
  });

  router.add("accounting.groups", [chart](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto limit = ipc::optionalArg<int>(args, "limit", kMaxChartPage);
    return logged("Critical Context Error:", [&] { return ipc::toJsonList(chart().groups(search, limit)); });
  });

  router.add("accounting.postingAccounts", [chart](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto order = ipc::optionalArg<std::string>(args, "order", "code");
    const auto cashOrBank = ipc::optionalArg<bool>(args, "cashOrBank", false);
    const auto limit = ipc::optionalArg<int>(args, "limit", 50);
    return logged("Critical Context Error:",
                  [&] { return Json(chart().postingAccounts(search, order, cashOrBank, limit)); });
  });

  router.add("accounting.parties", [chart](const Json& args) -> Json {
    const auto search = ipc::optionalArg<std::string>(args, "search");
    const auto limit = ipc::optionalArg<int>(args, "limit", 20);
    return logged("Party Load Error:", [&] { return ipc::toJsonList(chart().parties(search, limit)); });
  });

  router.add("accounting.addAccount", [chart](const Json& args) -> Json {
    const auto account = ipc::recordArg<NewAccount>(args, "account");
    return logged("Database Error:", [&] { return Json(chart().addAccount(account)); });
  });

  router.add("accounting.postJournal", [&databases](const Json& args) -> Json {
    const auto voucher = ipc::recordArg<JournalVoucher>(args, "voucher");
    return logged("Voucher Post Error:", [&] { return Json(VoucherService(*databases.get()).postJournal(voucher)); });
  });

  router.add("accounting.postDesk", [&databases](const Json& args) -> Json {
    const auto entry = ipc::recordArg<DeskEntry>(args, "entry");
    return logged("Quick Payment Error:", [&] { return Json(VoucherService(*databases.get()).postDesk(entry)); });
  });

  router.add("accounting.deskHistory", [&databases](const Json&) -> Json {
    return logged("History Load Error:",
                  [&] { return ipc::toJsonList(VoucherService(*databases.get()).deskHistory()); });
  });

  router.add("accounting.ledger", [ledgers](const Json& args) -> Json {
    LedgerQuery query;
    ipc::readArgs(args, query, {"accountId", "from", "to"});
    return logged("Ledger Fetch Error:", [&] { return Json(ledgers().ledger(query)); });
  });

  router.add("accounting.closing", [chart](const Json& args) -> Json {
    const auto filter = ipc::optionalArg<std::string>(args, "filter", "all");
    const auto offset = ipc::optionalArg<int>(args, "offset", 0);
    const auto limit = ipc::optionalArg<int>(args, "limit", 100);
    return logged("Closing Report Error:", [&] { return Json(chart().closing(filter, offset, limit)); });
  });

  router.add("accounting.trialBalance", [ledgers](const Json& args) -> Json {
    const auto from = ipc::requiredArg<std::string>(args, "from");
    const auto to = ipc::requiredArg<std::string>(args, "to");
    const auto offset = ipc::optionalArg<int>(args, "offset", 0);
    const auto limit = ipc::optionalArg<int>(args, "limit", 100);
    return logged("Report Error:", [&] { return Json(ledgers().trialBalance(from, to, offset, limit)); });
  });
}

}  // namespace tradevane::accounting
