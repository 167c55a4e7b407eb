/*
 * Copies pos.db into the folder that target() picks, lists the copies found and records which one
 * to restore at the next start. requestNow and startDaily only set flags under mutex_ and wake the
 * worker thread, which makes the copy through backupNow. Progress and outcome go into members
 * under mutex_, and status() reads them from there for the screen. copyMutex_ is taken before
 * mutex_ and held for the whole copy, while mutex_ is held only for short updates. The chosen
 * folder is read from the settings on each use, so a change applies to the next copy.
 */
#include "core/admin/backup_service.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "core/org/company_service.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::admin {

namespace fs = std::filesystem;
using ipc::CommandError;

namespace {

constexpr auto kDailyRecheck = std::chrono::hours(1);
constexpr const char* kChosenMissing = "Backup folder missing: copy kept on this PC.";
constexpr const char* kCopyFailed = "Last backup failed: see Backups.";

std::string stampText(const db::Stamp& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", s.year, s.month, s.day, s.hour, s.minute);
  return text;
}

// Kinds without a case of their own, the daily and requested copies among them, read "copy".
const char* kindText(db::CopyKind kind) {
  switch (kind) {
    case db::CopyKind::BeforeRestore:
      return "before restore";
    case db::CopyKind::Damaged:
      return "damaged";
    default:
      return "copy";
  }
}

bool sameDay(const db::Stamp& a, const db::Stamp& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

}  // namespace

// An empty clock falls back to the system clock; passing one lets a caller decide what "today" is.
BackupService::BackupService(db::DatabaseService& databases, platform::StoreService* stores, Clock clock)
    : databases_(databases), stores_(stores), clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {}

BackupService::~BackupService() {
  {
    // Set under the mutex so the worker cannot test stopping_, miss the wake-up and then sleep for
    // good. The lock is released before the join because the worker needs it to finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

fs::path BackupService::localFolder() const { return databases_.configDir() / db::kBackupFolder; }

// Gives the folder as set, whether or not it exists now; target() tests that. No store, a value
// that is not text, and an empty or relative path all count as no choice.
std::optional<fs::path> BackupService::chosenFolder() const {
  if (!stores_) return std::nullopt;
  const auto value = stores_->load(org::kSettingsStore)->get(kBackupFolderKey);
  if (!value || !value->is_string()) return std::nullopt;
  const fs::path folder(value->get<std::string>());
  if (folder.empty() || !folder.is_absolute()) return std::nullopt;
  return folder;
}

BackupService::Target BackupService::target() const {
  const auto chosen = chosenFolder();
  if (!chosen) return {localFolder(), false};
  // With an error code, a folder that cannot be examined counts as missing instead of throwing.
  // With /media/usb/backups chosen and the stick unplugged, the result is the local folder and
  // chosenMissing = true.
  std::error_code ec;
  if (fs::is_directory(*chosen, ec)) return {*chosen, false};
  return {localFolder(), true};
}

db::CopyInfo BackupService::backupNow() {
  std::lock_guard copying(copyMutex_);
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    progress_ = 0;
  }
  Target where;
  db::CopyOptions options;
  // Both callbacks lock mutex_, which is not recursive, so backupNow must not hold it while
  // backupDatabase runs.
  options.stop = [this] {
    std::lock_guard lock(mutex_);
    return stopping_;
  };
  options.progress = [this](int percent) {
    std::lock_guard lock(mutex_);
    progress_ = percent;
  };
  try {
    where = target();  // settings.json may be unreadable: a failure like any other
    databases_.get(db::kPosDb);  // loaded, so migrated, before it is copied
    db::CopyInfo copy = db::backupDatabase(databases_.fileOf(db::kPosDb), where.folder, clock_(), options);
    // Locked only once the copy is done, so status() can report progress meanwhile. A success also
    // clears the error and notice of an earlier failure.
    std::lock_guard lock(mutex_);
    running_ = false;
    progress_ = 100;
    lastCopy_ = copy.name;
    lastError_.reset();
    notice_ = where.chosenMissing ? std::optional<std::string>(kChosenMissing) : std::nullopt;
    return copy;
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    running_ = false;
    // lastCopy_ stays as it was: the newest good copy is still shown beside the error.
    lastError_ = e.what();
    notice_ = kCopyFailed;
    throw db::BackupError(e.what());
  }
}

// Call with mutex_ held: it guards thread_ against two callers both starting a worker. The new
// thread waits for that mutex before it reads any flag.
void BackupService::ensureWorker() {
  if (!thread_.joinable()) thread_ = std::thread(&BackupService::worker, this);
}

void BackupService::worker() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (requested_) {
      // Cleared before the copy starts; running_, already set by requestNow, goes on refusing
      // further requests.
      requested_ = false;
      lock.unlock();
      try {
        backupNow();
      } catch (const std::exception&) {
        // Kept in the status for the screen and the status bar.
      }
      lock.lock();
      // The flags may have changed while the mutex was free, so stopping_ and the rest are tested
      // again from the top.
      continue;
    }
    if (daily_ && std::chrono::steady_clock::now() >= nextDaily_) {
      // Moved on before the attempt, so a failing check or copy is tried again in an hour rather
      // than in a tight loop.
      nextDaily_ = std::chrono::steady_clock::now() + kDailyRecheck;
      lock.unlock();
      try {
        const Target where = target();
        if (dailyCopyDue()) {
          backupNow();
        } else if (where.chosenMissing) {
          // Today's copy is already in the local folder, so no copy runs to set this notice.
          std::lock_guard noticeLock(mutex_);
          notice_ = kChosenMissing;
        }
      } catch (const std::exception&) {
      }
      lock.lock();
      continue;
    }
    if (daily_) {
      // No predicate is needed: after any wake-up, even a spurious one, the loop tests the flags
      // and the time again.
      wake_.wait_until(lock, nextDaily_);
    } else {
      wake_.wait(lock);
    }
  }
}

bool BackupService::dailyCopyDue() {
  const db::Stamp today = db::localStamp(clock_());
  const auto copies = db::listCopies(target().folder);
  return std::none_of(copies.begin(), copies.end(), [&](const db::CopyInfo& c) {
    // Only regular copies count, by calendar day and not by age: one taken at 23:50 does not cover
    // 00:10 the next morning. A copy kept before a restore does not stand in for the daily one.
    return c.parsed.kind == db::CopyKind::Regular && sameDay(c.parsed.stamp, today);
  });
}

void BackupService::startDaily(std::chrono::milliseconds firstDelay) {
  std::lock_guard lock(mutex_);
  daily_ = true;
  nextDaily_ = std::chrono::steady_clock::now() + firstDelay;
  ensureWorker();
  wake_.notify_all();
}

BackupStatus BackupService::requestNow() {
  {
    std::lock_guard lock(mutex_);
    // requested_ is tested too, because a daily copy that ends just then clears running_ while a
    // request still waits.
    if (running_ || requested_) throw CommandError(409, "A backup is already running.");
    requested_ = true;
    // Set here and not left to the worker, so the status returned below already says running and a
    // poller does not stop early.
    running_ = true;
    progress_ = 0;
    ensureWorker();
  }
  wake_.notify_all();
  // status() locks mutex_ itself, so this call must come after the block that holds it.
  return status();
}

void BackupService::setStartNotice(const std::string& text) {
  std::lock_guard lock(mutex_);
  startNotice_ = text;
}

BackupStatus BackupService::status() {
  // The settings and folders are read before mutex_ is taken, so a slow disk does not hold up the
  // worker's updates.
  const Target where = target();
  const auto chosen = chosenFolder();
  BackupStatus out;
  out.folder = where.folder.string();
  out.localFolder = localFolder().string();
  if (chosen) out.chosenFolder = chosen->string();
  if (auto pending = db::pendingRestore(databases_.configDir())) out.pendingRestore = pending->filename().string();
  std::lock_guard lock(mutex_);
  out.chosenMissing = where.chosenMissing;
  out.running = running_;
  out.progress = progress_;
  out.lastCopy = lastCopy_;
  out.lastError = lastError_;
  // The start notice shows whenever no copy has left a notice, and again once a good copy clears
  // one.
  out.notice = notice_ ? notice_ : startNotice_;
  return out;
}

BackupPage BackupService::list(int page, int pageSize) {
  if (page < 0) throw CommandError(400, "page must be 0 or more.");
  if (pageSize < 1 || pageSize > 100) throw CommandError(400, "pageSize must be between 1 and 100.");
  std::vector<std::pair<db::CopyInfo, std::string>> all;
  const fs::path local = localFolder();
  for (auto& copy : db::listCopies(local)) all.emplace_back(std::move(copy), "local");
  if (const auto chosen = chosenFolder()) {
    std::error_code ec;
    // Compares the folders themselves, not their spelling, so a chosen path that leads to the
    // local folder does not list each copy twice.
    if (!fs::equivalent(*chosen, local, ec)) {
      for (auto& copy : db::listCopies(*chosen)) all.emplace_back(std::move(copy), "chosen");
    }
  }
  // Copies of the same stamp go by sequence, highest first; if that ties too, the stable sort
  // keeps local before chosen.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    if (a.first.parsed.stamp != b.first.parsed.stamp) return a.first.parsed.stamp > b.first.parsed.stamp;
    return a.first.parsed.sequence > b.first.parsed.sequence;
  });
  BackupPage out;
  out.total = static_cast<std::int64_t>(all.size());
  // Page 2 of size 50 starts at index 100 and ends at 149. A page past the end gives no rows but
  // still the total.
  const std::size_t from = static_cast<std::size_t>(page) * static_cast<std::size_t>(pageSize);
  for (std::size_t i = from; i < all.size() && i < from + static_cast<std::size_t>(pageSize); ++i) {
    const auto& [copy, location] = all[i];
    BackupRow row;
    row.name = copy.name;
    row.location = location;
    row.takenAt = stampText(copy.parsed.stamp);
    row.size = static_cast<std::int64_t>(copy.size);
    row.kind = kindText(copy.parsed.kind);
    row.check = copy.check ? (copy.check->ok ? "passed" : "failed") : "not checked";
    row.checkDetail = copy.check ? copy.check->detail : "";
    out.rows.push_back(std::move(row));
  }
  return out;
}

BackupStatus BackupService::setFolder(const std::optional<std::string>& folder) {
  if (!stores_) throw CommandError(500, "This program keeps no settings.");
  const std::string text = folder ? text::trim(*folder) : std::string();
  const auto store = stores_->load(org::kSettingsStore);
  if (text.empty()) {
    store->erase(kBackupFolderKey);
  } else {
    for (char ch : text) {
      // The cast matters where char is signed: bytes of UTF-8 letters would be negative and pass
      // for control characters.
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) throw CommandError(400, "The folder name holds a control character.");
    }
    const fs::path path(text);
    if (!path.is_absolute()) {
      throw CommandError(400, "Give the backup folder by its full path, such as /media/usb/backups.");
    }
    std::error_code ec;
    if (!fs::is_directory(path, ec)) throw CommandError(400, "The folder " + text + " does not exist.");
    // Creating a file in a folder takes both write and search permission.
    if (::access(path.c_str(), W_OK | X_OK) != 0) throw CommandError(400, "This program may not write in " + text + ".");
    // Reached only after every check, so a refused folder leaves the earlier setting in place.
    store->set(kBackupFolderKey, path.lexically_normal().string());
  }
  store->save();
  return status();
}

BackupStatus BackupService::restoreAtNextStart(const std::string& name, const std::string& location) {
  fs::path folder;
  if (location == "local") {
    folder = localFolder();
  } else if (location == "chosen") {
    const auto chosen = chosenFolder();
    if (!chosen) throw CommandError(400, "No backup folder is chosen.");
    folder = *chosen;
  } else {
    throw CommandError(400, "location must be local or chosen.");
  }
  // A name as listed, never a path: nothing outside the backup folders.
  if (!db::parseCopyName(name)) throw CommandError(400, "Unknown copy " + name + ".");
  const fs::path file = folder / name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw CommandError(404, "There is no copy " + name + " in " + folder.string() + ".");
  try {
    // Only the header level is checked here, which keeps the command quick; pos.db is not touched,
    // as the copy is merely marked below.
    db::checkRestorable(file, db::posMigrations(), db::CheckLevel::Header);
  } catch (const db::BackupError& e) {
    throw CommandError(400, e.what());
  }
  db::markPendingRestore(databases_.configDir(), file);
  return status();
}

BackupStatus BackupService::cancelRestore() {
  db::clearPendingRestore(databases_.configDir());
  return status();
}

}  // namespace tradevane::admin
