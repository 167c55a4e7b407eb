#pragma once
// The auth.* commands: auth.session, auth.login, auth.logout.
namespace tradevane::host {
class Router;
class StoreService;
class HttpClient;
}  // namespace tradevane::host

namespace tradevane::org {

struct AuthOptions;

void registerAuthCommands(host::Router& router, host::StoreService& stores, const host::HttpClient& http);
void registerAuthCommands(host::Router& router, host::StoreService& stores, const host::HttpClient& http,
                          const AuthOptions& options);

}  // namespace tradevane::org
