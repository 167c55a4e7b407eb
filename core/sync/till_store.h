#pragma once
// pos.db's side of the passes: the bookkeeping tables a till gets with its
// first pass, and the triggers that note every change to a table that goes up.
//
//   sync_state  (key, value)          which till and head office the file belongs
//                                     to, the till's number, cursors of the ledgers
//                                     sent and of the tables received
//   sync_outbox (seq, tbl, row_id)    one entry per changed row not yet sent; seq
//                                     is renewed by every change, so an entry is
//                                     cleared only when the change sent is its last
//   sync_map    (tbl, gid, local_id)  rows known under another global id: rows
//                                     that came down from other tills, and the
//                                     till's own rows the head office paired with
//                                     another till's (same code)
//   sync_guard  (applying)            a row only inside the transaction that
//                                     writes downloaded rows: the triggers stay
//                                     quiet then, so nothing received goes up again
//
// None of this exists in a shop that never sends to a head office; installing
// it notes every row already there as not yet sent.
#include <cstdint>
#include <optional>
#include <string>

#include "db/database.h"

namespace tradevane::sync::till {

bool installed(db::Database& db);
// Idempotent; one transaction of the caller's connection.
void install(db::Database& db);

std::optional<std::string> state(db::Database& db, const std::string& key);
std::int64_t stateInt(db::Database& db, const std::string& key, std::int64_t fallback = 0);
void setState(db::Database& db, const std::string& key, const std::string& value);

// What goes between the branch code and the row id of a new invoice number:
// nothing on till 1 (and on a till that never connected), "-T<n>-" on till n.
std::string invoiceInfix(db::Database& db);

}  // namespace tradevane::sync::till
