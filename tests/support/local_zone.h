#pragma once
// The computer's time zone set for one test: local dates and clock times, and
// calendar months, are read in it. The zone before is put back afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tradevane::test {

class LocalZone {
 public:
  explicit LocalZone(const std::string& zone) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ~LocalZone() {
    if (before_) {
      ::setenv("TZ", before_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace tradevane::test
