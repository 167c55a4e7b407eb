#pragma once
// The head office's schema (tradevane) and what a till asks of it before a
// pass: the schema's version, the shop's identity, and the till's number.
//
// The schema is created and migrated only by `tradevane head-office init`
// (initHeadOffice); a till refuses a head office whose schema is missing,
// older or newer than the version this program knows.
#include <cstdint>
#include <string>
#include <vector>

#include "core/sync/pg.h"

namespace tradevane::sync {

inline constexpr int kHeadOfficeSchemaVersion = 1;

struct HeadOfficeMigration {
  int version;
  const char* description;
  const char* script;
};

// Every version, in order.
const std::vector<HeadOfficeMigration>& headOfficeMigrations();

struct InitResult {
  int from = 0;  // 0: the schema was created
  int to = 0;
  std::string shopId;
};

// Creates the schema or brings it to kHeadOfficeSchemaVersion, one
// transaction per version; refuses a newer one (PgError Schema).
InitResult initHeadOffice(pg::Connection& conn);

struct HeadOfficeInfo {
  int version = 0;
  std::string shopId;
};

// The schema a till can work with, or PgError(Schema) saying what to do.
HeadOfficeInfo checkHeadOffice(pg::Connection& conn);

struct TillRegistration {
  std::int64_t tillNo = 0;
  std::int64_t tills = 0;  // how many tills the head office knows
};

// The till's number, given the first time it connects; its name follows the latest.
TillRegistration registerTill(pg::Connection& conn, const std::string& tillId, const std::string& name);

}  // namespace tradevane::sync
