#pragma once
// The company (row 1 of `companies`) and its branches: loading them, writing
// the in-memory records back, deleting a branch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "ipc/record.h"

namespace tradevane::org {

// Where the active branch is remembered: settings.json in the per-user data
// folder, under this key (its id as text, as older files have it).
inline constexpr const char* kSettingsStore = "settings.json";
inline constexpr const char* kActiveBranchKey = "active_branch_id";

using Text = std::optional<std::string>;  // a TEXT column that may be NULL

struct Company {
  std::int64_t id = 1;
  Text name, legal_name, company_code, industry, ownership, founded_year, ntn, strn;
  bool is_active = true;
  Text filer_status, currency;
  std::optional<double> default_tax;
  Text fiscal_year, email, phone, support_phone, website, address;
  ipc::LongText logo;  // may be an image as a data URL
};

struct Branch {
  std::int64_t id = 0;  // required on the wire
  std::int64_t company_id = 1;
  Text name, code, type, address, city, state, country, postal_code, manager, phone, email, currency;
  std::optional<double> default_tax;
  bool is_active = true;
  Text notes;
};

struct Organisation {
  std::optional<Company> company;  // none when row 1 does not exist yet
  std::vector<Branch> branches;    // in the order the database returns them
};

// Refused delete of a branch that records still name.
class BranchInUse : public ipc::CommandError {
 public:
  BranchInUse()
      : ipc::CommandError(400,
                          "This branch still has stock movements, invoices or parties and cannot be deleted. "
                          "Set it to Locked / Offline instead.") {}
};

class CompanyService {
 public:
  explicit CompanyService(db::Database& db) : db_(db) {}

  Organisation load();
  // Company row 1 inserted or updated in place, then each listed branch
  // inserted or updated by id; rows not listed are left alone. One
  // transaction: a failure leaves the database as it was.
  void save(const Company& company, const std::vector<Branch>& branches);
  // Number of rows removed (0 when no branch has that id). Throws
  // BranchInUse when stock rows, invoices or parties still name it.
  std::int64_t deleteBranch(std::int64_t id);
  // A new shop's first records, inside the caller's transaction: company row 1
  // named `shopName` (inserted, or renamed when it exists) and one active
  // branch. Returns the branch id. Refuses a branch code already in use.
  std::int64_t setUpShop(const std::string& shopName, const std::string& branchName, const std::string& branchCode);

 private:
  db::Database& db_;
};

}  // namespace tradevane::org
