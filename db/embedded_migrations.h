#pragma once
// The migration scripts compiled into the program byte for byte; the table is
// generated at build time from db/migrations/*.sql.
#include <cstddef>

namespace tradevane::db::embedded {

struct Script {
  const char* fileName;  // e.g. "001_202602140820_001_accounting.sql"
  const char* data;
  std::size_t size;
};

extern const Script kScripts[];
extern const std::size_t kScriptCount;

}  // namespace tradevane::db::embedded
