#pragma once
// Copies of pos.db: taking one while the program runs, keeping a bounded set,
// checking one, and putting one back in place.
//
// A copy is taken with SQLite's online backup API on a connection of its own
// that pins one read snapshot for the whole copy, so it is consistent however
// many sales are saved meanwhile, and the counter's connection never waits for
// it. A few hundred pages go per step with a pause between steps, which keeps
// the disk free enough for the counter. The copy is written under a hidden
// temporary name, checked with PRAGMA integrity_check, and only then renamed
// to its own name; one that fails the check is deleted.
//
// Names carry the local date and time: pos-2026-12-16-0930.db (a second copy
// in the same minute: pos-2026-12-16-0930-2.db). The file kept aside by a
// restore is pos-...-before-restore.db, a damaged file moved aside
// pos-...-damaged.db; rotation never deletes those two kinds.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/migrations.h"

namespace tradevane::db {

// A failure a person reads: why the copy, the check or the restore did not happen.
class BackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the local copies, beside pos.db.
inline constexpr const char* kBackupFolder = "backups";

// A local date and time, to the minute, as copies are named.
struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  auto operator<=>(const Stamp&) const = default;
};
Stamp localStamp(std::chrono::system_clock::time_point when);

enum class CopyKind { Regular, BeforeRestore, Damaged };

struct CopyName {
  Stamp stamp;
  int sequence = 1;  // 2, 3, ... for later copies of the same minute
  CopyKind kind = CopyKind::Regular;
};

// "pos-2026-12-16-0930.db", "pos-2026-12-16-0930-2.db", "...-before-restore.db".
std::string copyFileName(const CopyName& name);
// nullopt for any other file name.
std::optional<CopyName> parseCopyName(const std::string& fileName);

// Which regular copies rotation keeps: the day's copy (the newest of its
// local calendar day) of the 7 newest days that have one, and the week's copy
// (the newest of its Monday-to-Sunday week) of the 4 newest weeks that have
// one. Answers the names to delete; names that are not regular copies are
// never among them.
struct RotationPolicy {
  int days = 7;
  int weeks = 4;
};
std::vector<std::string> rotationVictims(const std::vector<std::string>& fileNames, const RotationPolicy& policy = {});

// The outcome of PRAGMA integrity_check (or quick_check) on a file.
struct CheckResult {
  bool ok = false;
  std::string detail;  // "ok", or the first problems found, or why the file would not open
};
CheckResult checkFile(const std::filesystem::path& file, bool quick = false);

// A copy as the backups screen lists it.
struct CopyInfo {
  std::filesystem::path file;
  std::string name;
  CopyName parsed;
  std::uintmax_t size = 0;
  std::optional<CheckResult> check;  // what the program found when it wrote or last checked it
};

// The copies in a folder, newest first; an empty list when the folder is missing.
std::vector<CopyInfo> listCopies(const std::filesystem::path& folder);

struct CopyOptions {
  int pagesPerStep = 256;
  std::chrono::milliseconds pause{5};
  // Asked between steps; true stops the copy (the program is closing).
  std::function<bool()> stop;
  // Told the share of pages copied so far, 0..100.
  std::function<void(int)> progress;
};

// Writes a consistent copy of `source` (a live pos.db, WAL and all) into
// `folder` (created owner-only when missing), checks it, deletes older copies
// by the rotation policy and answers the new copy. Throws BackupError when
// the copy could not be written or failed its check (nothing is left behind
// and nothing is rotated then).
CopyInfo backupDatabase(const std::filesystem::path& source, const std::filesystem::path& folder,
                        std::chrono::system_clock::time_point now, const CopyOptions& options = {});

// The check step of a copy: `written` (a closed SQLite file) is checked; when
// sound it is flushed and renamed to `final`, else deleted. Throws
// BackupError with the check's findings when it was deleted. `stop` as in
// CopyOptions: a check stopped by it deletes the copy too.
CheckResult keepIfSound(const std::filesystem::path& written, const std::filesystem::path& final,
                        const std::function<bool()>& stop = {});

// Whether a copy may be put in place: a sound SQLite file with the migration
// table of pos.db, none of whose migrations is unknown to this program.
// Throws BackupError with the reason when not. Full: integrity_check (what a
// restore runs); Header: the header and the migrations only (cheap, for
// marking a copy to restore at the next start, which checks it fully).
enum class CheckLevel { Full, Header };
void checkRestorable(const std::filesystem::path& copy, const std::vector<Migration>& known,
                     CheckLevel level = CheckLevel::Full);

struct RestoreResult {
  std::optional<std::filesystem::path> keptAside;  // the earlier pos.db, when there was one
};

// Puts `copy` in place as `database` (pos.db). The caller holds the data
// folder's lock exclusively (DataFolderLock). The copy is checked first; the
// current file is kept aside in `asideFolder` (as a consistent copy, or moved
// there as it is when it cannot be read); stale -wal and -shm files are
// removed, and the new file is written beside pos.db and renamed over it.
RestoreResult restoreDatabase(const std::filesystem::path& copy, const std::filesystem::path& database,
                              const std::filesystem::path& asideFolder, const std::vector<Migration>& known,
                              std::chrono::system_clock::time_point now);

// "Restore at next start": the copy to put in place when the program starts
// next, in a small file beside pos.db.
inline constexpr const char* kPendingRestoreFile = "restore-at-next-start.json";
void markPendingRestore(const std::filesystem::path& configDir, const std::filesystem::path& copy);
std::optional<std::filesystem::path> pendingRestore(const std::filesystem::path& configDir);
void clearPendingRestore(const std::filesystem::path& configDir);

}  // namespace tradevane::db
