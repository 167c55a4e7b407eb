/*
 * Turns typed local dates and stored UTC stamps into whole seconds since the epoch, and back. Text
 * first passes readDate and readClock, which check form and range, so the C library receives only
 * fields that exist on a calendar and clock. Local values then go through mktime by way of
 * localMoment, while UTC ones go through timegm. Nothing is kept between calls, but local results
 * depend on the time zone of the process. Bad text gives nullopt rather than an exception.
 */
#include "common/moment.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tradevane::moment {
namespace {

// Takes plain digits only, so a sign or blank fails. On failure `out` keeps its old value.
bool digitsAt(std::string_view text, std::size_t from, std::size_t count, int& out) {
  if (from + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

bool readDate(std::string_view text, int& year, int& month, int& day) {
  // The order of tests matters: the length comes before the indexing, and the month range before
  // daysInMonth, which uses the month as a table index.
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && digitsAt(text, 0, 4, year) &&
         digitsAt(text, 5, 2, month) && digitsAt(text, 8, 2, day) && year >= 1900 && month >= 1 && month <= 12 &&
         day >= 1 && day <= daysInMonth(year, month);
}

bool readClock(std::string_view text, int& hour, int& minute, int& second) {
  second = 0;
  if (!(text.size() == 5 || (text.size() == 8 && text[5] == ':')) || text[2] != ':') return false;
  if (!digitsAt(text, 0, 2, hour) || !digitsAt(text, 3, 2, minute)) return false;
  if (text.size() == 8 && !digitsAt(text, 6, 2, second)) return false;
  // Second 60 is refused, so a leap second cannot be entered.
  return hour < 24 && minute < 60 && second < 60;
}

std::optional<Moment> localMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // the zone's rules decide
  // Rewrites tm in place. If the clock jumps from 02:00 to 03:00, a typed 02:30 comes back with
  // another hour, which the comparison below catches.
  const std::time_t at = std::mktime(&tm);
  // mktime moves a clock time the zone skips; such a time was never on a clock.
  if (tm.tm_year != year - 1900 || tm.tm_mon != month - 1 || tm.tm_mday != day || tm.tm_hour != hour ||
      tm.tm_min != minute) {
    return std::nullopt;
  }
  return static_cast<Moment>(at);
}

}  // namespace

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

Moment now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<Moment> fromLocal(std::string_view date, std::string_view clock) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDate(date, year, month, day) || !readClock(clock, hour, minute, second)) return std::nullopt;
  return localMoment(year, month, day, hour, minute, second);
}

std::optional<Moment> localDayStart(std::string_view date) {
  int year = 0, month = 0, day = 0;
  if (!readDate(date, year, month, day)) return std::nullopt;
  // A zone may start its summer time at midnight: the day then starts at 01:00.
  for (int hour = 0; hour < 3; ++hour) {
    if (auto at = localMoment(year, month, day, hour, 0, 0)) return at;
  }
  return std::nullopt;
}

std::optional<Moment> localDayEnd(std::string_view date) {
  int year = 0, month = 0, day = 0;
  if (!readDate(date, year, month, day)) return std::nullopt;
  // 2024-12-31 becomes day 32, then day 1 of month 13, then 2025-01-01. After 9999-12-31 the year
  // has five digits, so readDate refuses the text and the result is nullopt.
  if (++day > daysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  char next[16];
  std::snprintf(next, sizeof next, "%04d-%02d-%02d", year, month, day);
  return localDayStart(next);
}

std::string utcStamp(Moment at) {
  const std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::optional<Moment> parseUtc(std::string_view stamp) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes first because stamp[10] and the fixed substr positions below rely on it.
  if (stamp.size() < 19 || !readDate(stamp.substr(0, 10), year, month, day)) return std::nullopt;
  if (stamp[10] != 'T' && stamp[10] != ' ') return std::nullopt;
  if (!readClock(stamp.substr(11, 8), hour, minute, second)) return std::nullopt;
  std::string_view rest = stamp.substr(19);
  // Fractions are dropped, not rounded: "12:00:59.999Z" gives second 59. An offset such as
  // "+02:00" fails the test after this.
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  }
  if (!(rest.empty() || rest == "Z")) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Unlike mktime, timegm reads the fields as UTC, so the computer's zone has no effect.
  return static_cast<Moment>(timegm(&tm));
}

std::pair<std::string, std::string> utcDateAndClock(Moment at) {
  const std::string stamp = utcStamp(at);
  // The cuts rely on utcStamp's fixed layout with a four-digit year: the date fills positions 0 to
  // 9, 'T' is at 10 and "HH:MM" starts at 11.
  return {stamp.substr(0, 10), stamp.substr(11, 5)};
}

Civil localCivil(Moment at) {
  const std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace tradevane::moment
