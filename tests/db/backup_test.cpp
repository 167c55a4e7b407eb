// Copies of pos.db: which copies rotation keeps, a consistent copy while
// sales are saved, a damaged copy deleted by its check, and a restore that
// refuses what it must and keeps the current file aside.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "db/backup.h"
#include "db/data_folder.h"
#include "db/database.h"
#include "support/migrated_pos.h"
#include "support/temp_dir.h"

namespace tradevane::db {
namespace {

namespace fs = std::filesystem;
using test::MigratedPos;
using test::TempDir;

// Reads in binary, so the result can be compared byte for byte. A missing file gives empty text
// and no error.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content of a file that already exists.
void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Month and day are padded to two digits, as copy names need: dayName(12, 1) gives
// pos-2026-12-01-0930.db.
std::string dayName(int month, int day, const char* time = "0930") {
  char text[40];
  std::snprintf(text, sizeof text, "pos-2026-%02d-%02d-%s.db", month, day, time);
  return text;
}

// A SQLite file that opens but fails integrity_check: rows and an index,
// then bytes in the middle of the file overwritten.
void writeDamagedDatabase(const fs::path& file) {
  {
    Database db(file);
    // Without WAL all rows are in the one file once the connection closes, so the damage done
    // below hits the real data.
    db.executeScript("PRAGMA journal_mode = DELETE; CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT); CREATE INDEX t_b ON t(b);");
    Transaction tx(db);
    // 3001 is prime and does not divide 7919, so the 3000 texts all differ and arrive out of
    // order: 0, 1917, 833 and so on. The index on b is thus filled in scattered places.
    for (int i = 0; i < 3000; ++i) db.execute("INSERT INTO t (b) VALUES (?1)", {"value number " + std::to_string(i * 7919 % 3001)});
    tx.commit();
  }
  std::string bytes = readBytes(file);
  ASSERT_GT(bytes.size(), 40000u);
  const std::size_t pageSize = 4096;
  // Rounds down to a page near the middle and goes 100 bytes into it. A file of 80000 bytes has 19
  // whole pages, so page 9 is hit at 36864 + 100 = 36964. The first page with the file header
  // stays whole, so the file still opens.
  const std::size_t at = (bytes.size() / pageSize / 2) * pageSize + 100;
  for (std::size_t i = at; i < at + 400; ++i) bytes[i] = static_cast<char>(0x55);
  writeBytes(file, bytes);
}

// Opens a connection of its own and gives the first column of the first row as text. A query
// without rows gives "(no row)", which keeps a failed comparison readable.
std::string single(const fs::path& file, const std::string& sql) {
  Database db(file);
  auto st = db.prepare(sql);
  return st.step() ? st.getText(0) : std::string("(no row)");
}

// --- rotation -------------------------------------------------------------

TEST(BackupRotation, KeepsTheDaysAndWeeksCopies) {
  // Each case lists the names in a folder and exactly those rotation must give up. The newest copy
  // of each of the seven newest days stays, and so does the newest copy of recent earlier weeks.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::set<std::string> victims;
  };
  std::vector<Case> cases;
  {
    // Monday 9 November to Sunday 13 December 2026: five whole weeks.
    Case c{"a copy a day for five weeks", {}, {}};
    std::vector<std::pair<int, int>> days;
    for (int d = 9; d <= 30; ++d) days.emplace_back(11, d);
    for (int d = 1; d <= 13; ++d) days.emplace_back(12, d);
    // Seven days and three Sundays stay. Sunday 15 November is already too old, though it is the
    // newest of its week.
    const std::set<std::pair<int, int>> kept{{12, 7}, {12, 8}, {12, 9}, {12, 10}, {12, 11}, {12, 12}, {12, 13},
                                             // the newest of the three weeks before: their Sundays
                                             {12, 6}, {11, 29}, {11, 22}};
    for (const auto& [m, d] : days) {
      c.names.push_back(dayName(m, d));
      if (!kept.count({m, d})) c.victims.insert(dayName(m, d));
    }
    // 22 days of November and 13 of December are 35 copies; less the ten kept, 25 go. This guards
    // the table itself against a slip.
    ASSERT_EQ(c.victims.size(), 25u);
    cases.push_back(c);
  }
  // The copy from 1700 stands for the 16th. The one from the 15th stays because it is the only
  // copy of another day.
  cases.push_back({"several copies of one day: the newest is the day's",
                   {"pos-2026-12-16-0930.db", "pos-2026-12-16-0930-2.db", "pos-2026-12-16-1700.db",
                    "pos-2026-12-15-2359.db"},
                   {"pos-2026-12-16-0930.db", "pos-2026-12-16-0930-2.db"}});
  cases.push_back({"a later copy of the same minute is newer than the first",
                   {"pos-2026-12-16-0930.db", "pos-2026-12-16-0930-2.db", "pos-2026-12-16-0930-3.db"},
                   {"pos-2026-12-16-0930.db", "pos-2026-12-16-0930-2.db"}});
  {
    // Tuesday 1 to Tuesday 8 December: the 1st is neither among the seven
    // newest days nor the newest of its week; the other files are not copies
    // rotation may touch.
    Case c{"only regular copies are ever deleted", {}, {"pos-2026-12-01-0930.db"}};
    // The 2nd to the 8th are the seven newest days, and the week of the 1st is already represented
    // by the 6th.
    for (int d = 1; d <= 8; ++d) c.names.push_back(dayName(12, d));
    // Files kept aside, a date that does not exist, a number 1 that is never written out and an
    // unfinished copy: names like these must not be deleted, nor take the place of a real day.
    for (const char* other : {"pos-2026-11-01-0900-before-restore.db", "pos-2026-11-01-0900-damaged.db",
                              "pos-2026-02-30-0930.db", "pos-2026-12-01-0930-1.db", "pos.db", "copies-checked.json",
                              ".pos-2026-12-01-0800.db.part"}) {
      c.names.push_back(other);
    }
    cases.push_back(c);
  }
  cases.push_back({"fewer than seven days: nothing goes", {dayName(12, 1), dayName(12, 3), dayName(12, 20)}, {}});

  for (const Case& c : cases) {
    const auto victims = rotationVictims(c.names);
    EXPECT_EQ(std::set<std::string>(victims.begin(), victims.end()), c.victims) << c.what;
    // The sets above would hide a name that was listed twice; comparing the sizes brings it out.
    EXPECT_EQ(victims.size(), std::set<std::string>(victims.begin(), victims.end()).size()) << c.what;
  }
}

TEST(BackupRotation, NamesRoundTripAndOthersAreNotCopies) {
  const CopyName later{{2026, 12, 16, 9, 30}, 2, CopyKind::Regular};
  // The number is written from the second copy of a minute on; the first one has none, as the next
  // name shows.
  EXPECT_EQ(copyFileName(later), "pos-2026-12-16-0930-2.db");
  EXPECT_EQ(copyFileName(CopyName{{2026, 1, 5, 23, 7}, 1, CopyKind::BeforeRestore}), "pos-2026-01-05-2307-before-restore.db");
  const auto parsed = parseCopyName("pos-2026-12-16-0930-2.db");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->stamp, later.stamp);
  EXPECT_EQ(parsed->sequence, 2);
  // Impossible dates and times are refused (2026 is no leap year), and so are a written number 1,
  // a -wal file, a name with a folder in it and another file ending.
  for (const char* name : {"pos-2026-13-01-0930.db", "pos-2026-02-29-0930.db", "pos-2026-12-16-2460.db",
                           "pos-2026-12-16-0930-1.db", "pos-2026-12-16-0930.db-wal", "../pos-2026-12-16-0930.db",
                           "pos-2026-12-16-0930.sqlite"}) {
    EXPECT_FALSE(parseCopyName(name)) << name;
  }
}

// --- the copy -------------------------------------------------------------

// Sales saved while the copy runs neither restart it nor tear it: the copy
// holds one moment of the file, every pair written in one transaction whole.
TEST(BackupCopy, IsOneConsistentMomentWhileWritesGoOn) {
  MigratedPos pos;
  pos.db().executeScript("CREATE TABLE pairs_a (n INTEGER); CREATE TABLE pairs_b (n INTEGER);");
  // Both rows go in with one commit, so at any moment the two tables have equally many rows. A
  // copy with unequal counts would be made of two different moments.
  auto writePair = [&](int n) {
    Transaction tx(pos.db());
    pos.db().execute("INSERT INTO pairs_a VALUES (?1)", {std::int64_t{n}});
    pos.db().execute("INSERT INTO pairs_b VALUES (?1)", {std::int64_t{n}});
    tx.commit();
  };
  for (int n = 0; n < 100; ++n) writePair(n);

  std::atomic<bool> copying{true};
  std::atomic<int> writtenDuring{0};
  // Writes pairs without a break until copying is cleared. Both flags are atomic because two
  // threads use them.
  std::thread writer([&] {
    for (int n = 100; copying; ++n) {
      writePair(n);
      ++writtenDuring;
    }
  });
  CopyOptions slow;
  // Two pages at a time with a pause in between leave the writer many chances to commit while the
  // copy is under way.
  slow.pagesPerStep = 2;
  slow.pause = std::chrono::milliseconds(1);
  std::vector<int> progress;
  slow.progress = [&](int percent) { progress.push_back(percent); };
  const TempDir out;
  CopyInfo copy;
  try {
    copy = backupDatabase(pos.db().path(), out / "backups", std::chrono::system_clock::now(), slow);
  } catch (...) {
    // The writer must be stopped and joined before the exception goes on: destroying a thread that
    // can still be joined ends the whole program.
    copying = false;
    writer.join();
    throw;
  }
  copying = false;
  writer.join();

  EXPECT_GT(writtenDuring.load(), 0) << "no sale was saved during the copy: the test shows nothing";
  // A copy that started over because of a write would report a lower percentage than before.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  ASSERT_TRUE(fs::exists(copy.file));
  // Byte 18 of a SQLite header is the write version: 1 for a rollback journal, 2 for WAL.
  EXPECT_EQ(readBytes(copy.file)[18], 1) << "the copy should not need a -wal file";
  const std::string a = single(copy.file, "SELECT count(*) FROM pairs_a");
  EXPECT_EQ(a, single(copy.file, "SELECT count(*) FROM pairs_b"));
  // The first 100 pairs were committed before the copy began, so they must be in it; how many of
  // the later ones are depends on timing.
  EXPECT_GE(std::stoi(a), 100);
  EXPECT_EQ(single(copy.file, "PRAGMA integrity_check"), "ok");

  // Owner-only, a plain file of its own (no WAL), listed with its check.
  struct stat st {};
  ASSERT_EQ(::stat(copy.file.c_str(), &st), 0);
  // The mask leaves just the permission bits: the owner may read and write, others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto listed = listCopies(out / "backups");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, copy.name);
  ASSERT_TRUE(listed[0].check);
  EXPECT_TRUE(listed[0].check->ok);
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(out / "backups")) {
    // Unfinished copies have names that start with a dot.
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

// keepIfSound gives a finished file its final name only if it passes the check. A damaged one must
// be gone under both names, so nobody can restore from it later.
TEST(BackupCopy, ADamagedCopyIsDeletedByItsCheck) {
  const TempDir dir;
  writeDamagedDatabase(dir / ".written.part");
  try {
    keepIfSound(dir / ".written.part", dir / "pos-2026-12-16-0930.db");
    FAIL() << "a damaged copy was kept";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("The copy failed its check and was deleted"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / ".written.part"));
  EXPECT_FALSE(fs::exists(dir / "pos-2026-12-16-0930.db"));
  EXPECT_TRUE(listCopies(dir.path()).empty());
}

TEST(BackupCopy, ASecondCopyInTheSameMinuteGetsItsOwnName) {
  MigratedPos pos;
  const TempDir out;
  const auto now = std::chrono::system_clock::now();
  const CopyInfo first = backupDatabase(pos.db().path(), out.path(), now);
  // The same moment is passed twice, so both copies want the same name. Making a copy also runs
  // the rotation, and that is what removes the first one.
  const CopyInfo second = backupDatabase(pos.db().path(), out.path(), now);
  EXPECT_NE(first.name, second.name);
  EXPECT_EQ(second.parsed.sequence, 2);
  // Same day: the newer one is the day's copy, the first goes.
  EXPECT_FALSE(fs::exists(first.file));
  EXPECT_TRUE(fs::exists(second.file));
}

// --- restore --------------------------------------------------------------

class Restore : public ::testing::Test {
 protected:
  // The marker says which state a file holds: the copy is taken between the two values, so the
  // live file and the copy can be told apart by one query.
  Restore() {
    shop_.db().executeScript("CREATE TABLE marker (v TEXT); INSERT INTO marker VALUES ('in the copy');");
    copy_ = backupDatabase(shop_.db().path(), copies_.path(), std::chrono::system_clock::now()).file;
    shop_.db().execute("UPDATE marker SET v = 'since the copy'");
  }

  // The data folder as a program killed now would leave it: pos.db with the
  // latest sale still in its -wal.
  fs::path crashedFolder() {
    const fs::path dir = target_.path();
    // Copies the files while shop_ is still open. Closing the last connection would normally move
    // the -wal into pos.db and remove it, and the case of a killed program would be lost.
    for (const char* suffix : {"", "-wal"}) {
      fs::copy_file(shop_.db().path().string() + suffix, dir / (std::string("pos.db") + suffix));
    }
    return dir / "pos.db";
  }

  // A fresh copy of the sound backup that a test may spoil, so that copy_ stays as it was.
  fs::path variant(const std::string& name) {
    const fs::path file = copies_ / name;
    fs::copy_file(copy_, file);
    return file;
  }

  MigratedPos shop_;
  TempDir copies_;
  TempDir target_;
  fs::path copy_;
};

TEST_F(Restore, PutsTheCopyInPlaceAndKeepsTheCurrentFileAside) {
  const fs::path database = crashedFolder();
  // The newest marker value has to be in a -wal here, or the check of the file kept aside would
  // not show that a -wal is taken along.
  ASSERT_TRUE(fs::exists(database.string() + "-wal"));
  const auto result = restoreDatabase(copy_, database, target_ / "backups", posMigrations(), std::chrono::system_clock::now());

  EXPECT_FALSE(fs::exists(database.string() + "-wal")) << "a stale -wal would be read as the restored file's";
  EXPECT_EQ(single(database, "SELECT v FROM marker"), "in the copy");
  ASSERT_TRUE(result.keptAside);
  EXPECT_EQ(result.keptAside->parent_path(), target_ / "backups");
  // The kept file carries a name of the before-restore kind, the kind that rotation leaves alone.
  const auto aside = parseCopyName(result.keptAside->filename().string());
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->kind, CopyKind::BeforeRestore);
  EXPECT_EQ(single(*result.keptAside, "SELECT v FROM marker"), "since the copy") << "the sale in the -wal was kept";

  // The next start opens it as usual.
  DatabaseService next(target_.path());
  // Opening through the service with the migrations shows that the restored file is accepted as a
  // normal shop, not merely that it can be read.
  next.registerMigrations(kPosDb, posMigrations());
  EXPECT_EQ(next.get()->queryInt("SELECT count(*) FROM marker"), 1);
}

TEST_F(Restore, RefusesACopyItMustNotPutInPlace) {
  // Each file is made by a function, so it is created only when its turn comes, and its message
  // must name the right reason for the refusal.
  struct Case {
    const char* what;
    std::function<fs::path()> make;
    const char* message;
  };
  const std::vector<Case> cases{
      {"newer migrations",
       [&] {
         const fs::path file = variant("pos-2026-12-16-0931.db");
         Database db(file);
         // Records a migration as applied that posMigrations() does not contain, as a later
         // program would have left it.
         db.execute(std::string("INSERT INTO ") + kMigrationsTable +
                    " (version, description, success, checksum, execution_time) VALUES (209912310000001, 'later', 1, x'00', 0)");
         return file;
       },
       "was written by a newer version of Tradevane: its migration 209912310000001 is unknown"},
      {"damaged",
       [&] {
         const fs::path file = copies_ / "pos-2026-12-16-0932.db";
         writeDamagedDatabase(file);
         return file;
       },
       "is damaged"},
      {"not a database",
       [&] {
         const fs::path file = copies_ / "pos-2026-12-16-0933.db";
         // Large enough for a database but without the SQLite header, so it is the content that
         // gives it away.
         writeBytes(file, std::string(8192, 'x'));
         return file;
       },
       "is not a SQLite database"},
      {"another program's database",
       [&] {
         const fs::path file = copies_ / "other.db";
         // A sound SQLite file that has none of the shop's tables; being intact is not enough to
         // be restored.
         Database(file).executeScript("CREATE TABLE notes (t TEXT)");
         return file;
       },
       "is not a copy of a Tradevane shop"},
      {"missing", [&] { return copies_ / "pos-2026-12-16-0934.db"; }, "There is no file"},
  };
  // One folder serves all the cases. That works because each refusal has to leave pos.db and its
  // -wal byte for byte as they were.
  const fs::path database = crashedFolder();
  const std::string before = readBytes(database);
  const std::string walBefore = readBytes(database.string() + "-wal");
  for (const Case& c : cases) {
    const fs::path file = c.make();
    try {
      restoreDatabase(file, database, target_ / "backups", posMigrations(), std::chrono::system_clock::now());
      ADD_FAILURE() << c.what << ": restored";
    } catch (const BackupError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_EQ(readBytes(database), before) << c.what;
    EXPECT_EQ(readBytes(database.string() + "-wal"), walBefore) << c.what;
    // The file has to be checked before anything is put aside, so not even the backups folder may
    // exist after a refusal.
    EXPECT_FALSE(fs::exists(target_ / "backups")) << c.what << ": something was kept aside";
  }
}

// --- the data folder ---------------------------------------------------------

TEST(DataFolder, ARestoreCannotTakeAFolderInUse) {
  const TempDir dir;
  {
    // The locks last as long as these objects. Both are released at the closing brace, which is
    // why the same exclusive lock can be had right after it.
    auto running = DataFolderLock::shared(dir.path(), std::chrono::milliseconds(0));
    auto another = DataFolderLock::shared(dir.path(), std::chrono::milliseconds(0));  // two programs may share
    // An exclusive lock that cannot be had gives an empty result, whereas a shared one throws, as
    // seen below.
    EXPECT_FALSE(DataFolderLock::exclusive(dir.path()));
  }
  auto restoring = DataFolderLock::exclusive(dir.path());
  ASSERT_TRUE(restoring);
  EXPECT_THROW(DataFolderLock::shared(dir.path(), std::chrono::milliseconds(100)), BackupError);
  // Turns the exclusive lock into a shared one, so other programs can open the folder while this
  // object still lives.
  restoring->share();
  EXPECT_NO_THROW(DataFolderLock::shared(dir.path(), std::chrono::milliseconds(0)));
}

TEST(DataFolder, TheHeaderTellsWhatKindOfFileItIs) {
  MigratedPos pos;
  const TempDir dir;
  const fs::path sound = dir / "sound.db";
  // Starts from a finished copy rather than the live file, because a copy is complete without a
  // -wal.
  backupDatabase(pos.db().path(), dir / "c", std::chrono::system_clock::now());
  fs::copy_file(listCopies(dir / "c").at(0).file, sound);
  const std::string bytes = readBytes(sound);
  // Cuts at a page boundary, so the length alone looks right: of 100000 bytes, 12 pages or 49152
  // bytes would remain. The header is whole, but the rest is missing.
  writeBytes(dir / "cut-at-page.db", bytes.substr(0, bytes.size() / 2 / 4096 * 4096));
  // Half the size plus 100 is not a whole number of pages, so here the length itself is already
  // wrong.
  writeBytes(dir / "cut-mid-page.db", bytes.substr(0, bytes.size() / 2 + 100));
  // A real database begins with "SQLite format 3"; one other digit is enough to make this plain
  // text.
  writeBytes(dir / "text.db", "SQLite format 2 and then some text that goes on for a while, past a hundred bytes......");
  writeBytes(dir / "empty.db", "");
  const struct {
    const char* file;
    FileState state;
  } cases[] = {{"sound.db", FileState::Sound},        {"cut-at-page.db", FileState::Suspicious},
               {"cut-mid-page.db", FileState::Suspicious}, {"text.db", FileState::NotADatabase},
               {"empty.db", FileState::Empty},        {"missing.db", FileState::Missing}};
  for (const auto& c : cases) EXPECT_EQ(inspectDatabaseFile(dir / c.file), c.state) << c.file;
}

}  // namespace
}  // namespace tradevane::db
