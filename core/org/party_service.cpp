/*
 * Keeps the party directory in the database: a party is a row in users, its types are rows in
 * user_companies and its optional group is a row in user_roles. Reads run a count and a page query
 * with shared conditions, so the total and the rows agree. Writes tidy and check their input, then
 * change the tables and add an audit row inside one transaction, committing last, so a refusal or
 * failure on the way never reaches the commit. The quick customer path first looks for a customer
 * with the same phone and hands that one back instead of storing a second.
 */
#include "core/org/party_service.h"

#include <algorithm>

#include "common/text.h"
#include "core/org/audit_log.h"

namespace tradevane::org {
namespace {

using ipc::CommandError;

constexpr const char* kNoType = "Please select at least one Type.";
// Given when the look-up in save() finds the address on another party; kDuplicateUnique is for a
// constraint that fails during the write itself.
constexpr const char* kDuplicateEmail = "Duplicate Email: This email is already registered to another user.";
constexpr const char* kDuplicateUnique = "Duplicate Error: This email or phone is already in use.";
constexpr const char* kCustomerEmailTaken =
    "This email is already taken. Please leave it blank or use a different one.";
constexpr const char* kCustomerFailed = "Failed to save customer record.";

// Tells a uniqueness failure by SQLite's message text, so it depends on that wording reaching
// what() unchanged.
bool isUniqueFailure(const std::exception& e) {
  return std::string(e.what()).find("UNIQUE constraint failed") != std::string::npos;
}

// Blank optional texts are stored as NULL: the e-mail is UNIQUE, and two
// parties without one must both fit.
OptText cleaned(const OptText& value) {
  if (!value) return std::nullopt;
  std::string trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The comparison is exact, case and blanks included, so a type must arrive just as partyTypes()
// spells it.
bool isPartyType(const std::string& type) {
  const auto& types = partyTypes();
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Makes typed text literal inside a LIKE pattern: "5%_a" becomes "5\%\_a". The backslash is
// escaped too, because the queries name it as their ESCAPE character and a lone one would swallow
// the character after it.
std::string escapeLike(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

// Both paged lists call this before touching the database. The text spells out the upper bound, so
// it must change together with kMaxListSize.
void checkPage(int limit, std::int64_t offset) {
  if (limit < 1 || limit > kMaxListSize) throw CommandError(400, "limit must be between 1 and 100");
  if (offset < 0) throw CommandError(400, "offset must not be negative");
}

// Starts the audit payload that the callers extend with "party" or "group". An actor without a
// name leaves the "user" key out rather than storing an empty one.
ipc::Json actorPayload(const Actor& actor) {
  ipc::Json payload = ipc::Json::object();
  if (!actor.name.empty()) payload["user"] = actor.name;
  return payload;
}

// The LEFT JOIN keeps parties that have no group; an inner join would drop them from both the page
// and the total.
constexpr const char* kPartyFrom =
    " FROM users u LEFT JOIN user_roles g ON g.id = u.team_id WHERE u.branch_id = ?1";

// Any of the shown values contains the text; ?2 is the escaped text, ''
// keeps every row.
constexpr const char* kPartySearch =
    " AND (?2 = '' OR u.name LIKE ?3 ESCAPE '\\' OR u.job_title LIKE ?3 ESCAPE '\\' "
    "OR u.email LIKE ?3 ESCAPE '\\' OR u.phone LIKE ?3 ESCAPE '\\' OR u.mobile LIKE ?3 ESCAPE '\\' "
    "OR u.cnic LIKE ?3 ESCAPE '\\' OR u.address_line1 LIKE ?3 ESCAPE '\\' "
    "OR u.address_line2 LIKE ?3 ESCAPE '\\' OR u.city LIKE ?3 ESCAPE '\\' OR u.state LIKE ?3 ESCAPE '\\' "
    "OR g.name LIKE ?3 ESCAPE '\\' "
    "OR EXISTS (SELECT 1 FROM user_companies t WHERE t.user_id = u.id AND t.role_type LIKE ?3 ESCAPE '\\'))";

}  // namespace

// Counts all matches first, then reads one page of them, highest id first. With limit 50 and
// offset 50 the page holds matches 51 to 100, while total still tells the full number.
ListPage<PartyRow> PartyService::list(std::int64_t branchId, const std::string& rawSearch, int limit,
                                      std::int64_t offset) {
  checkPage(limit, offset);
  const std::string search = escapeLike(text::trim(rawSearch));
  const std::string pattern = "%" + search + "%";
  // Taken before the count and kept until the method returns, so it spans both queries.
  auto hold = db_.hold();
  ListPage<PartyRow> page;
  {
    // The first three parameters are numbered alike in both queries. A condition added to the
    // shared text must be bound in both places, or the total and the rows drift apart. The block
    // ends this statement before the page query is prepared.
    auto count = db_.prepare(std::string("SELECT COUNT(*)") + kPartyFrom + kPartySearch);
    count.bindValues(branchId, search, pattern);
    if (count.step()) page.total = count.getInt(0);
  }
  // The types are gathered per row of the page only.
  auto rows = db_.prepare(
      std::string("SELECT u.id, u.name, u.job_title, u.email, u.phone, u.mobile, u.cnic, u.address_line1, "
                  "u.address_line2, u.city, u.state, u.team_id, u.is_active, u.branch_id, g.name, "
                  "(SELECT COALESCE(group_concat(t.role_type), '') FROM user_companies t WHERE t.user_id = u.id)") +
      kPartyFrom + kPartySearch + " ORDER BY u.id DESC LIMIT ?4 OFFSET ?5");
  rows.bindValues(branchId, search, pattern, static_cast<std::int64_t>(limit), offset);
  while (rows.step()) {
    PartyRow r;
    r.id = rows.getInt(0);
    r.name = rows.getOptText(1).value_or("");
    r.job_title = rows.getOptText(2);
    r.email = rows.getOptText(3);
    r.phone = rows.getOptText(4);
    r.mobile = rows.getOptText(5);
    r.cnic = rows.getOptText(6);
    r.address_line1 = rows.getOptText(7);
    r.address_line2 = rows.getOptText(8);
    r.city = rows.getOptText(9);
    r.state = rows.getOptText(10);
    r.team_id = rows.getOptInt(11);
    // A NULL flag reads as active, so only a stored 0 makes a party inactive.
    r.is_active = rows.isNull(12) || rows.getInt(12) != 0;
    r.branch_id = rows.getOptInt(13);
    r.group_name = rows.getOptText(14);
    // The types come joined by commas in one text, in no promised order; a party without types
    // gives an empty text, never NULL.
    r.all_roles = rows.getText(15);
    page.rows.push_back(std::move(r));
  }
  return page;
}

ListPage<Group> PartyService::groups(int limit, std::int64_t offset) {
  checkPage(limit, offset);
  auto hold = db_.hold();
  ListPage<Group> page;
  page.total = db_.queryInt("SELECT COUNT(*) FROM user_roles").value_or(0);
  auto rows = db_.prepare("SELECT id, name, COALESCE(company_id, '') FROM user_roles ORDER BY id DESC LIMIT ?1 OFFSET ?2");
  rows.bindValues(static_cast<std::int64_t>(limit), offset);
  while (rows.step()) page.rows.push_back(Group{rows.getInt(0), rows.getText(1), rows.getText(2)});
  return page;
}

// An id of 0 inserts a party and a positive one updates it; both paths then write the type rows
// and the audit row. The returned id is the given one or the newly inserted one.
std::int64_t PartyService::save(const PartyInput& in, std::int64_t branchId) {
  // Every refusal comes before the first write.
  std::vector<std::string> types;
  // Repeats are dropped and the first-seen order is kept: A, B, A is stored as A, B. One unknown
  // type refuses the whole save.
  for (const std::string& type : in.types) {
    if (!isPartyType(type)) throw CommandError(400, "Unknown party type: " + type);
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  }
  if (types.empty()) throw CommandError(400, kNoType);
  const std::string name = text::trim(in.name);
  if (name.empty()) throw CommandError(400, "Name is required.");
  const OptText email = cleaned(in.email);
  if (!email) throw CommandError(400, "Email is required.");
  if (in.id < 0) throw CommandError(400, "id must be a whole positive number");

  try {
    db::Transaction tx(db_);
    // Without this check an UPDATE on a missing id would change no row and raise no error, and the
    // code would go on to add types for a party that isn't there.
    if (in.id > 0 && db_.queryInt("SELECT COUNT(*) FROM users WHERE id = ?1", {in.id}).value_or(0) == 0) {
      throw CommandError(400, "Party #" + std::to_string(in.id) + " does not exist.");
    }
    if (in.team_id && db_.queryInt("SELECT COUNT(*) FROM user_roles WHERE id = ?1", {*in.team_id}).value_or(0) == 0) {
      throw CommandError(400, "Group #" + std::to_string(*in.team_id) + " does not exist.");
    }
    // The party's own row is left out, so an update may keep its e-mail. A new party passes id 0
    // and is compared with every stored positive id, whatever the branch.
    if (db_.queryInt("SELECT COUNT(*) FROM users WHERE email = ?1 AND id <> ?2", {*email, in.id}).value_or(0) > 0) {
      throw CommandError(400, kDuplicateEmail);
    }
    const std::int64_t active = in.is_active ? 1 : 0;
    std::int64_t id = in.id;
    if (id > 0) {
      db_.prepare(
             "UPDATE users SET name = ?1, email = ?2, phone = ?3, mobile = ?4, job_title = ?5, address_line1 = ?6, "
             "address_line2 = ?7, city = ?8, state = ?9, team_id = ?10, is_active = ?11, cnic = ?12, "
             "branch_id = ?13 WHERE id = ?14")
          .bindValues(name, email, cleaned(in.phone), cleaned(in.mobile), cleaned(in.job_title),
                      cleaned(in.address_line1), cleaned(in.address_line2), cleaned(in.city), cleaned(in.state),
                      in.team_id, active, cleaned(in.cnic), branchId, id)
          .run();
      // The type list is replaced as a whole: the old rows go here and the loop below inserts the
      // given ones, so a type left out of the input is taken away.
      db_.execute("DELETE FROM user_companies WHERE user_id = ?1", {id});
    } else {
      db_.prepare(
             "INSERT INTO users (name, email, phone, mobile, job_title, address_line1, address_line2, city, "
             "state, team_id, is_active, cnic, branch_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
             "?11, ?12, ?13)")
          .bindValues(name, email, cleaned(in.phone), cleaned(in.mobile), cleaned(in.job_title),
                      cleaned(in.address_line1), cleaned(in.address_line2), cleaned(in.city), cleaned(in.state),
                      in.team_id, active, cleaned(in.cnic), branchId)
          .run();
      // Must be read before the type rows are inserted, since each of those inserts may move the
      // connection's last id on.
      id = db_.lastInsertId();
    }
    auto insertType = db_.prepare("INSERT INTO user_companies (user_id, role_type) VALUES (?1, ?2)");
    for (const std::string& type : types) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // second type would fail without this.
      insertType.reset();
      insertType.bindValues(id, type).run();
    }
    ipc::Json payload = actorPayload(actor_);
    payload["party"] = name;
    // Tests in.id, not id: by now id is positive for a new party as well.
    audit::record(db_, in.id > 0 ? audit::kPartyUpdated : audit::kPartyCreated, "users", id, actor_.userId, payload);
    tx.commit();
    return id;
  } catch (const CommandError& e) {
    // The order matters: a uniqueness failure gets its own text before the general database case
    // can claim it, and the refusals thrown above fall through to the plain rethrow with their
    // text unchanged.
    if (isUniqueFailure(e)) throw CommandError(400, kDuplicateUnique);
    if (dynamic_cast<const db::DbError*>(&e)) throw CommandError(400, std::string("Database Error: ") + e.what());
    throw;
  }
}

// Refuses a missing party, then one that other records still name, and only then deletes; the
// audit row goes in before the commit.
std::int64_t PartyService::remove(std::int64_t id) {
  db::Transaction tx(db_);
  // Read before the delete because the audit row needs the name afterwards. The same query serves
  // as the existence check, and its statement ends with the lambda.
  const std::string partyName =
      [&] {
        auto row = db_.prepare("SELECT name FROM users WHERE id = ?1");
        row.bindValues(id);
        if (!row.step()) throw CommandError(400, "Party #" + std::to_string(id) + " does not exist.");
        return row.getOptText(0).value_or("");
      }();
  // These keep the party's id without a foreign key the database enforces:
  // deleting the row would leave them pointing at nobody. Purchase orders
  // name the supplier's row of `suppliers` (same id, with the name kept), so
  // they do not count here.
  const bool named = db_.queryInt(
                            "SELECT EXISTS (SELECT 1 FROM invoices WHERE customer_id = ?1) "
                            "OR EXISTS (SELECT 1 FROM voucher_lines WHERE party_id = ?1) "
                            "OR EXISTS (SELECT 1 FROM journal_entries WHERE party_id = ?1) "
                            "OR EXISTS (SELECT 1 FROM rental_deals WHERE ?1 IN (client_id, guarantor_id, witness_id)) "
                            "OR EXISTS (SELECT 1 FROM accounts WHERE user_id = ?1)",
                            {id})
                         .value_or(0) != 0;
  if (named) throw PartyInUse();
  // The type rows go before the party they belong to, so none is left naming a deleted id.
  db_.execute("DELETE FROM user_companies WHERE user_id = ?1", {id});
  const std::int64_t removed = db_.execute("DELETE FROM users WHERE id = ?1", {id}).rowsAffected;
  ipc::Json payload = actorPayload(actor_);
  payload["party"] = partyName;
  audit::record(db_, audit::kPartyDeleted, "users", id, actor_.userId, payload);
  tx.commit();
  return removed;
}

// A group carries exactly one party type, in company_id. An id of 0 adds a group, a positive one
// changes it.
std::int64_t PartyService::saveGroup(const Group& group) {
  const std::string name = text::trim(group.name);
  if (name.empty()) throw CommandError(400, "Group Name is required.");
  if (!isPartyType(group.company_id)) throw CommandError(400, "Unknown party type: " + group.company_id);
  if (group.id < 0) throw CommandError(400, "id must be a whole positive number");
  db::Transaction tx(db_);
  std::int64_t id = group.id;
  if (id > 0) {
    // SQLite counts the rows an UPDATE matches, even when the values stay the same, so 0 means the
    // group is missing and saving an unchanged group still succeeds.
    if (db_.execute("UPDATE user_roles SET name = ?1, company_id = ?2 WHERE id = ?3", {name, group.company_id, id})
            .rowsAffected == 0) {
      throw CommandError(400, "Group #" + std::to_string(id) + " does not exist.");
    }
  } else {
    id = db_.execute("INSERT INTO user_roles (name, company_id, is_synced) VALUES (?1, ?2, 0)", {name, group.company_id})
             .lastInsertId;
  }
  ipc::Json payload = actorPayload(actor_);
  payload["group"] = name;
  audit::record(db_, audit::kGroupSaved, "user_roles", id, actor_.userId, payload);
  tx.commit();
  return id;
}

std::int64_t PartyService::removeGroup(std::int64_t id) {
  db::Transaction tx(db_);
  // The delete doubles as the existence check: no row removed means a refusal, thrown before the
  // audit row and the commit.
  const std::int64_t removed = db_.execute("DELETE FROM user_roles WHERE id = ?1", {id}).rowsAffected;
  if (removed == 0) throw CommandError(400, "Group #" + std::to_string(id) + " does not exist.");
  audit::record(db_, audit::kGroupDeleted, "user_roles", id, actor_.userId, actorPayload(actor_));
  tx.commit();
  return removed;
}

// Compares the trimmed phone as exact text, so "0300 123" and "0300123" are different numbers.
// Parties without the customer type are passed over, the branch plays no part, and the lowest id
// wins when several match. A blank phone returns before the query, which lets addCustomer() pass
// "" for a customer without one.
std::optional<KnownCustomer> customerWithPhone(db::Database& db, const std::string& rawPhone) {
  const std::string phone = text::trim(rawPhone);
  if (phone.empty()) return std::nullopt;
  auto st = db.prepare(
      "SELECT u.id, COALESCE(u.name, ''), COALESCE(u.phone, ''), COALESCE(u.address_line1, '') FROM users u"
      " WHERE u.phone = ?1 AND EXISTS (SELECT 1 FROM user_companies uc WHERE uc.user_id = u.id"
      " AND uc.role_type = 'customer') ORDER BY u.id LIMIT 1");
  st.bindValues(phone);
  if (!st.step()) return std::nullopt;
  return KnownCustomer{st.getInt(0), st.getText(1), st.getText(2), st.getText(3)};
}

// Unlike save(), this needs only a name and gives the party the single type 'customer'. Exactly
// one of customer and existing is set in the result, and added tells which.
QuickCustomerResult PartyService::addCustomer(const QuickCustomer& in, std::int64_t branchId) {
  NewCustomer out;
  out.name = text::trim(in.name);
  if (out.name.empty()) throw CommandError(400, "Name is required.");
  out.email = cleaned(in.email);
  out.phone = cleaned(in.phone);
  out.city = cleaned(in.city);
  out.address_line1 = cleaned(in.address);
  out.branch_id = branchId;
  try {
    db::Transaction tx(db_);
    // A second customer with the same phone would split one customer's
    // invoices over two records: the form offers the one on file instead.
    if (auto existing = customerWithPhone(db_, out.phone.value_or(""))) {
      // Nothing has been written yet, so leaving without a commit loses nothing.
      return {false, std::nullopt, std::move(existing)};
    }
    db_.prepare(
           "INSERT INTO users (name, email, phone, address_line1, city, country, is_active, is_synced, "
           "branch_id) VALUES (?1, ?2, ?3, ?4, ?5, 'Pakistan', 1, 0, ?6)")
        .bindValues(out.name, out.email, out.phone, out.address_line1, out.city, branchId)
        .run();
    // Copied before the type insert below, which needs it and may replace the connection's last
    // id.
    out.id = db_.lastInsertId();
    db_.execute("INSERT INTO user_companies (user_id, role_type, is_synced) VALUES (?1, 'customer', 0)", {out.id});
    ipc::Json payload = actorPayload(actor_);
    payload["party"] = out.name;
    audit::record(db_, audit::kPartyCreated, "users", out.id, actor_.userId, payload);
    tx.commit();
  } catch (const db::DbError& e) {
    // Only database errors are reworded here; the missing-name refusal is thrown before the try
    // block. Any failure other than uniqueness gets the general text, without the database's own
    // message.
    throw CommandError(400, isUniqueFailure(e) ? kCustomerEmailTaken : kCustomerFailed);
  }
  return {true, std::move(out), std::nullopt};
}

}  // namespace tradevane::org
