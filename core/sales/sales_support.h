#pragma once
// Small helpers the sales services share: refusals, pages, dates, patterns,
// clock and UUIDs.
#include <cstdint>
#include <string>
#include <utility>

#include "common/text.h"
#include "db/database.h"

namespace tradevane::sales::support {

[[noreturn]] void refuse(const std::string& message);  // 400

std::int64_t nowMillis();
// The UTC calendar date and clock time of now: "YYYY-MM-DD" and "HH:MM:SS.mmm".
std::pair<std::string, std::string> utcNow();
// Now as stored in invoice dates: "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string utcStamp();
std::string localNowText();
// A random version-4 UUID in its 36-character text form.
std::string newUuid();

bool isIsoDate(const std::string& text);
// A date the calendar really has (no 2026-02-30); 400 "<what> must be a date (YYYY-MM-DD)." otherwise.
void requireDate(db::Database& db, const std::string& text, const char* what);

// Part of a text in a LIKE pattern, its wildcards taken literally (ESCAPE '\').
using text::containsPattern;

// page >= 0, pageSize 1..100.
void requirePage(int page, int pageSize);

}  // namespace tradevane::sales::support
