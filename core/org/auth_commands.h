#pragma once
// The auth.* commands (session, login, logout, first set-up) and accounts.*
// (this computer's sign-in accounts).
namespace tradevane::ipc {
class Router;
}
namespace tradevane::platform {
class StoreService;
class HttpClient;
}  // namespace tradevane::platform

namespace tradevane::org {

struct AuthOptions;

void registerAuthCommands(ipc::Router& router, platform::StoreService& stores, const platform::HttpClient& http);
void registerAuthCommands(ipc::Router& router, platform::StoreService& stores, const platform::HttpClient& http,
                          const AuthOptions& options);

}  // namespace tradevane::org
