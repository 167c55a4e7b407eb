// tradevane: start-up. Services are registered in a fixed order (HTTP client,
// key-value store, database service, business commands), then the main
// window or the loopback server runs.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <optional>
#include <vector>

#include <sqlite3.h>

#include "core/admin/backup_service.h"
#include "core/core_commands.h"
#include "core/demo/demo_shop.h"
#include "core/org/audit_log.h"
#include "core/org/auth_service.h"
#include "core/org/local_accounts.h"
#include "core/sync/head_office.h"
#include "core/sync/sync_service.h"
#include "db/backup.h"
#include "db/data_folder.h"
#include "db/database.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "host/app_info.h"
#include "host/app_paths.h"
#include "host/assets.h"
#include "common/build_info.h"
#include "platform/http_client.h"
#include "host/options.h"
#include "ipc/router.h"
#include "host/server.h"
#include "platform/store.h"
#include "host/window_module.h"
#include "core/devices/system_printers.h"

namespace host = tradevane::host;
namespace ipc = tradevane::ipc;
namespace platform = tradevane::platform;
namespace build = tradevane::build;
namespace db = tradevane::db;
namespace core = tradevane::core;
namespace org = tradevane::org;
namespace admin = tradevane::admin;
namespace fs = std::filesystem;
namespace office = tradevane::sync;

namespace {

std::string cell(const ipc::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// Lists the migrations applied to pos.db (loading it, so pending ones run first).
int printDbInfo(db::DatabaseService& databases) {
  databases.load(db::kPosDb);
  const ipc::Json rows = databases.select(
      db::kPosDb, std::string("SELECT version, description, success, execution_time FROM ") + db::kMigrationsTable +
                      " ORDER BY version",
      ipc::Json::array());
  std::printf("%-16s  %-7s  %-14s  %s\n", "version", "success", "execution_time", "description");
  for (const auto& row : rows) {
    std::printf("%-16s  %-7s  %-14s  %s\n", cell(row.value("version", ipc::Json())).c_str(),
                cell(row.value("success", ipc::Json())).c_str(), cell(row.value("execution_time", ipc::Json())).c_str(),
                cell(row.value("description", ipc::Json())).c_str());
  }
  std::printf("%zu migrations applied\n", rows.size());
  return 0;
}

// The daily copy starts this long after the program serves, so it never
// competes with the first screen for the disk and the CPU.
constexpr std::chrono::seconds kFirstDailyCopyDelay{20};

// The demo shop's owner signs in with this login.
constexpr const char* kDemoOwner = "owner@demo.shop";

// Fills pos.db with a made-up shop of the asked size, gives it an owner who
// can sign in, and says what it wrote and how to get in.
int buildDemoShop(db::DatabaseService& databases, platform::StoreService& stores, const host::Options& options) {
  const bool generated = !options.demoPassword;
  const std::string password = generated ? org::generatePassword() : *options.demoPassword;
  // Checked before the minutes of writing, not after.
  org::checkNewPassword(password, password);
  org::LocalAccounts accounts(stores);

  tradevane::demo::ShopSize size;
  if (options.demoBranches) size.branches = *options.demoBranches;
  if (options.demoSkus) size.skus = *options.demoSkus;
  if (options.demoCustomers) size.customers = *options.demoCustomers;
  if (options.demoInvoices) size.invoices = *options.demoInvoices;
  if (options.demoRestocks) size.restocks = *options.demoRestocks;
  if (options.demoAccounts) size.accounts = *options.demoAccounts;
  if (options.demoVoucherLines) size.voucherLines = *options.demoVoucherLines;
  if (options.demoAccounts == 0 && !options.demoVoucherLines) size.voucherLines = 0;  // no book asked for
  if (options.demoAssets) size.assets = *options.demoAssets;
  if (options.demoDeals) size.deals = *options.demoDeals;
  const auto started = std::chrono::steady_clock::now();
  const auto shop = tradevane::demo::buildShop(*databases.get(db::kPosDb), size);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("demo shop written in %.1f s: %lld products, %lld SKUs, %lld customers, %lld invoices with %lld lines, "
              "%lld purchase orders (%lld received), %lld ledger rows, %lld accounts, %lld vouchers with %lld lines, "
              "%lld rental assets, %lld hire deals (%lld open) with %lld items\n",
              seconds, static_cast<long long>(shop.products), static_cast<long long>(shop.skus),
              static_cast<long long>(shop.customers), static_cast<long long>(shop.invoices),
              static_cast<long long>(shop.invoiceLines), static_cast<long long>(shop.purchaseOrders),
              static_cast<long long>(shop.receivedOrders), static_cast<long long>(shop.ledgerRows),
              static_cast<long long>(shop.accounts), static_cast<long long>(shop.vouchers),
              static_cast<long long>(shop.voucherLines), static_cast<long long>(shop.assets),
              static_cast<long long>(shop.deals), static_cast<long long>(shop.openDeals),
              static_cast<long long>(shop.dealItems));

  if (accounts.find(kDemoOwner)) {
    accounts.resetPassword(kDemoOwner, password, password);
  } else {
    accounts.create(org::NewAccount{"Demo Owner", kDemoOwner, password, password, "Admin", true});
  }
  std::printf("Sign in as %s with the password %s%s\n", kDemoOwner, password.c_str(),
              generated ? " (shown only now; tradevane reset-password changes it)" : "");
  return 0;
}

// Reads a line from the terminal without showing it; from standard input as
// it comes when that is not a terminal (scripts).
std::optional<std::string> askSecret(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  }
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A forgotten password, set again by someone at this computer (who already
// has the files); the access log says it happened.
int resetPassword(db::DatabaseService& databases, platform::StoreService& stores, const std::string& login) {
  org::LocalAccounts accounts(stores);
  const auto account = accounts.find(login);
  if (!account) {
    std::fprintf(stderr, "tradevane: no sign-in account %s on this computer\n", org::normaliseLogin(login).c_str());
    return 1;
  }
  const auto password = askSecret(("New password for " + account->login + ": ").c_str());
  const auto confirm = password ? askSecret("Repeat it: ") : std::nullopt;
  if (!password || !confirm) {
    std::fputs("tradevane: no password given; nothing changed\n", stderr);
    return 1;
  }
  try {
    accounts.resetPassword(account->login, *password, *confirm);
  } catch (const org::AccountError& e) {
    std::fprintf(stderr, "tradevane: %s Nothing changed.\n", e.what());
    return 1;
  }
  try {
    const auto db = databases.get(db::kPosDb);
    db::Transaction tx(*db);
    tradevane::audit::record(*db, org::kPasswordReset, "accounts", 0, std::nullopt,
                             ipc::Json{{"user", "command line"}, {"account", account->login}});
    tx.commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tradevane: the access log was not written: %s\n", e.what());
  }
  std::printf("The password of %s is changed.\n", account->login.c_str());
  return 0;
}

// The folders that may hold copies of this shop: the local one, and the chosen one.
std::vector<fs::path> backupFolders(const admin::BackupService& backups) {
  std::vector<fs::path> folders{backups.localFolder()};
  if (auto chosen = backups.chosenFolder()) folders.push_back(*chosen);
  return folders;
}

bool anyCopies(const std::vector<fs::path>& folders) {
  for (const auto& folder : folders) {
    if (!db::listCopies(folder).empty()) return true;
  }
  return false;
}

// Before anything opens pos.db: takes the data folder (a restore cannot run
// under a running program), puts a copy marked "Restore at next start" in
// place, and makes sure the file is one this program may open. A damaged or
// foreign file, or a lost one whose copies exist, stops the start with a
// message naming the copies and the restore command: a new empty database is
// never made over it. Answers the exit code when the start must stop.
std::optional<int> prepareShop(const host::AppPaths& paths, const host::Options& options, db::DatabaseService& databases,
                               admin::BackupService& backups, std::optional<db::DataFolderLock>& lock) {
  const fs::path& dir = paths.configDir;
  if (dir.empty()) return std::nullopt;  // the database service reports it
  try {
    if (const auto pending = db::pendingRestore(dir)) {
      if (auto alone = db::DataFolderLock::exclusive(dir)) {
        try {
          const auto result = db::restoreDatabase(*pending, databases.fileOf(db::kPosDb), backups.localFolder(),
                                                  db::posMigrations(), std::chrono::system_clock::now());
          std::string text = "Restored " + pending->filename().string() + " at start";
          backups.setStartNotice(text + ".");
          if (result.keptAside) text += "; the earlier pos.db is kept as " + result.keptAside->filename().string();
          std::cerr << "tradevane: " << text << ".\n";
        } catch (const std::exception& e) {
          backups.setStartNotice(std::string("Restore at start refused: ") + e.what());
          std::cerr << "tradevane: the restore at start did not happen: " << e.what() << "\n";
        }
        db::clearPendingRestore(dir);
        alone->share();
        lock = std::move(*alone);
      }
    }
    if (!lock) lock = db::DataFolderLock::shared(dir, std::chrono::seconds(10));
  } catch (const db::BackupError& e) {
    std::cerr << "tradevane: " << e.what() << "\n";
    return 1;
  }

  const fs::path file = databases.fileOf(db::kPosDb);
  std::string finding;
  switch (db::inspectDatabaseFile(file)) {
    case db::FileState::NotADatabase:
      finding = "is not a Tradevane database (it is not a SQLite file)";
      break;
    case db::FileState::Suspicious:
      if (const auto check = db::checkFile(file, true); !check.ok) finding = "is damaged (" + check.detail + ")";
      break;
    case db::FileState::Empty:
      if (anyCopies(backupFolders(backups))) finding = "is empty (0 bytes)";
      break;
    case db::FileState::Missing:
      if (anyCopies(backupFolders(backups))) finding = "is missing (to start a new, empty shop instead, move the backups away)";
      break;
    case db::FileState::Sound:
      break;
  }
  if (finding.empty()) {
    try {
      databases.get(db::kPosDb);
    } catch (const db::DbError& e) {
      const int primary = e.code() & 0xff;
      if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) throw;
      finding = std::string("is damaged (") + e.what() + ")";
    }
  }
  if (finding.empty()) return std::nullopt;
  std::cerr << "tradevane: " << db::damagedDatabaseMessage(file, finding, backupFolders(backups), options.dataDir);
  return 1;
}

// tradevane restore FILE: only while no program uses the data folder.
int restoreCommand(const host::AppPaths& paths, const host::Options& options, db::DatabaseService& databases,
                   admin::BackupService& backups) {
  auto lock = db::DataFolderLock::exclusive(paths.configDir);
  if (!lock) {
    std::cerr << "tradevane: Tradevane is running on " << paths.configDir.string()
              << ". Close it first, or choose \"Restore at next start\" on its Backups screen. Nothing was changed.\n";
    return 1;
  }
  fs::path copy = options.restoreFile;
  std::error_code ec;
  // A bare name as the Backups screen lists it: looked up in the backup folders.
  if (!fs::exists(copy, ec) && !copy.has_parent_path()) {
    for (const auto& folder : backupFolders(backups)) {
      if (fs::exists(folder / copy, ec)) {
        copy = folder / copy;
        break;
      }
    }
  }
  copy = fs::absolute(copy, ec);
  try {
    const auto result = db::restoreDatabase(copy, databases.fileOf(db::kPosDb), backups.localFolder(),
                                            db::posMigrations(), std::chrono::system_clock::now());
    if (db::pendingRestore(paths.configDir)) {
      db::clearPendingRestore(paths.configDir);
      std::printf("The restore marked for the next start is cancelled.\n");
    }
    std::printf("Restored %s as %s.\n", copy.string().c_str(), databases.fileOf(db::kPosDb).string().c_str());
    if (result.keptAside) std::printf("The earlier pos.db is kept as %s.\n", result.keptAside->string().c_str());
    return 0;
  } catch (const db::BackupError& e) {
    std::cerr << "tradevane: " << e.what() << "\n";
    return 1;
  }
}

// Creates or migrates the head office's schema. A password the address does
// not carry (nor PGPASSWORD or ~/.pgpass) is asked on the terminal.
int initHeadOffice(const std::string& url) {
  try {
    const office::pg::Address address = office::pg::parseAddress(url);
    std::optional<std::string> password = address.password;
    std::unique_ptr<office::pg::Connection> conn;
    try {
      conn = std::make_unique<office::pg::Connection>(address, password);
    } catch (const office::pg::PgError& e) {
      if (e.failure() != office::pg::Failure::Login || password) throw;
      password = askSecret(("Password for " + address.display + ": ").c_str());
      if (!password) throw;
      conn = std::make_unique<office::pg::Connection>(address, password);
    }
    const office::InitResult result = office::initHeadOffice(*conn);
    if (result.from == 0) {
      std::printf("The head office at %s now has the Tradevane schema, version %d (shop %s).\n",
                  address.display.c_str(), result.to, result.shopId.c_str());
    } else if (result.from == result.to) {
      std::printf("The head office at %s is up to date: schema version %d (shop %s).\n", address.display.c_str(),
                  result.to, result.shopId.c_str());
    } else {
      std::printf("The head office at %s went from schema version %d to %d (shop %s).\n", address.display.c_str(),
                  result.from, result.to, result.shopId.c_str());
    }
    return 0;
  } catch (const office::pg::PgError& e) {
    std::fprintf(stderr, "tradevane: %s\n", e.what());
    return 1;
  }
}

// One pass from the command line, with a line per batch.
int headOfficePass(office::SyncService& service, const host::Options& options) {
  office::PassOptions pass;
  if (options.batchRows) pass.entityBatch = pass.ledgerBatch = *options.batchRows;
  pass.onProgress = [](const office::PassProgress& p) {
    std::printf("batch %d/%d %s\n", p.batchesDone, p.batchesTotal, p.stage.c_str());
    std::fflush(stdout);
  };
  try {
    const office::PassResult r = service.runPassHere(pass);
    std::printf("Pass done as till %lld: %d batches, %lld rows sent, %lld received, %lld conflicts.\n",
                static_cast<long long>(r.tillNo), r.batches, static_cast<long long>(r.sent),
                static_cast<long long>(r.received), static_cast<long long>(r.conflicts));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tradevane: %s\n", e.what());
    return 1;
  }
}

// Serves until SIGINT or SIGTERM, then stops cleanly so pending store writes land.
int serve(host::Server& server, int port) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const int bound = server.bind(port);
  (void)bound;
  std::thread waiter([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  std::printf("Tradevane is serving at %s\n", server.launchUrl().c_str());
  std::fflush(stdout);
  server.run();
  // run() may also end on its own (a fatal socket error): release the waiter.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  try {
    options = host::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const host::OptionsError& e) {
    std::cerr << "tradevane: " << e.what() << "\nTry 'tradevane --help' for more information.\n";
    return 2;
  }
  if (options.mode == host::Options::Mode::Help) {
    std::cout << host::usageText(build::kDefaultPort);
    return 0;
  }
  if (options.mode == host::Options::Mode::Version) {
    std::cout << build::kProductName << " " << build::kVersion << "\n";
    return 0;
  }
  if (options.mode == host::Options::Mode::HeadOfficeInit) return initHeadOffice(options.headOfficeUrl);

  try {
    const host::AppPaths paths = host::resolveAppPaths(options.dataDir);
    ipc::Router router;

    // 1. The migration list of pos.db.
    std::vector<db::Migration> migrations = db::posMigrations();
    // 2. HTTP client service.
    const platform::HttpClient http = platform::HttpClient::fromEnvironment();
    platform::registerHttpCommands(router, http);
    // 3. Key-value store service.
    platform::StoreService stores(paths.dataDir);
    platform::registerStoreCommands(router, stores);
    // 4. Database service; nothing is opened until the first load.
    db::DatabaseService databases(paths.configDir);
    databases.registerMigrations(db::kPosDb, std::move(migrations));
    databases.registerIndexes(db::kPosDb, db::posIndexes());
    db::registerSqlCommands(router, databases);
    admin::BackupService backups(databases, &stores);
    // 5. The head office's passes (a thread of their own, started when needed).
    office::SyncService syncService(databases, stores);
    // The desktop's printers: the window lists them while it runs.
    tradevane::devices::SystemPrinters systemPrinters;
    core::CoreContext context{databases, &stores, &http, &backups, &syncService, &systemPrinters};
    core::registerCoreCommands(router, context);
    host::registerAppInfoCommands(router);

    if (options.mode == host::Options::Mode::Commands) {
      for (const std::string& name : router.names()) std::cout << name << "\n";
      return 0;
    }
    if (options.mode == host::Options::Mode::Restore) return restoreCommand(paths, options, databases, backups);
    std::optional<db::DataFolderLock> lock;
    if (const auto stop = prepareShop(paths, options, databases, backups, lock)) return *stop;

    if (options.mode == host::Options::Mode::DbInfo) return printDbInfo(databases);
    if (options.mode == host::Options::Mode::DemoData) return buildDemoShop(databases, stores, options);
    if (options.mode == host::Options::Mode::ResetPassword) return resetPassword(databases, stores, options.login);
    if (options.mode == host::Options::Mode::HeadOfficePass) return headOfficePass(syncService, options);

    // The till's id is made at its first start.
    syncService.ensureIdentity();

    // 6. Configuration: window record, page set, access token.
    host::WindowRecord window;
    window.title = build::kWindowTitle;
    host::ServerConfig serverConfig;
    serverConfig.pages = host::embeddedPages();
    serverConfig.token = host::tokenFromEnvironment();
    host::Server server(router, serverConfig);

    // 7. The window loop, or serving when asked to or when there is no display.
    // The daily copy waits until the first screen is up, then runs in the background.
    backups.startDaily(kFirstDailyCopyDelay);
    if (options.mode == host::Options::Mode::Serve || !host::displayAvailable()) {
      if (options.mode != host::Options::Mode::Serve) std::cerr << "tradevane: no display found; serving instead\n";
      return serve(server, options.port.value_or(build::kDefaultPort));
    }
    server.bind(options.port.value_or(0));
    server.start();
    try {
      host::runWindow(window, server.launchUrl(), serverConfig.pages, &systemPrinters);
    } catch (const std::exception& e) {
      std::cerr << "error while running the application: " << e.what() << std::endl;
      std::_Exit(1);
    }
    server.stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tradevane: " << e.what() << "\n";
    return 1;
  }
}
