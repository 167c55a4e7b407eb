#pragma once
// The shop's backups as the program runs them: where copies go (the folder
// chosen in settings.json, else backups/ beside pos.db), the daily copy, "Back
// up now", the list of copies and "Restore at next start".
//
// Copies are taken on one worker thread of this service, never on a caller's:
// the daily copy once the program serves (and again on a later day when it
// keeps running), "Back up now" when asked. A chosen folder that is missing at
// copy time (a USB stick not plugged in) sends the copy to the local folder
// and leaves a notice for the status bar.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/backup.h"

namespace tradevane::db {
class DatabaseService;
}
namespace tradevane::platform {
class StoreService;
}

namespace tradevane::admin {

// The settings.json key of the chosen folder (an absolute path).
inline constexpr const char* kBackupFolderKey = "backup_folder";

struct BackupStatus {
  std::string folder;                       // where the next copy goes
  std::string localFolder;                  // backups/ beside pos.db
  std::optional<std::string> chosenFolder;  // from the settings
  bool chosenMissing = false;               // chosen, but not there now
  bool running = false;
  int progress = 0;                         // 0..100 while running
  std::optional<std::string> lastCopy;      // file name of this run's newest copy
  std::optional<std::string> lastError;     // why this run's last copy failed
  std::optional<std::string> notice;        // a short text for the status bar
  std::optional<std::string> pendingRestore;  // the copy to be put in place at the next start
};

struct BackupRow {
  std::string name;
  std::string location;  // "local" or "chosen"
  std::string takenAt;   // "YYYY-MM-DD HH:MM", local time
  std::int64_t size = 0; // bytes
  std::string kind;      // "copy", "before restore" or "damaged"
  std::string check;     // "passed", "failed" or "not checked"
  std::string checkDetail;
};

struct BackupPage {
  std::vector<BackupRow> rows;
  std::int64_t total = 0;
};

class BackupService {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // stores may be null (no chosen folder then).
  BackupService(db::DatabaseService& databases, platform::StoreService* stores, Clock clock = {});
  ~BackupService();  // stops a copy in progress at its next step
  BackupService(const BackupService&) = delete;
  BackupService& operator=(const BackupService&) = delete;

  BackupStatus status();
  // Both folders' copies, newest first.
  BackupPage list(int page, int pageSize);
  // null or blank: back to the local folder. A chosen folder must be an
  // absolute path to an existing folder this program may write in.
  BackupStatus setFolder(const std::optional<std::string>& folder);

  // "Back up now": starts a copy on the worker (409 while one runs).
  BackupStatus requestNow();
  // A copy on the calling thread (the worker, tests). Throws db::BackupError.
  db::CopyInfo backupNow();

  // Marks a listed copy to be put in place when the program starts next.
  BackupStatus restoreAtNextStart(const std::string& name, const std::string& location);
  BackupStatus cancelRestore();

  // The daily copy: after firstDelay, whenever the folder a copy would go to
  // holds none of today, and again each hour while the program runs.
  void startDaily(std::chrono::milliseconds firstDelay);
  // Whether the folder a copy would go to holds no copy of today (local time).
  bool dailyCopyDue();
  // What happened at start (a restore done or refused), shown on the status bar.
  void setStartNotice(const std::string& text);

  std::filesystem::path localFolder() const;
  std::optional<std::filesystem::path> chosenFolder() const;

 private:
  struct Target {
    std::filesystem::path folder;
    bool chosenMissing = false;
  };
  Target target() const;
  void worker();
  void ensureWorker();
  void runCopy();

  db::DatabaseService& databases_;
  platform::StoreService* stores_;
  Clock clock_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stopping_ = false;
  bool requested_ = false;
  bool daily_ = false;
  std::chrono::steady_clock::time_point nextDaily_;
  bool running_ = false;
  int progress_ = 0;
  std::optional<std::string> lastCopy_, lastError_, notice_, startNotice_;
  std::mutex copyMutex_;  // one copy at a time, whichever thread asks
};

}  // namespace tradevane::admin
