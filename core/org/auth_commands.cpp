// auth.session, auth.login and auth.logout over one AuthService for the run.
//
//   auth.session {}                  -> {authToken, userData, isAuthenticated, isOfflineMode}
//   auth.login   {login, password, offline?}
//                                    -> the login result (see AuthService::login);
//                                       a failed login answers 401 {"error": reason}
//                                       (502 when the cloud accepted it without a session);
//                                       offline: the page's reading that the PC is offline
//   auth.logout  {}                  -> the (logged-out) session, same shape as auth.session
#include "core/org/auth_commands.h"

#include <memory>

#include "core/org/auth_service.h"
#include "ipc/router.h"

namespace tradevane::org {

namespace {

Json sessionJson(const Session& session) {
  return Json{{"authToken", session.authToken ? Json(*session.authToken) : Json()},
              {"userData", session.userData},
              {"isAuthenticated", session.isAuthenticated()},
              {"isOfflineMode", session.isOfflineMode}};
}

}  // namespace

void registerAuthCommands(ipc::Router& router, platform::StoreService& stores, const platform::HttpClient& http) {
  registerAuthCommands(router, stores, http, AuthOptions{});
}

void registerAuthCommands(ipc::Router& router, platform::StoreService& stores, const platform::HttpClient& http,
                          const AuthOptions& options) {
  auto service = std::make_shared<AuthService>(stores, http, options);
  router.add("auth.session", [service](const Json&) { return sessionJson(service->session()); });
  router.add("auth.login", [service](const Json& args) {
    const bool offline = args.is_object() && args.contains("offline") && args.at("offline").is_boolean() &&
                         args.at("offline").get<bool>();
    return service->login(ipc::stringArg(args, "login"), ipc::stringArg(args, "password"), offline);
  });
  router.add("auth.logout", [service](const Json&) {
    service->logout();
    return sessionJson(service->session());
  });
}

}  // namespace tradevane::org
