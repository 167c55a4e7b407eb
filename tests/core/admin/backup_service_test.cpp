// The backup commands as the Backups screen calls them: the chosen folder and
// its absence, "Back up now" on the worker, and which copies may be marked
// for a restore at the next start.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "core/admin/backup_commands.h"
#include "core/admin/backup_service.h"
#include "db/migrations.h"
#include "ipc/router.h"
#include "platform/store.h"
#include "support/command_failure.h"
#include "support/migrated_pos.h"
#include "support/temp_dir.h"

namespace tradevane::admin {
namespace {

namespace fs = std::filesystem;
using ipc::Json;
using test::failureOf;

class Backups : public ::testing::Test {
 protected:
  Backups() { registerBackupCommands(router_, service_); }

  Json call(const std::string& name, const Json& args = Json::object()) { return router_.call(name, args); }

  test::MigratedPos pos_;
  platform::StoreService stores_{pos_.dir()};
  BackupService service_{pos_.service(), &stores_};
  ipc::Router router_;
  test::TempDir usb_;
};

TEST_F(Backups, AMissingChosenFolderKeepsTheCopyOnThisComputerAndSaysSo) {
  const fs::path stick = usb_ / "stick";
  fs::create_directory(stick);
  EXPECT_EQ(call("backup.setFolder", {{"folder", stick.string()}})["folder"], stick.string());

  fs::remove(stick);  // unplugged
  const auto local = service_.backupNow();
  EXPECT_EQ(local.file.parent_path(), pos_.dir() / "backups");
  Json status = call("backup.status");
  EXPECT_EQ(status["chosenMissing"], true);
  EXPECT_EQ(status["notice"], "Backup folder missing: copy kept on this PC.");

  fs::create_directory(stick);  // back again
  const auto chosen = service_.backupNow();
  EXPECT_EQ(chosen.file.parent_path(), stick);
  status = call("backup.status");
  EXPECT_EQ(status["notice"], nullptr);
  EXPECT_TRUE(fs::exists(local.file)) << "the local copy is kept";

  const Json list = call("backup.list");
  ASSERT_EQ(list["total"], 2);
  std::set<std::string> where;
  for (const Json& row : list["rows"]) {
    where.insert(row["location"].get<std::string>());
    EXPECT_EQ(row["check"], "passed");
    EXPECT_GT(row["size"].get<std::int64_t>(), 0);
  }
  EXPECT_EQ(where, (std::set<std::string>{"chosen", "local"}));
}

TEST_F(Backups, TheChosenFolderIsChecked) {
  const fs::path file = usb_ / "a-file";
  std::ofstream(file) << "x";
  const struct {
    Json folder;
    int status;
    const char* message;
  } cases[] = {
      {"backups", 400, "Give the backup folder by its full path, such as /media/usb/backups."},
      {(usb_ / "not-there").string(), 400, "does not exist."},
      {file.string(), 400, "does not exist."},
      {usb_.path().string() + "/x\ny", 400, "The folder name holds a control character."},
  };
  for (const auto& c : cases) {
    const auto [status, message] = failureOf(router_, "backup.setFolder", {{"folder", c.folder}});
    EXPECT_EQ(status, c.status) << c.folder;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.folder << ": " << message;
  }
  EXPECT_EQ(failureOf(router_, "backup.setFolder", Json::object()).first, 400);
  call("backup.setFolder", {{"folder", usb_.path().string()}});
  const Json back = call("backup.setFolder", {{"folder", nullptr}});
  EXPECT_EQ(back["chosenFolder"], nullptr);
  EXPECT_EQ(back["folder"], (pos_.dir() / "backups").string());
}

// The daily copy is due until the folder holds one of today, and again the next day.
TEST(DailyBackup, IsDueOncePerDay) {
  test::MigratedPos pos;
  auto now = std::chrono::system_clock::now();
  BackupService service(pos.service(), nullptr, [&] { return now; });
  EXPECT_TRUE(service.dailyCopyDue());
  service.backupNow();
  EXPECT_FALSE(service.dailyCopyDue());
  // A copy kept aside by a restore is not the day's copy.
  now += std::chrono::hours(24);
  fs::copy_file(pos.dir() / "pos.db", pos.dir() / "elsewhere.db");
  db::restoreDatabase(db::listCopies(service.localFolder()).at(0).file, pos.dir() / "elsewhere.db",
                      service.localFolder(), db::posMigrations(), now);
  ASSERT_EQ(db::listCopies(service.localFolder()).size(), 2u);
  EXPECT_TRUE(service.dailyCopyDue());
  service.backupNow();
  EXPECT_FALSE(service.dailyCopyDue());
  EXPECT_EQ(db::listCopies(service.localFolder()).size(), 3u);
}

TEST_F(Backups, BackUpNowRunsInTheBackground) {
  const Json started = call("backup.now");
  EXPECT_EQ(started["running"], true);
  Json status;
  for (int i = 0; i < 500; ++i) {
    status = call("backup.status");
    if (!status["running"].get<bool>()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(status["running"], false);
  EXPECT_EQ(status["lastError"], nullptr);
  ASSERT_TRUE(status["lastCopy"].is_string());
  EXPECT_TRUE(fs::exists(pos_.dir() / "backups" / status["lastCopy"].get<std::string>()));
}

TEST_F(Backups, OnlyAListedCopyCanBeMarkedForTheNextStart) {
  const auto copy = service_.backupNow();
  fs::copy_file(pos_.dir() / "pos.db", usb_ / "pos.db");
  const struct {
    Json args;
    int status;
  } refused[] = {
      {{{"name", "../pos.db"}, {"location", "local"}}, 400},
      {{{"name", "pos.db"}, {"location", "local"}}, 400},
      {{{"name", "pos-2020-01-01-0000.db"}, {"location", "local"}}, 404},
      {{{"name", copy.name}, {"location", "usb"}}, 400},
      {{{"name", copy.name}, {"location", "chosen"}}, 400},  // none chosen
  };
  for (const auto& c : refused) {
    EXPECT_EQ(failureOf(router_, "backup.restoreAtNextStart", c.args).first, c.status) << c.args.dump();
  }
  EXPECT_EQ(call("backup.status")["pendingRestore"], nullptr);

  const Json marked = call("backup.restoreAtNextStart", {{"name", copy.name}, {"location", "local"}});
  EXPECT_EQ(marked["pendingRestore"], copy.name);
  EXPECT_EQ(db::pendingRestore(pos_.dir()), copy.file);
  EXPECT_EQ(call("backup.cancelRestore")["pendingRestore"], nullptr);
  EXPECT_FALSE(db::pendingRestore(pos_.dir()));
}

}  // namespace
}  // namespace tradevane::admin
