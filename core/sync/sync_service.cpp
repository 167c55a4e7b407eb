/*
 * Keeps the till's identity and head office settings in two JSON stores and runs passes on one
 * background thread. A request marks status_ as running and wakes the worker, which resolves the
 * target and hands runPass callbacks that copy progress, events and the live connection back into
 * the service. mutex_ guards that shared state but is released while a pass or a store read in the
 * worker is under way, so status() can answer meanwhile. Without a request, the worker wakes at
 * intervals and looks for new invoices that call for a pass.
 */
#include "core/sync/sync_service.h"

#include <unistd.h>

#include <cmath>
#include <ctime>

#include "common/text.h"
#include "core/sales/sales_support.h"
#include "core/sync/head_office.h"
#include "core/sync/till_store.h"
#include "db/database_service.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::sync {

namespace {

constexpr const char* kSettingsStore = "settings.json";
constexpr std::size_t kNameLimit = 100;

// A missing key and a value that is not a string both give "", so callers need only one test for
// "not set".
std::string textOf(const std::shared_ptr<platform::KeyValueStore>& store, const char* key) {
  const auto value = store->get(key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string hostName() {
  // The zeroed buffer and the size one short keep the name terminated even if gethostname cuts it.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !*name) return "Till";
  return name;
}

std::string utcNowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

int statusFor(pg::Failure failure) {
  switch (failure) {
    case pg::Failure::Address:
      return 400;
    case pg::Failure::Login:
      return 401;
    case pg::Failure::Unreachable:
      return 503;
    case pg::Failure::Schema:
    case pg::Failure::Setup:
      return 409;
    default:
      return 502;
  }
}

ipc::CommandError asCommandError(const pg::PgError& e) { return ipc::CommandError(statusFor(e.failure()), e.what()); }

}  // namespace

// No thread starts here; the first startPass, or finding the after-sale setting on, starts it.
SyncService::SyncService(db::DatabaseService& databases, platform::StoreService& stores)
    : databases_(databases), stores_(stores) {
  stores_.reserve(kHeadOfficeStore);
}

SyncService::~SyncService() {
  {
    // The flags change under the lock so the worker cannot miss them between testing its condition
    // and going to sleep. The join stays outside the lock, because the worker needs mutex_ to
    // finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stopPass_ = true;
    if (connection_) connection_->abort();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SyncService::ensureIdentity() {
  const auto store = stores_.load(kSettingsStore);
  bool changed = false;
  if (textOf(store, "till_id").empty()) {
    store->set("till_id", sales::support::newUuid());
    changed = true;
  }
  if (text::trim(textOf(store, "till_name")).empty()) {
    store->set("till_name", hostName());
    changed = true;
  }
  if (changed) store->save();
}

SyncSettings SyncService::settings() {
  ensureIdentity();
  const auto local = stores_.load(kSettingsStore);
  const auto office = stores_.load(kHeadOfficeStore);
  SyncSettings out;
  out.url = textOf(office, "url");
  out.configured = !out.url.empty();
  out.hasPassword = !textOf(office, "password").empty();
  out.tillId = textOf(local, "till_id");
  out.tillName = textOf(local, "till_name");
  const auto after = local->get("sync_after_sale");
  out.afterSale = after && after->is_boolean() && after->get<bool>();
  const auto db = databases_.get();
  if (till::installed(*db)) {
    auto hold = db->hold();
    // A number of 0 means the head office has not numbered this till, and tillNo stays empty.
    if (const std::int64_t n = till::stateInt(*db, "till_no", 0)) out.tillNo = n;
  }
  return out;
}

// Name and address are both checked before the input changes either store, so refused input leaves
// the settings as they were. An empty name keeps the present one.
SyncSettings SyncService::saveSettings(const SettingsInput& input) {
  ensureIdentity();
  const std::string name = text::trim(input.tillName);
  if (text::charCount(name) > kNameLimit) throw ipc::CommandError(400, "The till's name must be at most 100 characters.");
  const auto local = stores_.load(kSettingsStore);
  const auto office = stores_.load(kHeadOfficeStore);
  const std::string url = text::trim(input.url);
  if (url.empty()) {
    office->erase("url");
    office->erase("password");
  } else {
    pg::Address address;
    try {
      address = pg::parseAddress(url);
    } catch (const pg::PgError& e) {
      throw asCommandError(e);
    }
    // Must be compared before the new url is stored below.
    const bool sameAddress = address.url == textOf(office, "url");
    std::optional<std::string> password = input.password;
    // A password given in its own field wins over one inside the address. An explicit "" counts as
    // given too, so it erases the stored password even when the address carries one.
    if (address.password && !password) password = address.password;
    if (password) {
      if (password->empty()) {
        office->erase("password");
      } else {
        office->set("password", *password);
      }
    } else if (!sameAddress) {
      // A stored password is only ever sent to the address it was given for.
      office->erase("password");
    }
    office->set("url", address.url);
  }
  office->save();
  if (!name.empty()) local->set("till_name", name);
  local->set("sync_after_sale", input.afterSale);
  local->save();
  if (input.afterSale && !url.empty()) startWorker();
  return settings();
}

ConnectionReport SyncService::testConnection(const ConnectionInput& input) {
  ensureIdentity();
  const auto office = stores_.load(kHeadOfficeStore);
  const std::string stored = textOf(office, "url");
  const std::string url = input.url ? text::trim(*input.url) : stored;
  if (url.empty()) throw ipc::CommandError(400, "No head office is configured: enter its postgresql:// address.");
  try {
    const pg::Address address = pg::parseAddress(url);
    std::optional<std::string> password = input.password;
    if (password && password->empty()) password.reset();
    if (!password) password = address.password;
    // The order is the typed password, the one in the address, then the stored one, and that last
    // only for the stored address. Unlike in saveSettings, an empty typed password here means none
    // was given.
    if (!password && address.url == stored && !textOf(office, "password").empty()) password = textOf(office, "password");
    pg::ConnectOptions options;
    options.statementTimeoutSeconds = 20;
    pg::Connection conn(address, password, options);
    const HeadOfficeInfo info = checkHeadOffice(conn);
    ConnectionReport report;
    report.schemaVersion = info.version;
    report.tills = conn.exec("SELECT count(*) FROM tradevane.tills").integer(0, 0);
    const pg::Result mine = conn.exec("SELECT till_no FROM tradevane.tills WHERE till_id = $1::uuid",
                                      {textOf(stores_.load(kSettingsStore), "till_id")});
    if (mine.rows() > 0) report.tillNo = mine.integer(0, 0);
    report.message = "Connected to " + address.display + ": schema version " + std::to_string(info.version) + ", " +
                     std::to_string(report.tills) + (report.tills == 1 ? " till" : " tills") + " known" +
                     (report.tillNo ? ", this one is till " + std::to_string(*report.tillNo) : std::string()) + ".";
    return report;
  } catch (const pg::PgError& e) {
    throw asCommandError(e);
  }
}

// Empty when no address is stored. A stored address that does not parse throws PgError, which
// runOnce records as the pass's outcome and runPassHere lets through.
std::optional<SyncService::Target> SyncService::target() {
  ensureIdentity();
  const auto local = stores_.load(kSettingsStore);
  const auto office = stores_.load(kHeadOfficeStore);
  const std::string url = textOf(office, "url");
  if (url.empty()) return std::nullopt;
  Target t;
  t.till = TillIdentity{textOf(local, "till_id"), textOf(local, "till_name")};
  t.headOffice.address = pg::parseAddress(url);
  const std::string password = textOf(office, "password");
  if (!password.empty()) t.headOffice.password = password;
  return t;
}

SyncStatus SyncService::status() {
  SyncStatus out;
  bool afterSale = false;
  {
    const auto office = stores_.load(kHeadOfficeStore);
    const auto local = stores_.load(kSettingsStore);
    const auto after = local->get("sync_after_sale");
    afterSale = after && after->is_boolean() && after->get<bool>();
    std::lock_guard lock(mutex_);
    out = status_;
    out.configured = !textOf(office, "url").empty();
  }
  // startWorker locks mutex_ itself, so it has to come after the block above has released it. This
  // call also gets after-sale passes going again after a restart, once something asks for the
  // status.
  if (afterSale && out.configured) startWorker();
  // 3 of 8 batches is 37.5, shown as 38. With no batches counted, a running pass shows 0 and an
  // idle service 100.
  out.progress = out.batchesTotal > 0 ? static_cast<int>(std::lround(100.0 * out.batchesDone / out.batchesTotal))
                                      : (out.running ? 0 : 100);
  return out;
}

SyncStatus SyncService::startPass() {
  startWorker();
  {
    std::lock_guard lock(mutex_);
    // Running is set here, not by the worker, so a second call joins this pass and the returned
    // status already shows it, without the previous pass's events.
    if (!status_.running) {
      status_.running = true;
      ++status_.passNo;
      status_.batchesDone = status_.batchesTotal = 0;
      status_.stage.clear();
      status_.events.clear();
      requested_ = true;
    }
  }
  wake_.notify_all();
  return status();
}

void SyncService::setAfterSaleTiming(std::chrono::milliseconds quiet, std::chrono::milliseconds poll) {
  std::lock_guard lock(mutex_);
  quiet_ = quiet;
  poll_ = poll;
}

void SyncService::startWorker() {
  std::lock_guard lock(mutex_);
  // The thread stays joinable until the destructor joins it, so at most one is ever made.
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { worker(); });
}

std::optional<std::int64_t> SyncService::lastInvoiceId() {
  try {
    // An empty table gives 0, so the very first sale still counts as newer; a failed query gives
    // no value, and the worker then drops its baseline.
    return databases_.get()->queryInt("SELECT COALESCE(MAX(id), 0) FROM invoices");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void SyncService::worker() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Returns early for a stop or a request; otherwise poll_ has run out and it is time to look
    // for a sale.
    wake_.wait_for(lock, poll_, [this] { return stopping_ || requested_; });
    if (stopping_) break;
    if (!requested_) {
      // A pass shortly after the last sale, when the till asks for one.
      lock.unlock();
      const auto local = stores_.load(kSettingsStore);
      const auto after = local->get("sync_after_sale");
      const bool wanted = after && after->is_boolean() && after->get<bool>() &&
                          !textOf(stores_.load(kHeadOfficeStore), "url").empty();
      const auto last = wanted ? lastInvoiceId() : std::nullopt;
      lock.lock();
      if (!wanted || !last) {
        seenInvoice_.reset();
        saleAt_.reset();
        continue;
      }
      // The first reading is only a baseline, so earlier sales start nothing. With the default
      // times and baseline 40, seeing 41 starts the 5 second quiet period; the look 3 seconds
      // later is too early, the one at 6 seconds starts the pass. Seeing 42 in between would
      // restart the wait.
      if (!seenInvoice_) {
        seenInvoice_ = last;
      } else if (*last > *seenInvoice_) {
        seenInvoice_ = last;
        saleAt_ = std::chrono::steady_clock::now();
      }
      // startPass may have come in while the lock was released. Its running flag sends the loop
      // back to the wait, which returns at once for requested_, and saleAt_ is kept for a later
      // look.
      if (!saleAt_ || std::chrono::steady_clock::now() - *saleAt_ < quiet_ || status_.running) continue;
      saleAt_.reset();
      status_.running = true;
      ++status_.passNo;
      status_.batchesDone = status_.batchesTotal = 0;
      status_.stage.clear();
      status_.events.clear();
    }
    // Cleared before the pass: a request made after runOnce clears running, but before this thread
    // has the lock again, would otherwise be lost.
    requested_ = false;
    lock.unlock();
    runOnce();
    lock.lock();
  }
}

// Called without mutex_, which it and its callbacks take for short moments. Exceptions become an
// outcome here, since one leaving the thread would end the process.
void SyncService::runOnce() {
  PassOutcome out;
  {
    std::lock_guard lock(mutex_);
    out.passNo = status_.passNo;
  }
  bool connected = false;
  try {
    const auto t = target();
    if (!t) {
      out.outcome = "unconfigured";
      out.error = "No head office is configured.";
    } else {
      PassOptions options;
      options.stop = &stopPass_;
      options.onProgress = [this](const PassProgress& p) {
        std::lock_guard lock(mutex_);
        status_.batchesDone = p.batchesDone;
        status_.batchesTotal = p.batchesTotal;
        status_.stage = p.stage;
      };
      options.onEvent = [this](const PassEvent& e) {
        std::lock_guard lock(mutex_);
        status_.events.push_back(e);
      };
      options.onConnection = [this, &connected](pg::Connection* c) {
        std::lock_guard lock(mutex_);
        connection_ = c;
        // Stays true once a connection was reported, even after a null, and so tells "lost" from
        // "offline" below.
        connected = connected || c != nullptr;
        // Covers a connection that opens after the destructor has already looked for one to cut.
        if (c && stopping_) c->abort();
      };
      const auto db = databases_.get();
      const PassResult r = runPass(*db, t->till, t->headOffice, options);
      out.outcome = "ok";
      out.batches = r.batches;
      out.sent = r.sent;
      out.received = r.received;
      out.conflicts = r.conflicts;
    }
  } catch (const pg::PgError& e) {
    out.outcome = e.unreachable() ? (connected ? "lost" : "offline") : "failed";
    out.error = e.what();
  } catch (const std::exception& e) {
    out.outcome = "failed";
    out.error = e.what();
  }
  out.endedAt = utcNowText();
  std::lock_guard lock(mutex_);
  // A pass that threw returned no result, so the batch count comes from the last reported
  // progress.
  if (out.outcome != "ok") out.batches = status_.batchesDone;
  // Changed under the same lock as last, so no status shows the pass ended without its outcome.
  status_.running = false;
  status_.last = out;
}

// Progress goes only to the caller's own callbacks; status_ is left alone.
PassResult SyncService::runPassHere(PassOptions options) {
  const auto t = target();
  if (!t) throw pg::PgError(pg::Failure::Setup, "No head office is configured on this till.");
  const auto db = databases_.get();
  return runPass(*db, t->till, t->headOffice, options);
}

}  // namespace tradevane::sync
