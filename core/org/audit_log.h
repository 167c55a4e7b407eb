#pragma once
// The access log: one `audit_logs` row per sign-in, sign-out and business
// write. Writers call record() inside their own transaction, so the row
// stands or falls with the change it describes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "ipc/router.h"

namespace tradevane::audit {

// Actions as the viewer shows them.
inline constexpr const char* kSignedIn = "Signed in";
inline constexpr const char* kSignedOut = "Signed out";
inline constexpr const char* kInvoiceSaved = "Invoice saved";
inline constexpr const char* kStockMoved = "Stock moved";
inline constexpr const char* kPartyCreated = "Party created";
inline constexpr const char* kPartyUpdated = "Party updated";
inline constexpr const char* kPartyDeleted = "Party deleted";
inline constexpr const char* kGroupSaved = "Group saved";
inline constexpr const char* kGroupDeleted = "Group deleted";
inline constexpr const char* kAccountCreated = "Account created";
inline constexpr const char* kVoucherPosted = "Voucher posted";

// Writes one row; `payload` is a small JSON object (the user's name and role
// for the viewer, and whatever identifies the change). Returns the row id.
std::int64_t record(db::Database& db, const std::string& action, const std::string& table, std::int64_t recordId,
                    std::optional<std::int64_t> userId, const ipc::Json& payload = ipc::Json::object());

// One line of the viewer: id, user (name), role, action, ip, time
// ("YYYY-MM-DD HH:MM:SS"), plus the table and record the action touched.
struct Entry {
  std::int64_t id = 0;
  std::string user;
  std::string role;
  std::string action;
  std::string ip;
  std::string time;
  std::string table_name;
  std::int64_t record_id = 0;
};

struct Page {
  std::vector<Entry> rows;  // newest first
  std::int64_t total = 0;   // entries matching the search
};

inline constexpr int kMaxPageSize = 100;

// An entry matches when its user or action contains `search` ignoring case,
// or its address contains it as typed. Blank search matches every entry.
Page list(db::Database& db, const std::string& search, int limit, std::int64_t offset);

}  // namespace tradevane::audit
