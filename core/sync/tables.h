#pragma once
// What a pass carries, table by table: the columns of each table as the till
// stores them and how each one crosses (a number, a decimal, a text, or a
// reference to another row that travels as that row's global id).
//
// The same names are the head office's tables and columns (schema tradevane),
// where each row also has gid (its global id), till_no (the till that made
// it), deleted, change_seq (the head office's change number, in commit order)
// and changed_by (the till whose change it holds; 0 for the head office).
#include <cstdint>
#include <string>
#include <vector>

namespace tradevane::sync {

// gid = till number × 2^40 + the id the row has on that till.
inline constexpr int kGidShift = 40;
inline constexpr std::int64_t kLocalMask = (std::int64_t{1} << kGidShift) - 1;
inline std::int64_t gidOf(std::int64_t tillNo, std::int64_t localId) { return (tillNo << kGidShift) | localId; }
inline std::int64_t tillOf(std::int64_t gid) { return gid >> kGidShift; }
inline std::int64_t localOf(std::int64_t gid) { return gid & kLocalMask; }

enum class Kind {
  Int,        // a whole number (flags, company ids, user ids)
  Real,       // an amount or quantity: numeric at the head office, from the shortest exact decimal
  Text,
  Ref,        // the id of a row of `ref`; a global id on the wire
  RefOrText,  // a Ref when it holds a number, else a text kept in <name>_text ("CUSTOM-...")
  OwnId,      // an id in the till's own numbering of something that does not travel (a stock row's source)
};

struct Column {
  const char* name;
  Kind kind;
  const char* ref = nullptr;
};

// Rows that belong to one parent row and travel with it: the whole set is
// replaced whenever the parent goes.
struct ChildSet {
  const char* local;         // the till's table
  const char* parentColumn;  // its column naming the parent
  const char* remote;        // the head office's table (parent column: parent_gid)
  bool keyed;                // rows have ids of their own (a gid at the head office)
  std::vector<Column> columns;
};

struct Entity {
  const char* table;
  const char* label;  // for the tile's log lines ("Users", "Categories")
  std::vector<Column> columns;
  // A new row whose value in any of these is already held by another till's
  // live row becomes that row (see the model in the README).
  std::vector<const char*> naturalKeys = {};
  bool lowerKeys = false;  // compared ignoring case
  bool comesDown = true;
  std::vector<ChildSet> children = {};
};

// The tables whose rows change: noted in sync_outbox by triggers, sent as
// they are now, in this order (a row's references are sent before it).
const std::vector<Entity>& entities();
const Entity* findEntity(const std::string& table);

// Append-only tables, sent by id: stock rows (which also come down from the
// other tills) and access-log rows (which only go up).
struct Ledger {
  const char* table;
  const char* label;
  std::vector<Column> columns;
  bool comesDown;
  bool hasSyncedFlag;  // is_synced: 0 until sent; rows that came down are written with 1
};
const std::vector<Ledger>& ledgers();

}  // namespace tradevane::sync
