#pragma once
// The till's side of the head office: its identity and settings, and passes
// run on a thread of their own so that nothing at the counter waits for the
// network. One pass at a time; a pass asked for while one runs joins it.
//
// Where things are kept:
//   settings.json     till_id (a UUID made at the first start), till_name,
//                     sync_after_sale
//   head_office.json  url (without any password) and password; reserved from
//                     the store.* commands, mode 0600
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/sync/sync_pass.h"

namespace tradevane::db {
class DatabaseService;
}
namespace tradevane::platform {
class StoreService;
}

namespace tradevane::sync {

inline constexpr const char* kHeadOfficeStore = "head_office.json";

struct SyncSettings {
  bool configured = false;
  std::string url;  // as stored: never with a password
  bool hasPassword = false;
  std::string tillId;
  std::string tillName;
  bool afterSale = false;
  std::optional<std::int64_t> tillNo;  // once the head office numbered this till
};

struct SettingsInput {
  std::string url;                      // "" forgets the head office
  std::optional<std::string> password;  // none keeps the stored one (same address only); "" forgets it
  std::string tillName;
  bool afterSale = false;
};

struct ConnectionInput {
  std::optional<std::string> url;  // none: the stored one
  std::optional<std::string> password;
};

struct ConnectionReport {
  std::string message;
  int schemaVersion = 0;
  std::int64_t tills = 0;
  std::optional<std::int64_t> tillNo;  // this till's number, when it has one there
};

// How the last pass ended.
struct PassOutcome {
  int passNo = 0;
  // "ok"; "offline" (the head office could not be reached: nothing changed);
  // "lost" (the line dropped during the pass); "failed"; "unconfigured".
  std::string outcome;
  std::string error;
  std::string endedAt;  // ISO 8601 UTC
  int batches = 0;
  std::int64_t sent = 0, received = 0, conflicts = 0;
};

struct SyncStatus {
  bool configured = false;
  bool running = false;
  int passNo = 0;  // passes started in this run (the running one included)
  int batchesDone = 0;
  int batchesTotal = 0;
  int progress = 0;  // percent of the batches done
  std::string stage;
  std::vector<PassEvent> events;  // of the running (or last) pass, in order
  std::optional<PassOutcome> last;
};

class SyncService {
 public:
  SyncService(db::DatabaseService& databases, platform::StoreService& stores);
  ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Makes the till's id (and a name) if this computer has none yet.
  void ensureIdentity();

  SyncSettings settings();
  // Throws ipc::CommandError (400) for an address the rules refuse.
  SyncSettings saveSettings(const SettingsInput& input);
  // Connects and checks the head office's schema; throws ipc::CommandError
  // with the reason a person can act on. Writes nothing anywhere.
  ConnectionReport testConnection(const ConnectionInput& input);

  SyncStatus status();
  // Starts a pass on the service's thread unless one is running; answers at once.
  SyncStatus startPass();
  // A pass on the calling thread (the command line); throws what runPass throws.
  PassResult runPassHere(PassOptions options);

  // For the passes after a sale: how long after the last sale, and how often
  // the thread looks for one.
  void setAfterSaleTiming(std::chrono::milliseconds quiet, std::chrono::milliseconds poll);

 private:
  struct Target {
    TillIdentity till;
    HeadOfficeTarget headOffice;
  };
  std::optional<Target> target();
  void worker();
  void startWorker();
  void runOnce();
  std::optional<std::int64_t> lastInvoiceId();

  db::DatabaseService& databases_;
  platform::StoreService& stores_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool requested_ = false;
  bool stopping_ = false;
  std::atomic<bool> stopPass_{false};
  pg::Connection* connection_ = nullptr;  // of the running pass, under mutex_
  SyncStatus status_;
  std::chrono::milliseconds quiet_{5000};
  std::chrono::milliseconds poll_{3000};
  std::optional<std::int64_t> seenInvoice_;
  std::optional<std::chrono::steady_clock::time_point> saleAt_;
};

}  // namespace tradevane::sync
