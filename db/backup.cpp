/*
 * Makes, checks, lists, thins out and restores copies of the shop's database file. A backup is
 * written page by page under a hidden ".part" name, checked in full, and only then renamed to its
 * dated name; after that older copies are thinned out and the result is noted in a JSON file in
 * the same folder. A restore runs the other way: the chosen copy is checked and written beside
 * pos.db, the current file is kept aside, and a rename puts the new one in place. The dated file
 * name is the only record of a copy's time and kind, so writing and parsing it must agree.
 */
#include "db/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "db/data_folder.h"
#include "platform/store.h"

namespace tradevane::db {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// What the program found when it checked each copy of a folder, by file name.
constexpr const char* kChecksFile = "copies-checked.json";

std::string errnoText() { return std::strerror(errno); }

// Creates the missing folders of dir, each readable by the owner only.
void makePrivateFolders(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::is_directory(dir, ec)) return;
  makePrivateFolders(dir.parent_path());
  // EEXIST is accepted because the folder may have appeared between the look above and this call.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw BackupError("Cannot create the folder " + dir.string() + ": " + errnoText() + ".");
  }
}

// Best effort: a path that cannot be opened is skipped and the caller is not told. Called on a
// folder, it flushes the folder's entries, which is what makes a rename or a removal in it last
// through a power cut.
void syncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The empty suffix stands for the file itself. Missing files and failed removals are passed over,
// so this can run before a file exists and inside error handling without hiding the first error.
void removeWithCompanions(const fs::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, ignored);
}

// A connection to a file that is not the program's own pos.db connection:
// the same defences, since a copy may come from anywhere.
class Connection {
 public:
  Connection(const fs::path& file, int flags) {
    std::string name = file.string();
    // Where URI names are enabled, SQLite reads a name starting with "file:" as a URI; "./" in
    // front makes it a plain path again.
    if (name.rfind("file:", 0) == 0) name = "./" + name;
    if (sqlite3_open_v2(name.c_str(), &conn_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string message = conn_ ? sqlite3_errmsg(conn_) : "out of memory";
      // SQLite usually returns a handle even when opening fails, and it has to be closed. The
      // message is copied first because it belongs to that handle. Closing a null handle does
      // nothing.
      sqlite3_close_v2(conn_);
      conn_ = nullptr;
      throw BackupError(message);
    }
    sqlite3_extended_result_codes(conn_, 1);
    sqlite3_busy_timeout(conn_, 5000);
    int now = 0;
    // DEFENSIVE blocks SQL that could deliberately corrupt the file. With TRUSTED_SCHEMA off,
    // views and triggers stored in the file cannot call functions that are not marked harmless.
    sqlite3_db_config(conn_, SQLITE_DBCONFIG_DEFENSIVE, 1, &now);
    sqlite3_db_config(conn_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &now);
    sqlite3_db_config(conn_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &now);
  }
  ~Connection() { sqlite3_close_v2(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return conn_; }

  void run(const char* sql) {
    if (sqlite3_exec(conn_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw BackupError(sqlite3_errmsg(conn_));
  }

  // Every row's first column as text.
  std::vector<std::string> column(const char* sql, std::size_t limit = SIZE_MAX) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn_, sql, -1, &stmt, nullptr) != SQLITE_OK) throw BackupError(sqlite3_errmsg(conn_));
    std::vector<std::string> out;
    int rc;
    // The step comes before the limit test, so with a limit of 5 a sixth row may be fetched and
    // dropped.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW && out.size() < limit) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      out.emplace_back(text ? text : "");
    }
    // SQLITE_ROW here means the limit ended the loop, which is not a failure. The message is taken
    // before the statement is finalized, while it still belongs to the failed step.
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    const std::string message = failed ? sqlite3_errmsg(conn_) : "";
    sqlite3_finalize(stmt);
    if (failed) throw BackupError(message);
    return out;
  }

 private:
  sqlite3* conn_ = nullptr;
};

// A non-zero answer makes SQLite break off the running statement with an interrupt error, which
// column then throws as a BackupError.
int stopAsked(void* stop) { return (*static_cast<const std::function<bool()>*>(stop))() ? 1 : 0; }

// `stop`, when given, is asked every few thousand steps: a program that is
// closing does not wait for the check of a large copy.
CheckResult runCheck(Connection& conn, bool quick, const std::function<bool()>& stop = {}) {
  if (stop) sqlite3_progress_handler(conn.get(), 10000, stopAsked, const_cast<std::function<bool()>*>(&stop));
  // Five rows are enough to describe the damage. quick_check is the faster of the two because it
  // leaves out comparing index content with the tables.
  const auto rows = conn.column(quick ? "PRAGMA quick_check" : "PRAGMA integrity_check", 5);
  if (stop) sqlite3_progress_handler(conn.get(), 0, nullptr, nullptr);
  CheckResult result;
  // A sound file answers with exactly one row, "ok"; any other answer is a list of problems,
  // joined with "; " for the message.
  result.ok = rows.size() == 1 && rows[0] == "ok";
  for (const auto& row : rows) result.detail += (result.detail.empty() ? "" : "; ") + row;
  if (rows.empty()) result.detail = "no answer from the check";
  return result;
}

// The check results of a folder's copies, as last written.
Json readChecks(const fs::path& folder) {
  std::ifstream in(folder / kChecksFile);
  if (!in) return Json::object();
  // With exceptions turned off, a broken file parses to a discarded value. That is not an object,
  // so it reads as no results at all, like a missing file.
  Json checks = Json::parse(in, nullptr, false);
  return checks.is_object() ? checks : Json::object();
}

void writeChecks(const fs::path& folder, const Json& checks) {
  try {
    platform::writeFileAtomically(folder / kChecksFile, checks.dump(2) + "\n");
  } catch (const std::exception&) {
    // The copies themselves matter; a missing result only shows as "not checked".
  }
}

// Call this once the copy has its final name. An entry whose file is not in the folder is dropped
// below, so a result noted too early would be lost at once.
void recordCheck(const fs::path& folder, const std::string& name, const CheckResult& check,
                 const std::vector<std::string>& removed = {}) {
  Json checks = readChecks(folder);
  checks[name] = Json{{"ok", check.ok}, {"detail", check.detail}};
  for (const auto& gone : removed) checks.erase(gone);
  // Entries of copies deleted by hand go too.
  std::vector<std::string> stale;
  // Keys are gathered first and erased afterwards, since erasing inside the loop would invalidate
  // its iterator.
  for (const auto& [key, value] : checks.items()) {
    std::error_code ec;
    if (!fs::exists(folder / key, ec)) stale.push_back(key);
  }
  for (const auto& key : stale) checks.erase(key);
  writeChecks(folder, checks);
}

// The copy itself: `source` page by page into a new file `target`. One read
// transaction is held on the source for the whole copy, so every step reads
// the same snapshot and a sale saved meanwhile neither restarts the copy nor
// waits for it (WAL readers and writers do not block each other).
void writeCopy(const fs::path& source, const fs::path& target, const CopyOptions& options, bool readOnlySource) {
  // Clears what an interrupted run left under this name; O_EXCL below would refuse a file that is
  // already there.
  removeWithCompanions(target);
  {
    // Owner-only from the first byte.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw BackupError("Cannot write " + target.string() + ": " + errnoText() + ".");
    ::close(fd);
  }
  try {
    std::error_code ec;
    if (!fs::exists(source, ec)) throw BackupError("There is no " + source.string() + " to copy.");
    Connection src(source, readOnlySource ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    src.run("BEGIN");
    // BEGIN alone takes no snapshot: SQLite starts the read at the first query, and this is that
    // query.
    src.column("SELECT count(*) FROM sqlite_schema");
    Connection dest(target, SQLITE_OPEN_READWRITE);
    dest.run("PRAGMA synchronous = OFF");  // flushed once, when the copy is whole
    sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", src.get(), "main");
    if (!backup) throw BackupError(sqlite3_errmsg(dest.get()));
    int rc = SQLITE_OK;
    while (true) {
      rc = sqlite3_backup_step(backup, options.pagesPerStep);
      if (rc == SQLITE_DONE) break;
      // BUSY and LOCKED are passing states, so the loop reports, asks stop, pauses and tries the
      // step again. Any other error ends it and is reported after the backup object has been
      // released.
      if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      if (options.progress) {
        const int total = sqlite3_backup_pagecount(backup);
        const int left = sqlite3_backup_remaining(backup);
        // With 1000 pages in all and 250 left this gives 75. The LL matters: in plain int the
        // product would overflow from about 21.5 million copied pages.
        options.progress(total > 0 ? static_cast<int>((total - left) * 100LL / total) : 0);
      }
      if (options.stop && options.stop()) {
        sqlite3_backup_finish(backup);
        throw BackupError("The backup was stopped because the program is closing.");
      }
      if (options.pause.count() > 0) std::this_thread::sleep_for(options.pause);
    }
    // Finish has to run whatever the loop ended with, because it frees the backup object. The
    // step's own error is looked at first, then an error from finishing.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw BackupError(sqlite3_errstr(rc));
    if (finished != SQLITE_OK) throw BackupError(sqlite3_errmsg(dest.get()));
    src.run("COMMIT");
  } catch (...) {
    // Both connections are already closed here, since leaving the try block destroyed them, so the
    // partial file goes together with its journal files.
    removeWithCompanions(target);
    throw;
  }
}

// A copy nobody waits on (a restore, with the program closed): big steps, no pause.
CopyOptions wholeCopy() {
  CopyOptions options;
  options.pagesPerStep = 4096;
  options.pause = std::chrono::milliseconds(0);
  return options;
}

// If pos-2024-05-15-0930.db is taken, the next candidate is pos-2024-05-15-0930-2.db. The name is
// only looked up, not reserved.
fs::path freeName(const fs::path& folder, CopyName name) {
  while (true) {
    const fs::path candidate = folder / copyFileName(name);
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
    ++name.sequence;
  }
}

// Days since 1970-01-01 of a civil date.
long dayNumber(int year, int month, int day) {
  using namespace std::chrono;
  // 1970-01-01 gives 0 and 1970-01-02 gives 1. The date has to be a real one, which parseCopyName
  // makes sure of for its callers' names.
  return sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                  std::chrono::day{static_cast<unsigned>(day)}}
      .time_since_epoch()
      .count();
}

// Newest first: a later minute wins, then the higher number within the same minute. Kind only
// settles what is still equal, so the order does not depend on how the folder was read.
bool sameKindOrder(const CopyName& a, const CopyName& b) {
  if (a.stamp != b.stamp) return a.stamp > b.stamp;
  if (a.sequence != b.sequence) return a.sequence > b.sequence;
  return a.kind < b.kind;
}

}  // namespace

// This is wall-clock time, so when clocks go back an hour the same stamp can come up twice;
// freeName then adds a number.
Stamp localStamp(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

// Any change here needs the same change in the pattern of parseCopyName, or new copies would no
// longer be listed or rotated. Number 1 is left out of the name.
std::string copyFileName(const CopyName& name) {
  char text[64];
  std::snprintf(text, sizeof text, "pos-%04d-%02d-%02d-%02d%02d", name.stamp.year, name.stamp.month, name.stamp.day,
                name.stamp.hour, name.stamp.minute);
  std::string out = text;
  if (name.sequence > 1) out += "-" + std::to_string(name.sequence);
  if (name.kind == CopyKind::BeforeRestore) out += "-before-restore";
  if (name.kind == CopyKind::Damaged) out += "-damaged";
  return out + ".db";
}

std::optional<CopyName> parseCopyName(const std::string& fileName) {
  static const std::regex pattern(
      R"(pos-(\d{4})-(\d{2})-(\d{2})-(\d{2})(\d{2})(?:-([1-9]\d{0,3}))?(-before-restore|-damaged)?\.db)");
  std::smatch m;
  // The whole name has to match, so hidden ".part" files, "-wal" files and the checks file are not
  // taken for copies.
  if (!std::regex_match(fileName, m, pattern)) return std::nullopt;
  CopyName name;
  name.stamp = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])};
  if (name.stamp.month < 1 || name.stamp.month > 12 || name.stamp.day < 1 || name.stamp.hour > 23 ||
      name.stamp.minute > 59) {
    return std::nullopt;
  }
  using namespace std::chrono;
  // Catches days the month does not have: pos-2024-02-30-0900.db fits the pattern but is refused
  // here.
  if (!(std::chrono::year{name.stamp.year} / std::chrono::month{static_cast<unsigned>(name.stamp.month)} /
        std::chrono::day{static_cast<unsigned>(name.stamp.day)})
           .ok()) {
    return std::nullopt;
  }
  name.sequence = m[6].matched ? std::stoi(m[6]) : 1;
  if (m[7].matched) name.kind = m[7] == "-damaged" ? CopyKind::Damaged : CopyKind::BeforeRestore;
  // "-1" is never written: the first copy of a minute has no number.
  if (m[6].matched && name.sequence == 1) return std::nullopt;
  return name;
}

// Keeps the newest copy of each of the latest policy.days days and policy.weeks weeks that have a
// copy; days without one do not count. With 2 and 2, take copies from Wednesday 2024-05-15 at
// 18:00 and 09:00, Tuesday 14, Monday 13 and Friday 10. The 18:00 copy and Tuesday's stay as the
// two days, and Friday's stays as the newest of the second week; the 09:00 copy and Monday's go.
// Copies made before a restore and damaged ones are never chosen.
std::vector<std::string> rotationVictims(const std::vector<std::string>& fileNames, const RotationPolicy& policy) {
  std::vector<std::pair<CopyName, std::string>> regular;
  for (const auto& file : fileNames) {
    if (auto parsed = parseCopyName(file); parsed && parsed->kind == CopyKind::Regular) regular.emplace_back(*parsed, file);
  }
  std::sort(regular.begin(), regular.end(), [](const auto& a, const auto& b) { return sameKindOrder(a.first, b.first); });
  std::set<long> days, weeks;
  std::vector<std::string> victims;
  for (const auto& [name, file] : regular) {
    const long day = dayNumber(name.stamp.year, name.stamp.month, name.stamp.day);
    // 1970-01-01 was a Thursday: day + 3 counts from a Monday (rounded down).
    const long shifted = day + 3;
    // Division in C++ rounds toward zero, hence the second form. Sunday 1969-12-28 is day -4,
    // shifted -1, week (-1 - 6) / 7 = -1, while the Monday after it is shifted 0, week 0.
    const long week = shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
    bool keep = false;
    if (!days.count(day)) {
      days.insert(day);
      keep = keep || static_cast<int>(days.size()) <= policy.days;
    }
    if (!weeks.count(week)) {
      weeks.insert(week);
      keep = keep || static_cast<int>(weeks.size()) <= policy.weeks;
    }
    if (!keep) victims.push_back(file);
  }
  return victims;
}

CheckResult checkFile(const fs::path& file, bool quick) {
  // Reading a WAL file makes SQLite create an empty -wal and a -shm beside
  // it; a look must leave the folder as it found it.
  std::error_code ec;
  const fs::path wal = file.string() + "-wal", shm = file.string() + "-shm";
  const bool hadWal = fs::exists(wal, ec), hadShm = fs::exists(shm, ec);
  CheckResult result;
  try {
    Connection conn(file, SQLITE_OPEN_READONLY);
    result = runCheck(conn, quick);
  } catch (const BackupError& e) {
    result = {false, e.what()};
  }
  // Only an empty -wal that was not there before is removed, since one with content may hold
  // committed data. The -shm goes only when no -wal is left that it could serve.
  if (!hadWal && fs::exists(wal, ec) && fs::file_size(wal, ec) == 0) fs::remove(wal, ec);
  if (!hadShm && !fs::exists(wal, ec)) fs::remove(shm, ec);
  return result;
}

std::vector<CopyInfo> listCopies(const fs::path& folder) {
  std::vector<CopyInfo> copies;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return copies;
  const Json checks = readChecks(folder);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const auto parsed = parseCopyName(name);
    std::error_code sizeError;
    if (!parsed || !entry.is_regular_file(sizeError)) continue;
    CopyInfo info;
    info.file = entry.path();
    info.name = name;
    info.parsed = *parsed;
    info.size = entry.file_size(sizeError);
    // A copy without an entry keeps its check unset, which is different from a failed one. An
    // entry without "ok" counts as failed.
    if (auto it = checks.find(name); it != checks.end() && it->is_object()) {
      info.check = CheckResult{it->value("ok", false), it->value("detail", std::string())};
    }
    copies.push_back(std::move(info));
  }
  std::sort(copies.begin(), copies.end(), [](const CopyInfo& a, const CopyInfo& b) { return sameKindOrder(a.parsed, b.parsed); });
  return copies;
}

// A backup gets its final name only through here, after the full check. On failure the written
// file is deleted and a BackupError thrown, so a returned result is always ok.
CheckResult keepIfSound(const fs::path& written, const fs::path& final, const std::function<bool()>& stop) {
  CheckResult check;
  try {
    Connection conn(written, SQLITE_OPEN_READWRITE);
    // A copy of a WAL database says WAL in its header; a copy on its own is
    // simpler to carry and to open read-only as a plain file.
    conn.run("PRAGMA journal_mode = DELETE");
    check = runCheck(conn, false, stop);
  } catch (const BackupError& e) {
    check = {false, e.what()};
  }
  if (!check.ok) {
    removeWithCompanions(written);
    // An interrupted check looks like a failed one, so stop is asked again to choose the right
    // message.
    if (stop && stop()) throw BackupError("The backup was stopped because the program is closing.");
    throw BackupError("The copy failed its check and was deleted: " + check.detail);
  }
  // Data first, then the name: the contents are flushed before the rename and the folder after it,
  // so a power cut does not leave the final name on a half-written file. writeCopy turned SQLite's
  // own flushing off and relies on this.
  syncPath(written, O_RDONLY);
  if (::rename(written.c_str(), final.c_str()) != 0) {
    const std::string why = errnoText();
    removeWithCompanions(written);
    throw BackupError("Cannot name the copy " + final.string() + ": " + why + ".");
  }
  syncPath(final.parent_path(), O_RDONLY | O_DIRECTORY);
  return check;
}

CopyInfo backupDatabase(const fs::path& source, const fs::path& folder, std::chrono::system_clock::time_point now,
                        const CopyOptions& options) {
  makePrivateFolders(folder);
  const fs::path final = freeName(folder, CopyName{localStamp(now)});
  // In the same folder as the final name, because rename works only within one file system.
  const fs::path written = folder / ("." + final.filename().string() + ".part");
  writeCopy(source, written, options, true);
  const CheckResult check = keepIfSound(written, final, options.stop);

  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  // Runs only after the new copy is in place. A backup that fails throws before this point, so it
  // costs no older copy.
  const auto victims = rotationVictims(names);
  for (const auto& victim : victims) fs::remove(folder / victim, ec);
  recordCheck(folder, final.filename().string(), check, victims);

  CopyInfo info;
  info.file = final;
  info.name = final.filename().string();
  info.parsed = *parseCopyName(info.name);
  info.size = fs::file_size(final, ec);
  info.check = check;
  return info;
}

// Returns quietly if the copy may be restored and throws otherwise. A level other than Full skips
// the slow integrity check but still looks at the migrations.
void checkRestorable(const fs::path& copy, const std::vector<Migration>& known, CheckLevel level) {
  const std::string name = copy.filename().string();
  std::error_code ec;
  if (!fs::is_regular_file(copy, ec)) throw BackupError("There is no file " + copy.string() + ".");
  const FileState state = inspectDatabaseFile(copy);
  if (state == FileState::NotADatabase || state == FileState::Empty) {
    throw BackupError(name + " is not a SQLite database; nothing was changed.");
  }
  const CheckResult check = level == CheckLevel::Full ? checkFile(copy, false) : CheckResult{true, "ok"};
  if (!check.ok) throw BackupError(name + " is damaged (" + check.detail + "); nothing was changed.");

  std::set<std::int64_t> knownVersions;
  for (const auto& m : known) knownVersions.insert(m.version);
  bool hasTable = false;
  std::vector<std::string> unfinished, versions;
  try {
    Connection conn(copy, SQLITE_OPEN_READONLY);
    const std::string table = kMigrationsTable;
    hasTable = conn.column(("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '" + table + "'").c_str())
                   .at(0) == "1";
    if (hasTable) {
      unfinished = conn.column(("SELECT version FROM \"" + table + "\" WHERE NOT success").c_str(), 1);
      versions = conn.column(("SELECT version FROM \"" + table + "\" ORDER BY version").c_str());
    }
  } catch (const std::exception& e) {
    throw BackupError(name + " cannot be read (" + e.what() + "); nothing was changed.");
  }
  if (!hasTable) {
    throw BackupError(name + " is not a copy of a Tradevane shop (it has no migration table); nothing was changed.");
  }
  if (!unfinished.empty()) {
    throw BackupError(name + " holds a migration that did not finish (" + unfinished[0] + "); nothing was changed.");
  }
  for (const auto& row : versions) {
    std::int64_t version = 0;
    try {
      // A version that is not a number stays 0 and is refused, unless 0 is itself a known version.
      version = std::stoll(row);
    } catch (const std::exception&) {
    }
    // With 1, 2 and 3 known, a copy holding 1 and 2 passes as merely older, while one holding 1, 2
    // and 4 is refused because of 4.
    if (!knownVersions.count(version)) {
      throw BackupError(name + " was written by a newer version of Tradevane: its migration " + row +
                        " is unknown to this program. Restore it with that version; nothing was changed.");
    }
  }
}

RestoreResult restoreDatabase(const fs::path& copy, const fs::path& database, const fs::path& asideFolder,
                              const std::vector<Migration>& known, std::chrono::system_clock::time_point now) {
  checkRestorable(copy, known, CheckLevel::Full);
  std::error_code ec;
  // Compares the files themselves, not the spelling of the paths, so a link to pos.db is caught
  // too.
  if (fs::exists(database, ec) && fs::equivalent(copy, database, ec)) {
    throw BackupError("That is the shop's own pos.db; choose a copy.");
  }

  // The new file first, beside pos.db, so a failure here changes nothing.
  const fs::path incoming = database.parent_path() / ("." + database.filename().string() + ".restoring");
  writeCopy(copy, incoming, wholeCopy(), true);
  try {
    Connection conn(incoming, SQLITE_OPEN_READWRITE);
    conn.run("PRAGMA journal_mode = DELETE");
  } catch (const BackupError& e) {
    removeWithCompanions(incoming);
    throw BackupError(std::string("Cannot prepare the copy: ") + e.what());
  }
  syncPath(incoming, O_RDONLY);

  RestoreResult result;
  // A -wal on its own counts as well, since it may hold data worth keeping. If neither is there,
  // nothing is put aside and keptAside stays as it was constructed.
  const bool present = fs::exists(database, ec) || fs::exists(database.string() + "-wal", ec);
  if (present) {
    makePrivateFolders(asideFolder);
    const Stamp stamp = localStamp(now);
    const fs::path aside = freeName(asideFolder, CopyName{stamp, 1, CopyKind::BeforeRestore});
    try {
      // Read-write: a -wal left by a program that was killed is folded in.
      const fs::path written = asideFolder / ("." + aside.filename().string() + ".part");
      writeCopy(database, written, wholeCopy(), false);
      // keepIfSound runs while the arguments are being evaluated, so the file already has its
      // final name when recordCheck looks for it.
      recordCheck(asideFolder, aside.filename().string(), keepIfSound(written, aside));
      result.keptAside = aside;
    } catch (const BackupError& e) {
      // Unreadable: moved aside as it is, journal files and all.
      const fs::path moved = freeName(asideFolder, CopyName{stamp, 1, CopyKind::Damaged});
      // The -shm is left out because SQLite rebuilds it from the -wal, which has to carry the same
      // base name as its database to be found.
      for (const char* suffix : {"", "-wal"}) {
        const fs::path from = database.string() + suffix;
        if (!fs::exists(from, ec)) continue;
        const fs::path to = moved.string() + suffix;
        fs::rename(from, to, ec);
        if (ec) {
          // A rename fails if the two folders are on different file systems; copying still works
          // then, and the original is replaced further down.
          fs::copy_file(from, to, ec);
          if (ec) {
            removeWithCompanions(incoming);
            throw BackupError("Cannot keep the current pos.db aside (" + ec.message() + "); nothing was changed.");
          }
        }
      }
      recordCheck(asideFolder, moved.filename().string(), CheckResult{false, e.what()});
      result.keptAside = moved;
    }
  }
  // The journal files of the file being replaced must not be read as the new one's.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(database.string() + suffix, ec);
  if (::rename(incoming.c_str(), database.c_str()) != 0) {
    const std::string why = errnoText();
    removeWithCompanions(incoming);
    throw BackupError("Cannot put the copy in place: " + why + ".");
  }
  syncPath(database.parent_path(), O_RDONLY | O_DIRECTORY);
  return result;
}

void markPendingRestore(const fs::path& configDir, const fs::path& copy) {
  // Written atomically, so a reader finds either the whole marker or none.
  platform::writeFileAtomically(configDir / kPendingRestoreFile, Json{{"file", copy.string()}}.dump() + "\n");
}

std::optional<fs::path> pendingRestore(const fs::path& configDir) {
  std::ifstream in(configDir / kPendingRestoreFile);
  if (!in) return std::nullopt;
  const Json marker = Json::parse(in, nullptr, false);
  // Three answers for the caller to tell apart: no value if there is no marker, an empty path if
  // there is one that cannot be understood, and otherwise the path of the copy.
  if (!marker.is_object() || !marker.contains("file") || !marker["file"].is_string()) return fs::path();
  return fs::path(marker["file"].get<std::string>());
}

void clearPendingRestore(const fs::path& configDir) {
  std::error_code ec;
  fs::remove(configDir / kPendingRestoreFile, ec);
  // Flushes the removal, so the marker does not come back after a power cut and ask for the same
  // restore again.
  syncPath(configDir, O_RDONLY | O_DIRECTORY);
}

}  // namespace tradevane::db
