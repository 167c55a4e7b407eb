// backup.*: the shop's copies of pos.db.
//
//   Status = {folder, localFolder, chosenFolder: text | null, chosenMissing, running, progress (0..100),
//             lastCopy: name | null, lastError: text | null, notice: text | null,
//             pendingRestore: name | null}
//   Copy   = {name, location: "local" | "chosen", takenAt: "YYYY-MM-DD HH:MM", size (bytes),
//             kind: "copy" | "before restore" | "damaged", check: "passed" | "failed" | "not checked",
//             checkDetail}
//
//   backup.status             {} -> Status
//   backup.now                {} -> Status   (the copy runs in the background: poll backup.status until
//                                              running is false; 409 "A backup is already running.")
//   backup.list               {page? (0), pageSize? (1..100, 50)} -> {rows: [Copy], total}
//                             (both folders, newest first)
//   backup.setFolder          {folder: text | null} -> Status
//                             (null or blank: the local folder again; else an absolute path to an
//                              existing folder the program may write in, 400 otherwise)
//   backup.restoreAtNextStart {name, location} -> Status
//                             (a listed copy by its name, never a path; its header and migrations are
//                              checked now, the whole file at the next start before pos.db is opened;
//                              400 for a copy that cannot be restored, 404 for one not there)
//   backup.cancelRestore      {} -> Status
#include "core/admin/backup_commands.h"

#include "core/admin/backup_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::admin {

TV_RECORD(BackupStatus, folder, localFolder, chosenFolder, chosenMissing, running, progress, lastCopy, lastError,
          notice, pendingRestore)
TV_RECORD(BackupRow, name, location, takenAt, size, kind, check, checkDetail)

namespace {
using ipc::Json;
}  // namespace

void registerBackupCommands(ipc::Router& router, BackupService& backups) {
  router.add("backup.status", [&backups](const Json&) { return ipc::field::write(backups.status()); });
  router.add("backup.now", [&backups](const Json&) { return ipc::field::write(backups.requestNow()); });
  router.add("backup.list", [&backups](const Json& args) {
    const BackupPage page =
        backups.list(ipc::optionalArg<int>(args, "page", 0), ipc::optionalArg<int>(args, "pageSize", 50));
    return Json{{"rows", ipc::toJsonList(page.rows)}, {"total", page.total}};
  });
  router.add("backup.setFolder", [&backups](const Json& args) {
    ipc::requireArg(args, "folder");
    return ipc::field::write(backups.setFolder(ipc::optionalArg<std::optional<std::string>>(args, "folder")));
  });
  router.add("backup.restoreAtNextStart", [&backups](const Json& args) {
    return ipc::field::write(backups.restoreAtNextStart(ipc::requiredArg<std::string>(args, "name"),
                                                       ipc::requiredArg<std::string>(args, "location")));
  });
  router.add("backup.cancelRestore", [&backups](const Json&) { return ipc::field::write(backups.cancelRestore()); });
}

}  // namespace tradevane::admin
