/*
 * Checks how command-line words become an Options value and how the config and data folders are
 * chosen. Accepted lines are compared field by field, while refused ones must throw OptionsError
 * with the exact text listed. The folder tests pass resolveAppPaths a lookup function in place of
 * the real environment, so the results do not depend on the machine. Most tests are tables, and a
 * new option or rule usually means a new row.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <map>

#include "host/app_paths.h"

namespace tradevane::host {
namespace {

// Values may follow as the next word or after an equals sign, and options may stand in any order.
// Help wins over --serve when both are given, and a port is accepted without --serve.
TEST(Options, ModesPortsAndDataFolder) {
  using Mode = Options::Mode;
  const struct {
    std::vector<std::string> args;
    Mode mode;
    // Empty means that no port was given, which differs from 0, a valid value of its own.
    std::optional<int> port;
    std::optional<std::string> dataDir;
  } cases[] = {
      {{}, Mode::Window, std::nullopt, std::nullopt},
      {{"--serve"}, Mode::Serve, std::nullopt, std::nullopt},
      {{"--serve", "--port", "0"}, Mode::Serve, 0, std::nullopt},
      {{"--serve", "--port=8080", "--data-dir", "/tmp/x"}, Mode::Serve, 8080, "/tmp/x"},
      {{"--data-dir=/srv/shop", "--serve"}, Mode::Serve, std::nullopt, "/srv/shop"},
      {{"--port", "65535"}, Mode::Window, 65535, std::nullopt},
      {{"db-info", "--data-dir", "/tmp/y"}, Mode::DbInfo, std::nullopt, "/tmp/y"},
      {{"--help"}, Mode::Help, std::nullopt, std::nullopt},
      {{"--serve", "-h"}, Mode::Help, std::nullopt, std::nullopt},
      {{"--version"}, Mode::Version, std::nullopt, std::nullopt},
      {{"commands"}, Mode::Commands, std::nullopt, std::nullopt},
      {{"demo-data", "--data-dir", "/tmp/demo", "--skus", "400"}, Mode::DemoData, std::nullopt, "/tmp/demo"},
      {{"reset-password", "ana@shop.pk", "--data-dir", "/tmp/z"}, Mode::ResetPassword, std::nullopt, "/tmp/z"},
      {{"restore", "backups/pos-2026-12-16-0930.db", "--data-dir", "/tmp/r"}, Mode::Restore, std::nullopt, "/tmp/r"},
  };
  for (const auto& c : cases) {
    const Options options = parseOptions(c.args);
    EXPECT_EQ(options.mode, c.mode) << testing::PrintToString(c.args);
    EXPECT_EQ(options.port, c.port) << testing::PrintToString(c.args);
    // The folders in this table are absolute and must come back unchanged; relative ones have
    // their own test. The ASSERT keeps an empty optional from being read on the next line.
    if (c.dataDir) {
      ASSERT_TRUE(options.dataDir) << testing::PrintToString(c.args);
      EXPECT_EQ(*options.dataDir, std::filesystem::path(*c.dataDir));
    } else {
      EXPECT_FALSE(options.dataDir) << testing::PrintToString(c.args);
    }
  }
}

TEST(Options, DemoDataSizes) {
  // Mixes both ways of writing a value. Zero customers is a valid size, whereas --skus has a lower
  // limit of 4.
  const Options options =
      parseOptions({"demo-data", "--branches=2", "--skus", "40", "--customers", "0", "--invoices", "7", "--restocks", "9"});
  EXPECT_EQ(options.demoBranches, 2);
  EXPECT_EQ(options.demoSkus, 40);
  EXPECT_EQ(options.demoCustomers, 0);
  EXPECT_EQ(options.demoInvoices, 7);
  EXPECT_EQ(options.demoRestocks, 9);
}

TEST(Options, TheDemoOwnersPasswordAndTheLoginWhosePasswordIsReset) {
  EXPECT_EQ(parseOptions({"demo-data", "--password", "try-me-123"}).demoPassword, "try-me-123");
  // Without --password the field stays empty rather than holding an empty text, so the two can be
  // told apart.
  EXPECT_FALSE(parseOptions({"demo-data"}).demoPassword);
  // The login is kept as typed, capitals included, and the command word may come after an option.
  EXPECT_EQ(parseOptions({"--data-dir=/tmp/a", "reset-password", "Ana@Shop.pk"}).login, "Ana@Shop.pk");
  EXPECT_EQ(parseOptions({"restore", "pos-2026-12-16-0930.db"}).restoreFile, "pos-2026-12-16-0930.db");
}

TEST(Options, RelativeDataFolderBecomesAbsolute) {
  // Only the absolute form and the last part are checked, because the full path depends on where
  // the test runs.
  const Options options = parseOptions({"--data-dir", "shop-data"});
  ASSERT_TRUE(options.dataDir);
  EXPECT_TRUE(options.dataDir->is_absolute());
  EXPECT_EQ(options.dataDir->filename(), "shop-data");
}

TEST(Options, BadCommandLinesAreRefusedWithAClearText) {
  // Covers unknown words, missing or empty values, numbers outside their range and options that do
  // not belong together. A number must fill the whole value, so 80x is refused rather than read as
  // 80.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--port"}, "option --port needs a value"},
      {{"--port", "http"}, "invalid port 'http': expected a number from 0 to 65535"},
      {{"--port", "70000"}, "invalid port '70000': expected a number from 0 to 65535"},
      {{"--port", "-1"}, "invalid port '-1': expected a number from 0 to 65535"},
      {{"--port", "80x"}, "invalid port '80x': expected a number from 0 to 65535"},
      {{"--data-dir"}, "option --data-dir needs a value"},
      {{"--data-dir="}, "option --data-dir needs a folder"},
      {{"--serve=yes"}, "option --serve takes no value"},
      {{"serve"}, "unexpected argument serve"},
      {{"db-info", "--serve"}, "db-info cannot be combined with --serve"},
      {{"db-info", "--port", "1"}, "db-info cannot be combined with --port"},
      {{"--skus", "10"}, "--branches, --skus, --customers, --invoices and --restocks belong to demo-data"},
      {{"demo-data", "--skus", "3"}, "invalid --skus '3': expected a number from 4 to 1000000"},
      {{"demo-data", "--invoices", "many"}, "invalid --invoices 'many': expected a number from 0 to 1000000"},
      {{"demo-data", "--serve"}, "demo-data takes only --data-dir, the sizes and --password"},
      {{"demo-data", "--password="}, "option --password needs a password"},
      {{"--password", "x"}, "--password belongs to demo-data"},
      {{"reset-password"}, "reset-password needs a login"},
      {{"reset-password", "--data-dir", "/tmp"}, "reset-password needs a login"},
      {{"reset-password", "ana", "--serve"}, "reset-password takes only a login and --data-dir"},
      {{"commands", "--serve"}, "commands takes no other argument"},
      {{"restore"}, "restore needs the copy to put back, e.g. tradevane restore backups/pos-2026-12-16-0930.db"},
      {{"restore", "--data-dir", "/tmp"}, "restore needs the copy to put back, e.g. tradevane restore backups/pos-2026-12-16-0930.db"},
      {{"restore", "a.db", "--serve"}, "restore takes only a file and --data-dir"},
      {{"restore", "a.db", "db-info"}, "restore takes only a file and --data-dir"},
  };
  for (const auto& c : cases) {
    try {
      parseOptions(c.args);
      // Reached only when the line was accepted. An exception of another type is not caught below
      // and fails the test through GoogleTest.
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.args);
    } catch (const OptionsError& e) {
      // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(AppPaths, PerUserFoldersNamedAfterTheIdentifier) {
  // The variables that count as set for the row; one that is not listed is unset. With only HOME
  // given, the folders fall under .config and .local/share, and each absolute XDG value replaces
  // its own base.
  const struct {
    std::map<std::string, std::string> env;
    std::string config;
    std::string data;
  } cases[] = {
      {{{"HOME", "/home/ana"}}, "/home/ana/.config/com.nksoft.revizuvoza", "/home/ana/.local/share/com.nksoft.revizuvoza"},
      {{{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/dat"}},
       "/cfg/com.nksoft.revizuvoza",
       "/dat/com.nksoft.revizuvoza"},
      // A relative XDG value is not a valid base and is ignored.
      {{{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "rel"}}, "/home/ana/.config/com.nksoft.revizuvoza",
       "/home/ana/.local/share/com.nksoft.revizuvoza"},
  };
  for (const auto& c : cases) {
    // Answers like getenv, with nullptr for an unset name. The returned pointer belongs to the map
    // in cases, which outlives the call.
    const AppPaths paths = resolveAppPaths(std::nullopt, [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(paths.configDir, c.config);
    EXPECT_EQ(paths.dataDir, c.data);
  }
}

TEST(AppPaths, DataDirReplacesBothFolders) {
  // Every variable answers "/ignored", so any use of the environment would show up in the paths. A
  // given folder is taken as it is, without the identifier added.
  const AppPaths paths = resolveAppPaths(std::filesystem::path("/tmp/shop"), [](const char*) -> const char* {
    return "/ignored";
  });
  EXPECT_EQ(paths.configDir, "/tmp/shop");
  EXPECT_EQ(paths.dataDir, "/tmp/shop");
}

}  // namespace
}  // namespace tradevane::host
