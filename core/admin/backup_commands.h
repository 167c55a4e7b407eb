#pragma once
// The backup.* commands: the shop's copies of pos.db.
namespace tradevane::ipc {
class Router;
}

namespace tradevane::admin {

class BackupService;

void registerBackupCommands(ipc::Router& router, BackupService& backups);

}  // namespace tradevane::admin
