// The chart of accounts on a real pos.db: roll-ups on a small tree, stored
// trees that loop or point nowhere, search with ancestors, the choices of the
// screens, closing balances, and adding accounts with the dialog's refusals.
#include "core/accounting/chart_service.h"

#include <gtest/gtest.h>

#include "book_fixture.h"

namespace tradevane::accounting {
namespace {

class ChartTest : public BookTest {
 protected:
  // Assets (group, opening 10.00)
  //   Current (group)  ── Cash (opening 100.00), Bank
  //   Stock
  // Liabilities (group) ── Loan
  void buildSmallChart() {
    // Parents are added before their children, since each child needs the id its parent was given.
    assets_ = add("1", "Assets", "asset", std::nullopt, true, "10");
    current_ = group("11", "Current", "asset", assets_);
    cash_ = add("111", "Cash", "asset", current_, false, "100");
    bank_ = add("112", "Bank", "asset", current_);
    stock_ = add("12", "Stock", "asset", assets_);
    liabilities_ = group("2", "Liabilities", "liability");
    loan_ = add("21", "Loan", "liability", liabilities_);
  }
  // The result points into the page, so a page kept only as a temporary must not be used past the
  // same statement. A missing id throws, which fails the test with the id in the message.
  const ChartRow& row(const ChartPage& page, Id id) {
    for (const ChartRow& r : page.rows) {
      if (r.id == id) return r;
    }
    throw std::runtime_error("row " + std::to_string(id) + " not listed");
  }
  std::vector<std::string> names(const ChartPage& page) {
    std::vector<std::string> out;
    for (const ChartRow& r : page.rows) out.push_back(r.name);
    return out;
  }

  // These stay 0 until buildSmallChart() runs; tests that build their own accounts must not use
  // them.
  Id assets_ = 0, current_ = 0, cash_ = 0, bank_ = 0, stock_ = 0, liabilities_ = 0, loan_ = 0;
};

TEST_F(ChartTest, GroupsRollUpTheirWholeSubtreeAndPostingAccountsShowTheirOwn) {
  buildSmallChart();
  // The last two vouchers only move money between accounts under Assets, so they cancel out in its
  // roll-up. The loan alone changes it: 1000 + 10000 + 50000 = 61000 cents.
  move("2026-01-05", cash_, loan_, "500");     // borrowed cash
  move("2026-01-06", stock_, cash_, "120.25");  // bought stock
  move("2026-01-07", bank_, cash_, "0.5");

  const ChartPage roots = chart().children(std::nullopt, 0, 50);
  EXPECT_EQ(names(roots), (std::vector<std::string>{"Assets", "Liabilities"}));
  // 10.00 of its own + cash 100 + 500 - 120.25 - 0.50 + bank 0.50 + stock 120.25
  EXPECT_EQ(row(roots, assets_).rollup, 1000 + 10000 + 50000);
  EXPECT_EQ(row(roots, assets_).balance, 1000);
  // Only direct children count: Current and Stock, not Cash and Bank below Current.
  EXPECT_EQ(row(roots, assets_).child_count, 2);
  EXPECT_EQ(row(roots, liabilities_).rollup, -50000);  // credited: negative, whatever the type

  const ChartPage current = chart().children(current_, 0, 50);
  EXPECT_EQ(names(current), (std::vector<std::string>{"Cash", "Bank"}));
  // 10000 + 50000 - 12025 - 50 = 47925 cents, the opening balance plus debits less credits.
  EXPECT_EQ(row(current, cash_).balance, 10000 + 50000 - 12025 - 50);
  EXPECT_EQ(row(current, cash_).rollup, row(current, cash_).balance);
  // Depth starts at 0 for a root: Assets 0, Current 1, Cash 2.
  EXPECT_EQ(row(current, cash_).depth, 2);
  EXPECT_EQ(row(current, bank_).balance, 50);
  // The 0.50 paid to Bank stays inside Current, but the 120.25 for Stock leaves it, so the roll-up
  // is 47975 cents.
  EXPECT_EQ(chart().children(assets_, 0, 50).rows.at(0).rollup, 10000 + 50000 - 12025);  // Current

  // Pages of a level, and an unknown parent.
  EXPECT_EQ(names(chart().children(assets_, 1, 1)), std::vector<std::string>{"Stock"});
  // The total is that of the whole level, not of the one row on this page.
  EXPECT_EQ(chart().children(assets_, 1, 1).total, 2);
  EXPECT_EQ(refusal([&] { chart().children(9999, 0, 10); }), "Account not found.");
  // A limit of 0 is refused rather than answered with an empty page.
  EXPECT_EQ(refusal([&] { chart().children(std::nullopt, 0, 0); }), "limit must be between 1 and 500.");
}

TEST_F(ChartTest, LevelsAreInPlainTextOrderOfTheirCodes) {
  add("2", "Two", "asset");
  add("10", "Ten", "asset");
  add("1", "One", "asset");
  // Codes compare character by character, not as numbers, so "10" comes before "2".
  EXPECT_EQ(names(chart().children(std::nullopt, 0, 50)), (std::vector<std::string>{"One", "Ten", "Two"}));
}

// Stored data the program would not write: parents that loop, are 0, are
// missing or are posting accounts. The tree is still a tree and nothing is
// lost from the roll-ups.
TEST_F(ChartTest, StoredTreesThatLoopOrPointNowhereAreStillDrawn) {
  // With enforcement on, SQLite would refuse the parents 0 and 77, and also parent 3 for the first
  // row, which is inserted before account 3 exists.
  db().execute("PRAGMA foreign_keys = OFF");
  // Writes the row directly because addAccount would refuse such parents. The code also serves as
  // name and slug.
  auto insert = [&](Id id, std::optional<Id> parent, const std::string& code, bool group, Cents opening) {
    db().execute(
        "INSERT INTO accounts (id, parent_id, branch_id, currency_id, name, code, slug, type, is_group,"
        " opening_balance_cents) VALUES (?1, ?2, 1, 1, ?3, ?3, ?3, 'asset', ?4, ?5)",
        {id, parent ? db::Value(*parent) : db::Value(nullptr), code, static_cast<std::int64_t>(group), opening});
  };
  // Each opening balance is a different power of ten, so the digits of a roll-up show which
  // accounts it took in and whether one was counted twice.
  insert(1, 3, "A", true, 1);  // 1 -> 3 -> 2 -> 1: a loop
  insert(2, 1, "B", true, 10);
  insert(3, 2, "C", true, 100);
  insert(4, 2, "D", false, 1000);  // hangs in the loop
  insert(5, 0, "E", false, 10000);
  insert(6, 77, "F", false, 100000);
  insert(7, 6, "G", false, 1000000);  // under a posting account
  db().execute("PRAGMA foreign_keys = ON");

  const ChartPage roots = chart().children(std::nullopt, 0, 50);
  // The loop is broken at its first account in code order.
  EXPECT_EQ(names(roots), (std::vector<std::string>{"A", "E", "F"}));
  // The sum is 1111: A, B, C and D, each exactly once although their parents form a loop.
  EXPECT_EQ(row(roots, 1).rollup, 1 + 10 + 100 + 1000);
  // F is a posting account and its parent 77 does not exist, yet it becomes a root and still rolls
  // up its child G: 1100000.
  EXPECT_EQ(row(roots, 6).rollup, 100000 + 1000000);
  // A's link to its parent C is the one dropped, so the chain reads A, then B, then C and D side
  // by side.
  EXPECT_EQ(names(chart().children(1, 0, 50)), std::vector<std::string>{"B"});
  EXPECT_EQ(names(chart().children(2, 0, 50)), (std::vector<std::string>{"C", "D"}));
  // Only D matches; A and B are its ancestors. The walk up must stop at A, since the stored
  // parents would lead on to C and round again.
  EXPECT_EQ(names(chart().search("d", 50)), (std::vector<std::string>{"A", "B", "D"}));
}

TEST_F(ChartTest, SearchShowsMatchesWithTheirAncestorsOnly) {
  buildSmallChart();
  const ChartPage byCode = chart().search("112", 50);
  EXPECT_EQ(names(byCode), (std::vector<std::string>{"Assets", "Current", "Bank"}));
  // Three rows are listed but only Bank counts as a match, so the total cannot be used as the
  // number of rows.
  EXPECT_EQ(byCode.total, 1);
  EXPECT_TRUE(row(byCode, bank_).match);
  EXPECT_FALSE(row(byCode, current_).match);
  EXPECT_EQ(row(byCode, bank_).depth, 2);

  // Ignoring case, by name or code; the limit counts matches, not ancestors.
  const ChartPage byName = chart().search("  BAN ", 50);
  // The blanks around the typed text are dropped before matching.
  EXPECT_EQ(names(byName), (std::vector<std::string>{"Assets", "Current", "Bank"}));
  const ChartPage capped = chart().search("1", 2);
  EXPECT_EQ(capped.total, 6);  // 1, 11, 111, 112, 12, 21
  // The first two matches in tree order are Assets (1) and Current (11). Current's only ancestor
  // is itself a match, so no further row is added.
  EXPECT_EQ(names(capped), (std::vector<std::string>{"Assets", "Current"}));
  EXPECT_TRUE(chart().search("zzz", 50).rows.empty());
}

TEST_F(ChartTest, ChoicesOfTheScreens) {
  buildSmallChart();
  // Neither this account nor the next is an asset; their names alone put them among the sources
  // below, while the plain Loan is left out.
  add("22", "Bank Loan", "liability", liabilities_);
  add("3", "Petty cash box", "expense");

  std::vector<std::string> groups;
  // Three blanks per level turn the depth into part of the compared text, so a wrong depth fails
  // as well as a wrong name.
  for (const GroupChoice& g : chart().groups("", 50)) groups.push_back(std::string(g.depth * 3, ' ') + g.name);
  EXPECT_EQ(groups, (std::vector<std::string>{"Assets", "   Current", "Liabilities"}));

  auto postingNames = [&](const std::string& search, const std::string& order, bool cashOrBank) {
    std::vector<std::string> out;
    for (const PostingAccount& a : chart().postingAccounts(search, order, cashOrBank, 50).rows) out.push_back(a.name);
    return out;
  };
  EXPECT_EQ(postingNames("", "code", false),
            (std::vector<std::string>{"Cash", "Bank", "Stock", "Loan", "Bank Loan", "Petty cash box"}));
  EXPECT_EQ(postingNames("", "name", false),
            (std::vector<std::string>{"Bank", "Bank Loan", "Cash", "Loan", "Petty cash box", "Stock"}));
  // Sources: assets, and whatever is named like cash or bank.
  EXPECT_EQ(postingNames("", "name", true),
            (std::vector<std::string>{"Bank", "Bank Loan", "Cash", "Petty cash box", "Stock"}));
  // The group Current has the code 11 and would match too, but groups take no postings and are not
  // offered.
  EXPECT_EQ(postingNames("11", "code", false), (std::vector<std::string>{"Cash", "Bank"}));
  // The limit of 2 cuts the rows, while the total still counts all six posting accounts.
  EXPECT_EQ(chart().postingAccounts("", "code", false, 2).total, 6);
  EXPECT_EQ(refusal([&] { chart().postingAccounts("", "type", false, 5); }), "order must be \"code\" or \"name\".");

  party("Zara Khan");
  party("ali raza", false);  // inactive parties can be linked too
  std::vector<std::string> parties;
  for (const PartyChoice& p : chart().parties("", 20)) parties.push_back(p.name);
  EXPECT_EQ(parties, (std::vector<std::string>{"Zara Khan", "ali raza"}));
  EXPECT_EQ(chart().parties("RAZ", 20).size(), 1u);
  // The percent sign is matched as an ordinary character; taken as an SQL wildcard it would list
  // both parties.
  EXPECT_TRUE(chart().parties("%", 20).empty());
}

TEST_F(ChartTest, ClosingBalancesPerClassWithoutRollUps) {
  buildSmallChart();
  const Id client = party("Bilal");
  // This is the only account linked to a party, so it is the single row the "parties" filter
  // returns further down.
  const Id clientAccount = add("13", "Bilal Receivable", "asset", assets_, false, "5", client);
  move("2026-01-05", cash_, loan_, "500");
  move("2026-01-06", clientAccount, cash_, "20");

  const ClosingPage all = chart().closing("all", 0, 100);
  // The seven accounts of the small chart and the receivable; groups are counted too.
  EXPECT_EQ(all.total, 8);
  // Each voucher adds as much as it takes away, so only the opening balances remain: 11500 cents.
  EXPECT_EQ(all.sum, 1000 + 10000 + 500);  // every account's own: the lines cancel out
  const ClosingPage assets = chart().closing("assets", 0, 100);
  EXPECT_EQ(assets.total, 6);
  EXPECT_EQ(assets.rows.at(0).name, "Assets");
  // The roll-up of Assets would be 61500 here; this list gives the 1000 of its own opening
  // balance, so adding up the rows counts nothing twice.
  EXPECT_EQ(assets.rows.at(0).closing, 1000);  // its own only
  const ClosingPage parties = chart().closing("parties", 0, 100);
  ASSERT_EQ(parties.rows.size(), 1u);
  // The opening 5.00 plus the 20.00 debited by the second voucher: 2500 cents.
  EXPECT_EQ(parties.rows[0].closing, 500 + 2000);
  // Loan holds the whole amount; the Liabilities group adds 0.
  EXPECT_EQ(chart().closing("liabilities", 0, 100).sum, -50000);
  const ClosingPage second = chart().closing("all", 2, 2);
  EXPECT_EQ(second.rows.size(), 2u);
  // The offset of 2 skips Assets and Current in tree order.
  EXPECT_EQ(second.rows.at(0).name, "Cash");
  EXPECT_EQ(second.total, 8);
  // Equity is a valid account type but not one of the filters.
  EXPECT_EQ(refusal([&] { chart().closing("equity", 0, 10); }),
            "filter must be all, parties, assets, liabilities, income or expenses.");
}

TEST_F(ChartTest, AddAccountStoresWhatTheDialogSaves) {
  const Id assets = group("1", "Assets", "asset");
  const Id client = party("Bilal Traders");
  // The type is accepted in any case and stored in lower case. The opening 1.005 is 100.5 cents
  // and must give 101; the nearest binary fraction lies just below 1.005, so multiplying a double
  // could round down to 100.
  const ChartRow cash = chart().addAccount(NewAccount{assets, "  Petty   Cash ", " 101 ", "Asset", "1.005", false, {}});
  // Only the outer blanks go; the run inside the name is kept, though the slug turns it into one
  // dash.
  EXPECT_EQ(cash.name, "Petty   Cash");
  EXPECT_EQ(cash.code, "101");
  EXPECT_EQ(cash.depth, 1);
  EXPECT_EQ(cash.balance, 101);

  // An empty opening balance is accepted. The same party is linked twice: its account under an
  // asset becomes "customer", the one under a liability "vendor".
  const ChartRow linked = chart().addAccount(NewAccount{assets, "Bilal Traders", "102", "asset", "", false, client});
  const Id liabilities = group("2", "Liabilities", "liability");
  const ChartRow vendor = chart().addAccount(NewAccount{liabilities, "Bilal Traders", "201", "liability", "-0.125", false, client});
  auto st = db().prepare(
      "SELECT parent_id, branch_id, currency_id, slug, type, is_group, opening_balance_cents, user_id,"
      " account_relation_type, level, is_active, is_system FROM accounts WHERE id = ?1");
  st.bindValues(cash.id);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), assets);
  EXPECT_EQ(st.getInt(1), 1);
  EXPECT_EQ(st.getInt(2), 1);
  const std::string slug = st.getText(3);
  // rfind with position 0 only looks at the start, so this tests for a prefix.
  EXPECT_EQ(slug.rfind("petty-cash-", 0), 0u) << slug;
  // Something must follow the prefix, because accounts may share a name but not a slug.
  EXPECT_GT(slug.size(), std::string("petty-cash-").size());
  EXPECT_EQ(st.getText(4), "asset");
  EXPECT_EQ(st.getInt(5), 0);
  EXPECT_EQ(st.getInt(6), 101);
  EXPECT_TRUE(st.isNull(7));
  EXPECT_TRUE(st.isNull(8));
  // The stored level matches the depth: 1 for an account directly below a root.
  EXPECT_EQ(st.getInt(9), 1);
  EXPECT_EQ(st.getInt(10), 1);
  EXPECT_EQ(st.getInt(11), 0);
  EXPECT_EQ(linked.account_relation_type, "customer");
  EXPECT_EQ(vendor.account_relation_type, "vendor");
  // -0.125 is -12.5 cents and gives -12, while 100.5 gave 101: halves go up, not away from zero.
  EXPECT_EQ(vendor.opening_balance_cents, -12);
  // Five accounts, five slugs, although two of them are both named Bilal Traders.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT slug) FROM accounts"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'Account created'"), 5);
  EXPECT_EQ(chart().children(assets, 0, 10).total, 2);  // the cached chart saw the new accounts
}

// Each refusal leaves the chart as it was.
TEST_F(ChartTest, AddAccountRefusals) {
  const Id assets = group("1", "Assets", "asset");
  const Id other = group("2", "Other", "asset");
  const Id cash = add("101", "Cash", "asset", assets);
  // Below a group, a name is compared only with those of its siblings. A new root is compared with
  // the whole chart, which is why the root case below is refused although Cash is no root.
  add("201", "cash", "asset", other);  // a child "cash" under another group is fine
  // The message quotes the name and code as typed, and names both whichever of the two clashed.
  const std::string duplicate = "Error: An account with the name \"CASH\" or code \"999\" already exists in this category!";
  // The cases also fix the order of the checks: an empty name together with the unknown party 4242
  // reports the name. A no-break space counts as blank, and a decimal comma is not a number.
  const struct {
    const char* name;
    NewAccount account;
    std::string message;
  } cases[] = {
      {"no name", {assets, "", "102", "asset", "0", false, {}}, "Name and Code are required!"},
      {"blanks for a name", {assets, " \t\u00a0", "102", "asset", "0", false, {}}, "Name and Code are required!"},
      {"no code", {assets, "Till", "  ", "asset", "0", false, {}}, "Name and Code are required!"},
      {"linking without a party", {assets, "", "102", "asset", "0", false, 4242}, "Name and Code are required!"},
      {"a type outside the list", {assets, "Till", "102", "capital", "0", false, {}},
       "Type must be asset, liability, equity, income or expense."},
      {"an opening balance that is no number", {assets, "Till", "102", "asset", "12,50", false, {}},
       "Opening Balance must be a number."},
      {"a missing parent", {9999, "Till", "102", "asset", "0", false, {}}, "The parent account does not exist."},
      {"a posting account as parent", {cash, "Till", "102", "asset", "0", false, {}},
       "Only a group account can have accounts under it."},
      {"a missing party", {assets, "Ghost", "102", "asset", "0", false, 4242}, "The party to link does not exist."},
      {"a root named like any account", {std::nullopt, "CASH", "999", "asset", "0", false, {}}, duplicate},
      {"a sibling's name in another case", {assets, "CASH", "999", "asset", "0", false, {}}, duplicate},
      {"a sibling's code", {assets, "Till", "101", "asset", "0", false, {}},
       "Error: An account with the name \"Till\" or code \"101\" already exists in this category!"},
  };
  const std::int64_t before = count("SELECT COUNT(*) FROM accounts");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal([&] { chart().addAccount(c.account); }), c.message);
  }
  // A code used under another parent is refused by the database itself.
  const std::string elsewhere = refusal([&] { chart().addAccount({other, "Till", "101", "asset", "0", false, {}}); });
  // Code 101 belongs to an account under Assets, so the check among the siblings under Other lets
  // it through and the unique column stops it. Only the start and the constraint are compared, as
  // the rest is the database's wording.
  EXPECT_EQ(elsewhere.rfind("Database Error: ", 0), 0u) << elsewhere;
  EXPECT_NE(elsewhere.find("UNIQUE constraint failed: accounts.code"), std::string::npos) << elsewhere;
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), before);
  // The four accounts above were all added through the service, so audit rows and accounts are
  // equal in number. A refused insert must leave no audit row behind either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'Account created'"), before);
}

// Whatever writes the book (a posting here, the database tool there), the
// next read sees it.
TEST_F(ChartTest, TheCachedChartFollowsEveryWrite) {
  buildSmallChart();
  // Row 0 is Cash, whose code 111 sorts before Bank's 112. This read also builds the chart, so the
  // counter is taken only afterwards.
  EXPECT_EQ(chart().children(current_, 0, 10).rows.at(0).balance, 10000);
  const std::int64_t builds = cache_.chartBuilds();
  chart().children(current_, 0, 10);
  EXPECT_EQ(cache_.chartBuilds(), builds);  // nothing changed: not built again

  move("2026-01-05", cash_, loan_, "1");
  EXPECT_EQ(chart().children(current_, 0, 10).rows.at(0).balance, 10100);
  // Goes round the services. Cash has a single line, so changing its debit from 100 to 500 cents
  // gives 10000 + 500.
  db().execute("UPDATE voucher_lines SET debit_cents = 500 WHERE account_id = ?1", {cash_});
  EXPECT_EQ(chart().children(current_, 0, 10).rows.at(0).balance, 10500);
  db().execute("UPDATE accounts SET opening_balance_cents = 0 WHERE id = ?1", {cash_});
  // With the opening balance gone, only the changed line of 500 is left.
  EXPECT_EQ(chart().children(current_, 0, 10).rows.at(0).balance, 500);
}

TEST(SlugBase, LowerCaseWithOneDashPerRunOfBlanks) {
  EXPECT_EQ(slugBase("Petty Cash"), "petty-cash");
  EXPECT_EQ(slugBase("A  \t B"), "a-b");
  // The no-break space counts as a blank, while the accented letter is kept as it is rather than
  // replaced by a plain e.
  EXPECT_EQ(slugBase("Caf\u00e9\u00a0Till"), "caf\u00e9-till");
}

}  // namespace
}  // namespace tradevane::accounting
