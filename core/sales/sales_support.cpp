#include "core/sales/sales_support.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "common/text.h"
#include "ipc/router.h"

namespace tradevane::sales::support {

void refuse(const std::string& message) { throw ipc::CommandError(400, message); }

std::int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The UTC calendar date and clock time of now: "YYYY-MM-DD" and "HH:MM:SS.mmm".
std::pair<std::string, std::string> utcNow() {
  const std::int64_t ms = nowMillis();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char date[16], clock[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return {date, clock};
}

std::string utcStamp() {
  const auto [date, clock] = utcNow();
  return date + "T" + clock + "Z";
}

std::string localNowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string newUuid() {
  if (sodium_init() < 0) throw std::runtime_error("the random number source could not start");
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  const std::string hex = text::toHex(b, sizeof b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

bool isIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A date the calendar really has (no 2026-02-30).
void requireDate(db::Database& db, const std::string& text, const char* what) {
  if (!isIsoDate(text) || db.queryInt("SELECT date(?1, '+0 days') = ?1", {text}).value_or(0) != 1) {
    refuse(std::string(what) + " must be a date (YYYY-MM-DD).");
  }
}

void requirePage(int page, int pageSize) {
  if (page < 0) refuse("page must be 0 or more.");
  if (pageSize < 1 || pageSize > 100) refuse("pageSize must be between 1 and 100.");
}

}  // namespace tradevane::sales::support
