// Party search on a real pos.db: cards per linked account with that
// account's own balance, literal wildcards, the active flag.
#include "core/org/party_search.h"

#include <gtest/gtest.h>

#include "db/database_service.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace tradevane::org {
namespace {

// Starts each test with an empty, migrated pos.db in a temporary folder of its own. The helpers
// add rows with plain SQL instead of through a service, so a test picks the exact amounts and
// flags that searchParties has to read.
class PartySearchTest : public ::testing::Test {
 protected:
  // Migrations and indexes are registered before get is called, because the tables the helpers
  // write to come from them.
  PartySearchTest() : databases_(dir_.path()) {
    databases_.registerMigrations(db::kPosDb, db::posMigrations());
    databases_.registerIndexes(db::kPosDb, db::posIndexes());
    db_ = databases_.get(db::kPosDb);
  }
  // Phone and mobile take the same text through ?2, and the city is Lahore for each party, so a
  // search for the city finds them all.
  std::int64_t party(const std::string& name, const std::string& phone, bool active = true) {
    return db_->execute("INSERT INTO users (name, phone, mobile, city, is_active) VALUES (?1, ?2, ?2, 'Lahore', ?3)",
                        {name, phone, static_cast<std::int64_t>(active ? 1 : 0)})
        .lastInsertId;
  }
  // The code also serves as name and slug, so each call within a test needs a new one.
  std::int64_t account(std::int64_t user, const std::string& code, std::int64_t opening) {
    return db_->execute(
                  "INSERT INTO accounts (branch_id, currency_id, name, code, slug, type, opening_balance_cents, user_id)"
                  " VALUES (1, 1, ?1, ?1, ?1, 'asset', ?2, ?3)",
                  {code, opening, user})
        .lastInsertId;
  }
  // Each line gets a voucher of its own with a random uuid, posted on a fixed date.
  void line(std::int64_t account, std::int64_t debit, std::int64_t credit) {
    const auto voucher =
        db_->execute("INSERT INTO vouchers (uuid, branch_id, currency_id, voucher_type, status, voucher_date)"
                     " VALUES (lower(hex(randomblob(16))), 1, 1, 'journal', 'posted', '2026-01-01')")
            .lastInsertId;
    db_->execute("INSERT INTO voucher_lines (voucher_id, account_id, debit_cents, credit_cents) VALUES (?1, ?2, ?3, ?4)",
                 {voucher, account, debit, credit});
  }

  // Declared first because databases_ is built from its path, and so destroyed last, once the
  // database objects are gone.
  test::TempDir dir_;
  db::DatabaseService databases_;
  std::shared_ptr<db::Database> db_;
};

TEST_F(PartySearchTest, OneCardPerAccountWithThatAccountsOwnBalance) {
  const auto bilal = party("Bilal Traders", "0300-1111111");
  const auto receivable = account(bilal, "A1", 100000);
  line(receivable, 25000, 0);
  line(receivable, 0, 10000);
  const auto payable = account(bilal, "A2", -5000);
  line(payable, 0, 700);
  party("Sana Stores", "0300-2222222");  // no account

  // The term is in both phone numbers: two accounts for Bilal and one card for Sana, who has none,
  // make three.
  const auto cards = searchParties(*db_, "0300", 20);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].name, "Bilal Traders");
  EXPECT_EQ(cards[0].account_id, receivable);
  // Comes to 115000. Adding the opening balance once per line would give 215000.
  EXPECT_EQ(cards[0].balance, 100000 + 25000 - 10000);  // the opening balance once, not once per line
  EXPECT_EQ(cards[1].account_id, payable);
  // A credit lowers the balance: -5000 - 700 = -5700.
  EXPECT_EQ(cards[1].balance, -5700);
  EXPECT_EQ(cards[2].name, "Sana Stores");
  EXPECT_FALSE(cards[2].account_id);
  EXPECT_FALSE(cards[2].balance);
}

TEST_F(PartySearchTest, TypedTextIsMatchedAsItIs) {
  party("100% Cotton House", "111");
  party("Plain Cotton", "222");
  party("Under_Score", "333");
  party("Underscore Ltd", "444");
  party("Old Supplier", "555", false);

  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"%", {"100% Cotton House"}},
      {"_", {"Under_Score"}},
      {"under", {"Under_Score", "Underscore Ltd"}},
      {"LAHORE", {"100% Cotton House", "Old Supplier", "Plain Cotton", "Under_Score", "Underscore Ltd"}},
      {"   ", {}},
      {"", {}},
  };
  // A % taken as a wildcard would return all five parties here, not one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> names;
    for (const PartyCard& card : searchParties(*db_, c.text, 20)) names.push_back(card.name);
    EXPECT_EQ(names, c.names);
  }
  const auto old = searchParties(*db_, "Old", 20);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_FALSE(old[0].is_active);
  EXPECT_EQ(searchParties(*db_, "Cotton", 1).size(), 1u);
  // A limit of 20 is accepted above, and 21 throws instead of being cut down.
  EXPECT_THROW(searchParties(*db_, "Cotton", 21), ipc::CommandError);
}

}  // namespace
}  // namespace tradevane::org
