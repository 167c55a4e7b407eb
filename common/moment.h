#pragma once
// Moments in time as the program stores and reads them: stored moments are
// UTC, people type and read local dates and clock times. "Local" is this
// computer's time zone, the one the window and its pages show.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tradevane::moment {

// Seconds since 1970-01-01 00:00 UTC.
using Moment = std::int64_t;

Moment now();

// A local calendar date "YYYY-MM-DD" and clock time "HH:MM" (or "HH:MM:SS")
// as a moment; nullopt when the text is not such a date and time, or names a
// day or time the calendar or the clock does not have (2026-02-30, 24:00, or
// the hour skipped when summer time starts).
std::optional<Moment> fromLocal(std::string_view date, std::string_view clock);
// The first moment of a local calendar day ("YYYY-MM-DD").
std::optional<Moment> localDayStart(std::string_view date);
// The first moment of the local day after the given one.
std::optional<Moment> localDayEnd(std::string_view date);

// "YYYY-MM-DDTHH:MM:SS.000Z", the form of the stored moments.
std::string utcStamp(Moment at);
// A stored UTC moment: "YYYY-MM-DDTHH:MM:SS[.fff]Z" or "YYYY-MM-DD HH:MM:SS".
std::optional<Moment> parseUtc(std::string_view stamp);
// The UTC date "YYYY-MM-DD" and clock time "HH:MM" of a moment.
std::pair<std::string, std::string> utcDateAndClock(Moment at);

// A moment on the local calendar and clock.
struct Civil {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  auto operator<=>(const Civil&) const = default;
};
Civil localCivil(Moment at);

// Days in a month of the Gregorian calendar (month 1..12).
int daysInMonth(int year, int month);

}  // namespace tradevane::moment
