#pragma once
// Registers the sync.* commands (contract in sync_commands.cpp).
namespace tradevane::ipc {
class Router;
}

namespace tradevane::sync {

class SyncService;

void registerSyncCommands(ipc::Router& router, SyncService& service);

}  // namespace tradevane::sync
