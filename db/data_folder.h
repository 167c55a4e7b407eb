#pragma once
// The data folder as a whole: who uses it (a lock file every running program
// holds), and whether its pos.db is one this program may open.
#include <filesystem>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tradevane::db {

// A lock on the data folder, held for as long as the object lives (the
// kernel lets go when the process ends, however it ends). A running program
// holds it shared; a restore needs it alone.
class DataFolderLock {
 public:
  inline static constexpr const char* kFileName = "tradevane.lock";

  // Shared: waits up to `patience` for a restore in progress to finish.
  // Throws BackupError when the folder stays taken.
  static DataFolderLock shared(const std::filesystem::path& dir, std::chrono::milliseconds patience);
  // Exclusive, at once or not at all: nullopt while another program uses the folder.
  static std::optional<DataFolderLock> exclusive(const std::filesystem::path& dir);

  // Exclusive to shared without letting go of the folder in between for long.
  void share();

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// What a look at pos.db finds before it is opened.
enum class FileState {
  Missing,       // no file yet: a new shop
  Empty,         // zero bytes (SQLite would take it for a new database)
  Sound,         // a SQLite header that agrees with the file's size
  Suspicious,    // a SQLite header, but the size disagrees: worth a quick check
  NotADatabase,  // anything else
};

// Reads the header only (100 bytes and the size): cheap enough for every start.
FileState inspectDatabaseFile(const std::filesystem::path& file);

// The message a damaged or foreign pos.db gets: what was found, that the
// file was left alone, the copies that exist in `backupFolders` and the
// command that puts one back (with --data-dir when the program was given one).
std::string damagedDatabaseMessage(const std::filesystem::path& database, const std::string& finding,
                                   const std::vector<std::filesystem::path>& backupFolders,
                                   const std::optional<std::filesystem::path>& dataDir);

}  // namespace tradevane::db
