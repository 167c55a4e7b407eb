#pragma once
// The catalog.* and stock.* commands.
namespace tradevane::host {
class Router;
}
namespace tradevane::core {
struct CoreContext;
}

namespace tradevane::inventory {

void registerInventoryCommands(host::Router& router, core::CoreContext& context);

}  // namespace tradevane::inventory
