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

 private:
  db::Database& db_;
};

}  // namespace tradevane::org
