// The program with a damaged, foreign or lost pos.db, and `tradevane restore`
// beside a running program: what a shop owner sees on the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "db/backup.h"
#include "db/data_folder.h"
#include "db/database.h"
#include "db/migrations.h"
#include "support/migrated_pos.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tradevane;

// Finds the program from the test's own location through /proc: a test at build/tests/x leads to
// build/host/tradevane. Moving either binary within the build tree breaks this.
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "host" / "tradevane"; }

// A file that cannot be opened reads as empty text, so callers that must tell a missing file from
// an empty one check for existence first.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  // Stays -1 when the program was ended by a signal, which includes the kill after the time limit.
  int status = -1;
  std::string out, err;
};

// Runs the program to its end (killed after 30 s).
Outcome run(const std::vector<std::string>& args, const fs::path& scratch) {
  // The output goes to files rather than pipes, so a program that prints a lot cannot block while
  // the parent only polls for its end. Each run overwrites both files.
  const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // argv holds bare pointers into these strings, so the list is complete before the first
    // pointer is taken and lives until execv. If execv fails, the child leaves with 127, which no
    // test expects.
    std::vector<std::string> all{program().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Outcome result;
  const auto until = std::chrono::steady_clock::now() + 30s;
  int status = 0;
  // With WNOHANG, waitpid gives 0 as long as the child runs. After a kill, the second, blocking
  // waitpid collects the child so that no zombie is left.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readBytes(out);
  result.err = readBytes(err);
  return result;
}

class ShopWithACopy : public ::testing::Test {
 protected:
  // The marker row goes in before the backup is taken, so a database restored from copy_ can be
  // recognised by its text. The data folder gets only the backups folder here; each test puts its
  // own pos.db in place.
  ShopWithACopy() {
    source_.db().executeScript("CREATE TABLE marker (v TEXT); INSERT INTO marker VALUES ('in the copy');");
    copy_ = db::backupDatabase(source_.db().path(), dir_ / "backups", std::chrono::system_clock::now()).file;
  }
  fs::path database() const { return dir_ / "pos.db"; }

  test::MigratedPos source_;
  test::TempDir dir_;
  // Kept apart from dir_ so that the captured output never lands in the data folder under test.
  test::TempDir scratch_;
  fs::path copy_;
};

TEST_F(ShopWithACopy, ADamagedForeignOrLostFileStopsTheStartAndNamesTheCopies) {
  // The cut at half the size plus 1000 bytes falls inside a page, since SQLite page sizes are
  // powers of two from 512 up. The start of the file stays intact, so it still looks like a
  // database.
  const std::string sound = readBytes(source_.db().path());
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* finding;
  };
  const std::vector<Case> cases{
      {"a text file", [&] { std::ofstream(database()) << "Tradevane shop notes, not a database\n"; },
       "is not a Tradevane database"},
      {"a file cut short",
       [&] { std::ofstream(database(), std::ios::binary) << sound.substr(0, sound.size() / 2 + 1000); },
       "is damaged"},
      {"no file while copies exist", [&] { fs::remove(database()); }, "is missing"},
  };
  for (const Case& c : cases) {
    c.make();
    // "(none)" stands for no file, so a start that creates an empty pos.db is noticed as well.
    const std::string before = fs::exists(database()) ? readBytes(database()) : "(none)";
    // Both a command that only reports and the server must refuse. Should the server start after
    // all, it runs into the time limit and its status is -1 instead of 1.
    for (const auto& args : {std::vector<std::string>{"db-info", "--data-dir", dir_.path().string()},
                             std::vector<std::string>{"--serve", "--port", "0", "--data-dir", dir_.path().string()}}) {
      const Outcome r = run(args, scratch_.path());
      EXPECT_EQ(r.status, 1) << c.what << " / " << args[0] << "\n" << r.err;
      EXPECT_NE(r.err.find(c.finding), std::string::npos) << c.what << "\n" << r.err;
      EXPECT_NE(r.err.find(copy_.string()), std::string::npos) << c.what << ": the copy is not named\n" << r.err;
      EXPECT_NE(r.err.find("tradevane restore " + copy_.string() + " --data-dir " + dir_.path().string()),
                std::string::npos)
          << c.what << ": no restore command\n" << r.err;
      EXPECT_EQ(r.out.find("serving"), std::string::npos) << c.what;
      EXPECT_EQ(fs::exists(database()) ? readBytes(database()) : "(none)", before) << c.what << ": pos.db was touched";
      // A -wal file beside pos.db would show that it had been opened as a database in WAL mode.
      EXPECT_FALSE(fs::exists(database().string() + "-wal")) << c.what;
    }
  }
}

TEST_F(ShopWithACopy, RestoreWaitsForTheRunningProgramThenPutsTheCopyBack) {
  std::ofstream(database()) << "damaged beyond use";
  {
    // The test process holds the shared lock itself, in place of a running program. The lock ends
    // with this block, and the second restore depends on that.
    const auto running = db::DataFolderLock::shared(dir_.path(), 0ms);
    const Outcome refused = run({"restore", copy_.string(), "--data-dir", dir_.path().string()}, scratch_.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Tradevane is running on"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(database()), "damaged beyond use");
  }
  // By the name the Backups screen lists, as the owner would type it.
  const Outcome done = run({"restore", copy_.filename().string(), "--data-dir", dir_.path().string()}, scratch_.path());
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("The earlier pos.db is kept as"), std::string::npos) << done.out;
  // Opening the restored file through the program shows that it is a usable database. The number
  // of migrations in the expected text has to follow when one is added.
  const Outcome info = run({"db-info", "--data-dir", dir_.path().string()}, scratch_.path());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("28 migrations applied"), std::string::npos) << info.out;
  // The unreadable file was moved aside, listed as damaged.
  bool asideFound = false;
  // The kind alone proves little, so the bytes must also be those of the file that was replaced.
  for (const auto& copy : db::listCopies(dir_ / "backups")) {
    if (copy.parsed.kind == db::CopyKind::Damaged) asideFound = readBytes(copy.file) == "damaged beyond use";
  }
  EXPECT_TRUE(asideFound);
}

// "Restore at next start": the next start of any kind puts the copy in place
// before it opens pos.db, or says why not and leaves pos.db alone.
TEST_F(ShopWithACopy, TheNextStartPerformsAMarkedRestore) {
  // A second copy with one extra migration record, whose version number lies far above the real
  // ones; that record makes the program take it for the work of a newer version.
  const fs::path newer = dir_ / "backups" / "pos-2026-12-16-0931.db";
  fs::copy_file(copy_, newer);
  {
    db::Database db(newer);
    db.execute(std::string("INSERT INTO ") + db::kMigrationsTable +
               " (version, description, success, checksum, execution_time) VALUES (209912310000001, 'later', 1, x'00', 0)");
  }
  {
    test::MigratedPos current;
    current.db().executeScript("CREATE TABLE marker (v TEXT); INSERT INTO marker VALUES ('current');");
    // Moves the committed rows from the write-ahead log into pos.db. Only that one file is copied
    // next, and without this step the marker table could be missing from it.
    current.db().executeScript("PRAGMA wal_checkpoint(TRUNCATE)");
    fs::copy_file(current.dir() / "pos.db", database());
  }
  // The order matters: the refused restore comes first and must leave "current" in place, then the
  // good copy replaces it.
  const struct {
    fs::path marked;
    const char* said;
    const char* marker;
  } cases[] = {
      {newer, "the restore at start did not happen: pos-2026-12-16-0931.db was written by a newer version", "current"},
      {copy_, "Restored " , "in the copy"},
  };
  for (const auto& c : cases) {
    db::markPendingRestore(dir_.path(), c.marked);
    const Outcome r = run({"db-info", "--data-dir", dir_.path().string()}, scratch_.path());
    // A refused restore does not stop the start: the program says why on the error output and
    // carries on with the existing pos.db.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(db::pendingRestore(dir_.path())) << "the mark is done with either way";
    // Opened only after the program has ended, and closed at the end of each round, before the
    // next start swaps the file.
    db::Database db(database());
    auto st = db.prepare("SELECT v FROM marker");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(0), c.marker);
  }
}

}  // namespace
