/*
 * Guards a data folder with flock on a lock file and judges a database file from its size and
 * first 100 bytes. A lock object owns one open descriptor: shared() and exclusive() obtain it,
 * moves hand it on, and closing it releases the lock. The inspection takes no lock and opens no
 * SQLite connection, so it can run before the database is opened. When a database is refused, the
 * message builder gathers the copies from the backup folders and ends with a restore command ready
 * to paste into a shell.
 */
#include "db/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "db/backup.h"

namespace tradevane::db {

namespace fs = std::filesystem;

namespace {

int openLockFile(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    // A new data folder: created as the database service creates it, owner-only.
    fs::path partial;
    for (const auto& part : dir) {
      partial /= part;
      // EEXIST is accepted because another program may create the same folder between the check
      // and mkdir. If the name belongs to a plain file instead, the open below fails and reports
      // it.
      if (!fs::is_directory(partial, ec) && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        throw BackupError("Cannot create the data folder " + dir.string() + ": " + std::strerror(errno) + ".");
      }
    }
  }
  const fs::path file = dir / DataFolderLock::kFileName;
  // Without O_CLOEXEC a program started from this one would inherit the descriptor and keep the
  // folder locked after this one ends.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw BackupError("Cannot open " + file.string() + ": " + std::strerror(errno) + ".");
  return fd;
}

// Callers pass at most 4 bytes, which is what the result can hold. The bytes 0x10 0x00 give 0x10
// << 8 = 4096.
std::uint32_t bigEndian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

std::string sizeText(std::uintmax_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
  }
  return text;
}

// A path as one word of a shell command line.
std::string shellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@") ==
                           std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

}  // namespace

DataFolderLock DataFolderLock::shared(const fs::path& dir, std::chrono::milliseconds patience) {
  const int fd = openLockFile(dir);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // LOCK_NB turns the wait into polling, so the deadline can end it. The lock is tried before the
  // clock is read, so even zero patience gets one attempt.
  while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // Saved before close, which may overwrite errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw BackupError("Cannot lock the data folder " + dir.string() + ": " + why + ".");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      throw BackupError("A restore is running on the data folder " + dir.string() + "; start again when it is done.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return DataFolderLock(fd);
}

std::optional<DataFolderLock> DataFolderLock::exclusive(const fs::path& dir) {
  const int fd = openLockFile(dir);
  // flock belongs to the opened file, not the process, so a shared lock held by another
  // DataFolderLock in this same program also refuses this one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return DataFolderLock(fd);
}

void DataFolderLock::share() {
  // Converts the lock on the same descriptor. The kernel may drop the old lock before granting the
  // new one, so this call can wait if another program takes the folder exclusively in between.
  if (fd_ >= 0) ::flock(fd_, LOCK_SH);
}

// The source is left at -1, so its destructor does not close the descriptor and release the lock
// now held here.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileState inspectDatabaseFile(const fs::path& file) {
  struct stat st {};
  // Only a file that is truly absent counts as Missing; a path that cannot be examined, for
  // example for lack of permission, must not pass for a new shop.
  if (::stat(file.c_str(), &st) != 0) return errno == ENOENT ? FileState::Missing : FileState::NotADatabase;
  if (!S_ISREG(st.st_mode)) return FileState::NotADatabase;
  if (st.st_size == 0) return FileState::Empty;
  std::array<unsigned char, 100> header{};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileState::NotADatabase;
  const ssize_t got = ::read(fd, header.data(), header.size());
  ::close(fd);
  if (got != static_cast<ssize_t>(header.size())) return FileState::NotADatabase;
  if (std::memcmp(header.data(), "SQLite format 3\0", 16) != 0) return FileState::NotADatabase;
  std::uint32_t pageSize = bigEndian(&header[16], 2);
  // The two-byte field cannot hold 65536, so the SQLite format stores 1 for it.
  if (pageSize == 1) pageSize = 65536;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
  // 992 and is refused.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return FileState::NotADatabase;
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  // The main file is always written in whole pages; a torn size means a cut.
  if (size % pageSize != 0) return FileState::Suspicious;
  // The page count in the header counts only when the file's change counter
  // says it is current; a file shorter than it has lost its end.
  const std::uint32_t pages = bigEndian(&header[28], 4);
  const bool countValid = pages != 0 && bigEndian(&header[24], 4) == bigEndian(&header[92], 4);
  // Widened before multiplying, since the product can pass 32 bits. With 4096-byte pages, a count
  // of 10 needs 40960 bytes; a file of 32768 is whole pages but has lost two. A longer file
  // passes.
  if (countValid && static_cast<std::uintmax_t>(pages) * pageSize > size) return FileState::Suspicious;
  if ((header[18] != 1 && header[18] != 2) || (header[19] != 1 && header[19] != 2)) return FileState::Suspicious;
  return FileState::Sound;
}

std::string damagedDatabaseMessage(const fs::path& database, const std::string& finding,
                                   const std::vector<fs::path>& backupFolders,
                                   const std::optional<fs::path>& dataDir) {
  std::string text = database.string() + " " + finding + ".\nTradevane stopped without making a new, empty database in its place.\n";
  std::vector<CopyInfo> copies;
  for (const auto& folder : backupFolders) {
    for (auto& copy : listCopies(folder)) {
      if (copy.parsed.kind != CopyKind::Damaged) copies.push_back(std::move(copy));
    }
  }
  if (copies.empty()) {
    text += "No backups of this shop were found";
    for (std::size_t i = 0; i < backupFolders.size(); ++i) {
      text += (i == 0 ? " in " : " or ") + backupFolders[i].string();
    }
    text += ".\n";
    return text;
  }
  // Each folder's list is already newest first, but joining several breaks that order. The search
  // below relies on it to find the newest regular copy.
  std::sort(copies.begin(), copies.end(), [](const CopyInfo& a, const CopyInfo& b) { return a.parsed.stamp > b.parsed.stamp; });
  text += "Backups of this shop, newest first:\n";
  constexpr std::size_t kShown = 12;
  for (std::size_t i = 0; i < copies.size() && i < kShown; ++i) {
    const Stamp& s = copies[i].parsed.stamp;
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", s.year, s.month, s.day, s.hour, s.minute);
    text += "  " + copies[i].file.string() + "  (" + when + ", " + sizeText(copies[i].size) + ")\n";
  }
  if (copies.size() > kShown) text += "  ... and " + std::to_string(copies.size() - kShown) + " older ones\n";
  // The newest regular copy is the one to offer; the files kept aside by a restore come after.
  const auto offered = std::find_if(copies.begin(), copies.end(),
                                    [](const CopyInfo& c) { return c.parsed.kind == CopyKind::Regular; });
  // The list is not empty here, so front() is valid: with no regular copy, the newest one set
  // aside by a restore is offered.
  const CopyInfo& best = offered != copies.end() ? *offered : copies.front();
  text += "Put one back with:\n  tradevane restore " + shellWord(best.file.string()) +
          (dataDir ? " --data-dir " + shellWord(dataDir->string()) : std::string()) + "\n";
  return text;
}

}  // namespace tradevane::db
