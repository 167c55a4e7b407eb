#pragma once
// Finding parties by any of their contact fields, each with the balance of
// its linked account in the book.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace tradevane::org {

// One card: a party with one of its accounts (a party linked to two accounts
// gives two cards; one without an account gives one card with none).
struct PartyCard {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> job_title, mobile, phone, email, cnic, address_line1, city;
  bool is_active = true;
  std::optional<std::int64_t> account_id;
  // That account's own balance in cents: opening plus debits minus credits.
  std::optional<std::int64_t> balance;
};

inline constexpr int kMaxPartyCards = 20;

// Parties whose name, CNIC, e-mail, phone, mobile, address or city contains
// the text as typed ("%" and "_" are plain characters), ignoring ASCII case,
// by name. A blank text finds nothing.
std::vector<PartyCard> searchParties(db::Database& db, const std::string& text, int limit = kMaxPartyCards);

}  // namespace tradevane::org
