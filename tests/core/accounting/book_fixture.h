/*
 * Gives each test its own temporary folder and database and runs the accounting services on it.
 * The services are built anew for each call, while the database handle and the BookCache live as
 * long as the fixture, so a chart cached by one call can serve the next. Accounts and vouchers go
 * through the services and their checks, whereas parties are inserted with plain SQL.
 */
#pragma once
// A migrated pos.db with the program's indexes for the accounting services,
// and helpers that build a small chart and post vouchers through them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/accounting/book.h"
#include "core/accounting/chart_service.h"
#include "core/accounting/ledger_service.h"
#include "core/accounting/voucher_service.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::accounting {

class BookTest : public ::testing::Test {
 protected:
  // Migrations and indexes are registered before get() hands out the database, so the tests start
  // with its tables in place.
  BookTest() : databases_(dir_.path()) {
    databases_.registerMigrations(db::kPosDb, db::posMigrations());
    databases_.registerIndexes(db::kPosDb, db::posIndexes());
    db_ = databases_.get(db::kPosDb);
  }

  db::Database& db() { return *db_; }
  ChartService chart() { return ChartService(cache_, db_); }
  LedgerService ledgers() { return LedgerService(cache_, db_); }
  // The voucher service is given no cache, so a posting cannot refresh the cached chart through
  // it.
  VoucherService vouchers() { return VoucherService(*db_); }
  std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
    // No result becomes -1, which no COUNT returns, so it cannot pass for zero rows.
    return db().queryInt(sql, values).value_or(-1);
  }

  // The opening balance is text as typed, in whole units: "10" is stored as 1000 cents. Without a
  // parent the account is a root.
  Id add(const std::string& code, const std::string& name, const std::string& type, std::optional<Id> parent = {},
         bool group = false, const std::string& opening = "0", std::optional<Id> party = {}) {
    NewAccount a;
    a.parentId = parent;
    a.code = code;
    a.name = name;
    a.type = type;
    a.isGroup = group;
    a.openingBalance = opening;
    a.userId = party;
    return chart().addAccount(a).id;
  }
  Id group(const std::string& code, const std::string& name, const std::string& type, std::optional<Id> parent = {}) {
    return add(code, name, type, parent, true);
  }
  Id party(const std::string& name, bool active = true) {
    return db().execute("INSERT INTO users (name, is_active) VALUES (?1, ?2)",
                        {name, static_cast<std::int64_t>(active ? 1 : 0)})
        .lastInsertId;
  }

  // A journal voucher of {account, debit, credit} lines.
  Posted journal(const std::string& date, std::vector<std::tuple<Id, std::string, std::string>> lines,
                 const std::string& description = "") {
    JournalVoucher v;
    v.date = date;
    v.description = description;
    for (auto& [account, debit, credit] : lines) v.lines.push_back({account, debit, credit});
    return vouchers().postJournal(v);
  }
  // Debits `from` and credits `to` by the amount.
  Posted move(const std::string& date, Id debited, Id credited, const std::string& amount) {
    // Both lines carry the same amount, so the voucher balances.
    return journal(date, {{debited, amount, "0"}, {credited, "0", amount}});
  }

  // The message of a refused call, or "(accepted)".
  template <class F>
  static std::string refusal(F&& call) {
    // A call that is wrongly accepted yields a text that matches no expected message, so the
    // comparison fails.
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(accepted)";
  }

  // Declared first because databases_ is built from its path; members are destroyed in reverse
  // order, so the folder outlives the database.
  test::TempDir dir_;
  db::DatabaseService databases_;
  std::shared_ptr<db::Database> db_;
  BookCache cache_;
};

}  // namespace tradevane::accounting
