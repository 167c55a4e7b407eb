#pragma once
// The party directory: parties (rows of `users`) typed by `user_companies`
// rows, their groups (`user_roles`), and the point of sale's quick customer.
// Every save and delete is one transaction with its access-log row, so a
// failure part-way leaves the party as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "ipc/router.h"

namespace tradevane::org {

using OptText = std::optional<std::string>;

// The party types in the order the screens show them.
inline const std::vector<std::string>& partyTypes() {
  static const std::vector<std::string> types{"employee", "customer", "supplier", "partner", "investor"};
  return types;
}

// A row of the directory.
struct PartyRow {
  std::int64_t id = 0;
  std::string name;
  OptText job_title, email, phone, mobile, cnic, address_line1, address_line2, city, state;
  std::optional<std::int64_t> team_id;
  bool is_active = true;
  std::optional<std::int64_t> branch_id;
  OptText group_name;    // the primary group's name; null shows as "General"
  std::string all_roles;  // the party types, comma-joined
};

// What the party dialog sends. id 0 (or absent) creates a party.
struct PartyInput {
  std::int64_t id = 0;
  std::vector<std::string> types;  // in the order ticked
  std::optional<std::int64_t> team_id;
  bool is_active = true;
  std::string name;
  OptText job_title, email, phone, mobile, cnic, address_line1, address_line2, city, state;
};

struct Group {
  std::int64_t id = 0;
  std::string name;
  std::string company_id = "employee";  // the group's party type, as stored
};

struct QuickCustomer {
  std::string name;
  OptText email, phone, city, address;
};

// The record the quick customer form hands back.
struct NewCustomer {
  std::int64_t id = 0;
  std::string name;
  OptText email, phone, city, address_line1;
  std::string role_type = "customer";
  std::int64_t branch_id = 1;
};

// A customer already on file, as the point of sale shows one.
struct KnownCustomer {
  std::int64_t id = 0;
  std::string name;
  std::string phone;
  std::string address;  // address_line1
};

// What the quick customer form gets back: the stored customer, or (nothing
// stored) the customer who already has that phone, for the form to offer.
struct QuickCustomerResult {
  bool added = false;
  std::optional<NewCustomer> customer;
  std::optional<KnownCustomer> existing;
};

// The duplicate-phone rule of the point of sale's customers, one for both of
// its forms: a customer whose phone is this text (trimmed; blank matches none).
std::optional<KnownCustomer> customerWithPhone(db::Database& db, const std::string& phone);

template <class Row>
struct ListPage {
  std::vector<Row> rows;
  std::int64_t total = 0;
};

inline constexpr int kMaxListSize = 100;

// Who makes the change, for the access log.
struct Actor {
  std::optional<std::int64_t> userId;
  std::string name;
};

class PartyService {
 public:
  explicit PartyService(db::Database& db, Actor actor = {}) : db_(db), actor_(std::move(actor)) {}

  // Parties of `branchId`, newest first; `search` keeps the rows whose
  // fields, group name or types contain it, ignoring case.
  ListPage<PartyRow> list(std::int64_t branchId, const std::string& search, int limit, std::int64_t offset);
  ListPage<Group> groups(int limit, std::int64_t offset);

  // Creates or updates the party (filed under `branchId`) with exactly the
  // given types; returns the party's id. Refusals carry the dialog's texts.
  std::int64_t save(const PartyInput& input, std::int64_t branchId);
  // Refused (PartyInUse) while records still name the party.
  std::int64_t remove(std::int64_t id);

  std::int64_t saveGroup(const Group& group);
  // Members keep the number, which then shows as "General".
  std::int64_t removeGroup(std::int64_t id);

  // Nothing is stored when another customer has the phone (see customerWithPhone).
  QuickCustomerResult addCustomer(const QuickCustomer& customer, std::int64_t branchId);

 private:
  db::Database& db_;
  Actor actor_;
};

class PartyInUse : public ipc::CommandError {
 public:
  PartyInUse()
      : ipc::CommandError(400,
                          "This party is still named by invoices, vouchers, rentals or accounts "
                          "and cannot be deleted. Set it to Inactive instead.") {}
};

}  // namespace tradevane::org
