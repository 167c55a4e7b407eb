#pragma once
// The catalog.* and stock.* commands.
namespace tradevane::ipc {
class Router;
}
namespace tradevane::core {
struct CoreContext;
}

namespace tradevane::inventory {

void registerInventoryCommands(ipc::Router& router, core::CoreContext& context);

}  // namespace tradevane::inventory
