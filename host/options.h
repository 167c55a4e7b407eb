#pragma once
// Command line of the program.
//   tradevane [--port N] [--data-dir DIR]            main window (serves when no display)
//   tradevane --serve [--port N] [--data-dir DIR]    serve on 127.0.0.1 only
//   tradevane db-info [--data-dir DIR]               list the applied migrations of pos.db
//   tradevane commands                               list the registered commands, one a line
//   tradevane demo-data [--data-dir DIR] [--branches N] [--skus N] [--customers N] [--invoices N] [--restocks N]
//                                                    fill a new pos.db with a made-up shop
//                    [--password P]                  and its owner's sign-in account
//   tradevane reset-password <login> [--data-dir DIR] set a sign-in account's password (asked twice)
//   tradevane restore <file> [--data-dir DIR]        put a copy of pos.db in place (the program closed)
//   tradevane --help | --version
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tradevane::host {

class OptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  enum class Mode { Window, Serve, DbInfo, Commands, DemoData, ResetPassword, Restore, Help, Version };
  Mode mode = Mode::Window;
  std::optional<int> port;  // 0 = any free port
  std::optional<std::filesystem::path> dataDir;
  // demo-data: the size of the shop (unset: the generator's defaults).
  std::optional<int> demoBranches, demoSkus, demoCustomers, demoInvoices, demoRestocks;
  // demo-data: the owner's password (unset: a generated one, printed once).
  std::optional<std::string> demoPassword;
  // reset-password: whose.
  std::string login;
  // restore: the copy to put in place.
  std::filesystem::path restoreFile;
};

// args excludes the program name. Throws OptionsError with a clear text.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText(int defaultPort);

}  // namespace tradevane::host
