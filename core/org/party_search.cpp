#include "core/org/party_search.h"

#include "common/text.h"
#include "core/sales/sales_support.h"
#include "ipc/router.h"

namespace tradevane::org {

std::vector<PartyCard> searchParties(db::Database& db, const std::string& rawText, int limit) {
  if (limit < 1 || limit > kMaxPartyCards) {
    throw ipc::CommandError(400, "limit must be between 1 and " + std::to_string(kMaxPartyCards) + ".");
  }
  const std::string text = text::trim(rawText);
  std::vector<PartyCard> out;
  if (text.empty()) return out;
  // Each card's balance is summed over its own account's lines in a
  // sub-query, so the opening balance is counted once, not once per line.
  auto st = db.prepare(
      "SELECT u.id, u.name, u.job_title, u.is_active, u.mobile, u.phone, u.email, u.cnic, u.address_line1, u.city,"
      " a.id, COALESCE(a.opening_balance_cents, 0) + (SELECT COALESCE(SUM(l.debit_cents), 0) -"
      " COALESCE(SUM(l.credit_cents), 0) FROM voucher_lines l WHERE l.account_id = a.id)"
      " FROM users u LEFT JOIN accounts a ON a.user_id = u.id"
      " WHERE u.name LIKE ?1 ESCAPE '\\' OR u.cnic LIKE ?1 ESCAPE '\\' OR u.email LIKE ?1 ESCAPE '\\'"
      " OR u.phone LIKE ?1 ESCAPE '\\' OR u.mobile LIKE ?1 ESCAPE '\\' OR u.address_line1 LIKE ?1 ESCAPE '\\'"
      " OR u.city LIKE ?1 ESCAPE '\\'"
      " ORDER BY u.name, u.id, a.id LIMIT ?2");
  st.bindValues(sales::support::containsPattern(text), static_cast<std::int64_t>(limit));
  while (st.step()) {
    PartyCard card;
    card.id = st.getInt(0);
    card.name = st.getOptText(1).value_or("");
    card.job_title = st.getOptText(2);
    // A party without the flag is active, as the directory reads it.
    card.is_active = st.isNull(3) || st.getInt(3) != 0;
    card.mobile = st.getOptText(4);
    card.phone = st.getOptText(5);
    card.email = st.getOptText(6);
    card.cnic = st.getOptText(7);
    card.address_line1 = st.getOptText(8);
    card.city = st.getOptText(9);
    card.account_id = st.getOptInt(10);
    if (card.account_id) card.balance = st.getInt(11);
    out.push_back(std::move(card));
  }
  return out;
}

}  // namespace tradevane::org
