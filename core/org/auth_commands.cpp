// auth.*: the session, and accounts.*: this computer's sign-in accounts, over
// one AuthService for the run.
//
//   Session = {authToken, userData, isAuthenticated, isOfflineMode,
//              mode: "cloud" | "local", needsSetup}
//   Account = {login, name, role, owner, disabled, createdAt}
//
//   auth.session  {}                  -> Session
//                                        (needsSetup: no cloud address and no account yet)
//   auth.login    {login, password, offline?}
//                                     -> the login result (see AuthService::login);
//                                        a failed login answers 401 {"error": reason}
//                                        (502 when the cloud accepted it without a session;
//                                        locally 403 for a disabled account, 429 while it waits
//                                        after five wrong passwords, 409 before the set-up);
//                                        offline: the page's reading that the PC is offline
//   auth.logout   {}                  -> the (logged-out) Session
//   auth.setup    {shopName, ownerName, email, password, confirm, branchName, branchCode}
//                                     -> {message: "Shop set up", user, token, branchId}
//                                        (409 with a cloud address or once set up; 400 with the
//                                        form's message and nothing written for bad input)
//
//   accounts.list          {}                               -> {accounts: [Account], roles: [name]}
//   accounts.add           {name, login, password, confirm, role, owner?} -> Account
//   accounts.update        {login, name?, role?, owner?, disabled?}      -> Account
//                                        (409 "The last owner cannot be disabled.")
//   accounts.resetPassword {login, password, confirm}       -> null
//   (each 403 unless a local owner is signed in; 404 for an unknown login)
#include "core/org/auth_commands.h"

#include <memory>

#include "core/org/auth_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::org {

TV_RECORD(Account, login, name, role, owner, disabled, createdAt)
TV_RECORD(NewAccount, name, login, password, confirm, role, owner)
TV_RECORD(AccountChange, name, role, owner, disabled)
TV_RECORD(ShopSetup, shopName, ownerName, email, password, confirm, branchName, branchCode)

namespace {

Json sessionJson(const Session& session) {
  return Json{{"authToken", session.authToken ? Json(*session.authToken) : Json()},
              {"userData", session.userData},
              {"isAuthenticated", session.isAuthenticated()},
              {"isOfflineMode", session.isOfflineMode},
              {"mode", session.mode},
              {"needsSetup", session.needsSetup}};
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
  router.add("auth.setup", [service](const Json& args) {
    ShopSetup input;
    ipc::readArgs(args, input);
    return service->setup(input);
  });

  router.add("accounts.list", [service](const Json&) {
    const auto accounts = service->accounts();
    return Json{{"accounts", ipc::toJsonList(accounts)}, {"roles", service->roleNames()}};
  });
  router.add("accounts.add", [service](const Json& args) {
    NewAccount input;
    ipc::readArgs(args, input, {"login", "password"});
    return Json(service->addAccount(input));
  });
  router.add("accounts.update", [service](const Json& args) {
    const auto login = ipc::requiredArg<std::string>(args, "login");
    AccountChange change;
    ipc::readArgs(args, change);
    return Json(service->updateAccount(login, change));
  });
  router.add("accounts.resetPassword", [service](const Json& args) {
    const auto login = ipc::requiredArg<std::string>(args, "login");
    service->resetPassword(login, ipc::requiredArg<std::string>(args, "password"),
                           ipc::optionalArg<std::string>(args, "confirm"));
    return Json(nullptr);
  });
}

}  // namespace tradevane::org
