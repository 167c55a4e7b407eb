/*
 * Keeps JSON objects in memory, each backed by one file, and offers them as router commands. A
 * service maps normalised relative paths to shared stores; a store guards its entries with its own
 * mutex, and each write replaces the whole file through a temporary one. With automatic saving on,
 * a change sets a due time and hands the store to a single background thread, which writes it once
 * changes have paused. Locks are taken in a fixed order, the store's before the saver's.
 */
#include "platform/store.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tradevane::platform {

using ipc::requireArg;
using ipc::stringArg;

namespace fs = std::filesystem;

namespace {

// Used when a caller asks for automatic saving with true instead of a number.
constexpr std::chrono::milliseconds kDefaultAutoSave{100};

// The last part of the path only: the data folder's absolute path is no
// business of whoever reads the error.
std::runtime_error systemError(const std::string& what, const fs::path& path) {
  // Reads errno, so it has to be called before another system call can overwrite it.
  return std::runtime_error(what + " " + path.filename().string() + ": " + std::strerror(errno));
}

void writeAll(int fd, const std::string& data, const fs::path& path) {
  size_t written = 0;
  while (written < data.size()) {
    // write() may take fewer bytes than offered, so the loop continues from where it stopped; an
    // interruption by a signal is simply retried.
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemError("cannot write", path);
    }
    written += static_cast<size_t>(n);
  }
}

// A missing or blank file gives the defaults. Otherwise the file's object is used alone: defaults
// are not merged in, so a key absent from the file stays absent.
Json readStoreFile(const fs::path& file, const Json& defaults) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return defaults;
  if (!fs::is_regular_file(file, ec)) {
    throw std::runtime_error("cannot read store " + file.filename().string() + ": not a file");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read store " + file.filename().string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return defaults;
  Json parsed;
  try {
    parsed = Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw std::runtime_error("store " + file.filename().string() + " is not valid JSON: " + e.what());
  }
  if (!parsed.is_object()) throw std::runtime_error("store " + file.filename().string() + " does not hold a JSON object");
  return parsed;
}


// Creates the missing folders of a path, each readable by the user alone.
void createPrivateFolders(const fs::path& folder) {
  fs::path built;
  for (const auto& part : folder) {
    built /= part;
    // Folders are made from the top down: "/a/b" tries "/", "/a" and "/a/b". One that exists
    // already reports EEXIST and keeps its mode.
    if (::mkdir(built.c_str(), S_IRWXU) == 0) {
      // The umask may have taken bits away, never added any: set exactly.
      ::chmod(built.c_str(), S_IRWXU);
    } else if (errno != EEXIST) {
      throw systemError("cannot create folder", built);
    }
  }
  std::error_code ec;
  // EEXIST is also what mkdir reports when a plain file has the name, so the final path is checked
  // to be a folder.
  if (!fs::is_directory(folder, ec)) {
    throw std::runtime_error("cannot create folder " + folder.filename().string() + ": not a folder");
  }
}

// One thread writes the automatic saves of every store, each when it falls
// due; it starts with the first change that needs it. A thread per store
// would cost one thread for every file a caller opens.
class AutoSaver {
 public:
  // Never destroyed: a store may outlive static destruction.
  static AutoSaver& instance() {
    static AutoSaver* saver = new AutoSaver;
    return *saver;
  }

  // Called with the store's lock held. A store has one entry at most, so a new time overwrites the
  // old one, and the wake-up makes the thread work out its next deadline again.
  void schedule(KeyValueStore* store, std::chrono::steady_clock::time_point dueAt) {
    std::lock_guard lock(mutex_);
    due_[store] = dueAt;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

  // After this returns the saver neither calls nor will call the store.
  void cancel(KeyValueStore* store) {
    std::unique_lock lock(mutex_);
    due_.erase(store);
    idle_.wait(lock, [&] { return saving_ != store; });
  }

 private:
  // Each pass starts over from the state of due_, so spurious wake-ups and changed times need no
  // special handling. The earliest entry is found by a plain scan.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (due_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto next = due_.begin();
      for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->second < next->second) next = it;
      }
      if (std::chrono::steady_clock::now() < next->second) {
        wake_.wait_until(lock, next->second);
        continue;
      }
      KeyValueStore* store = next->first;
      // Removed before the write, so a change made during it can add a fresh entry that is not
      // lost afterwards.
      due_.erase(next);
      // The store's own lock is taken outside this one: a change takes the
      // store's lock first, then this one to schedule.
      saving_ = store;
      lock.unlock();
      store->saveIfDue();
      lock.lock();
      saving_ = nullptr;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<KeyValueStore*, std::chrono::steady_clock::time_point> due_;
  KeyValueStore* saving_ = nullptr;
  std::thread thread_;
};

}  // namespace

// The data goes to a temporary file that is then renamed over the target, so a reader sees the old
// content or the new, never half of it. Flushing before the rename keeps a crash from leaving the
// new name on unwritten data.
void writeFileAtomically(const fs::path& file, const std::string& data) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  createPrivateFolders(folder);

  // "settings.json" gives ".settings.json.tmp-XXXXXX"; mkstemp replaces the six X in place, so
  // pattern holds the real name afterwards. The file shares the target's folder because rename
  // cannot cross file systems.
  std::string hidden = ".";
  hidden += file.filename().string();
  hidden += ".tmp-XXXXXX";
  std::string pattern = (folder / hidden).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw systemError("cannot create a temporary file in", folder);
  const fs::path tmp = pattern;
  try {
    // Sets the final mode on the open file, before any data is in it: read and write for the owner
    // alone.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) throw systemError("cannot set the mode of", tmp);
    writeAll(fd, data, tmp);
    if (::fsync(fd) != 0) throw systemError("cannot flush", tmp);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // close() can still report a failed write, so the target is replaced only after it succeeds.
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw systemError("cannot close", tmp);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    // unlink may change errno, which systemError needs for the reason the rename failed.
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    throw systemError("cannot replace", file);
  }
  // The rename itself must reach the disk too.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

KeyValueStore::KeyValueStore(fs::path file, StoreOptions options) : file_(std::move(file)), options_(std::move(options)) {
  if (!options_.defaults.is_object()) options_.defaults = Json::object();
  // The defaults are checked up front because they become the contents when the file is missing or
  // blank and whenever reset() is called.
  if (options_.check) options_.check(options_.defaults);
  entries_ = readStoreFile(file_, options_.defaults);
}

KeyValueStore::~KeyValueStore() {
  // Must come before the lock is taken, since cancel() waits for a running save that needs the
  // same mutex. Afterwards the saver no longer touches this object.
  if (options_.autoSave) AutoSaver::instance().cancel(this);
  std::lock_guard lock(mutex_);
  // A change still waiting for its automatic save is written now. Without automatic saving dueAt_
  // is never set, so unsaved changes are dropped.
  if (!dueAt_) return;
  // An exception leaving a destructor would end the program, so a failure is only reported.
  try {
    writeLocked();
  } catch (const std::exception& e) {
    std::cerr << "store " << file_.filename().string() << ": automatic save failed: " << e.what() << "\n";
  }
}

void KeyValueStore::saveIfDue() {
  // The saver's entry may be out of date by the time this lock is obtained, so dueAt_ decides. If
  // a change has moved it, that change has also scheduled a new entry.
  std::lock_guard lock(mutex_);
  // A later change has moved the write back, or save() has written already.
  if (!dueAt_ || std::chrono::steady_clock::now() < *dueAt_) return;
  try {
    writeLocked();
  } catch (const std::exception& e) {
    // A failed automatic save is not repeated on its own: the entries stay in memory, and the next
    // change or save() tries again.
    dueAt_.reset();
    std::cerr << "store " << file_.filename().string() << ": automatic save failed: " << e.what() << "\n";
  }
}

// Expects the mutex to be held. With a 100 ms delay, changes at 0, 60 and 120 ms lead to one write
// at about 220 ms.
void KeyValueStore::changed() {
  if (!options_.autoSave) return;
  // Each change moves the write back: one write after a burst of changes.
  dueAt_ = std::chrono::steady_clock::now() + *options_.autoSave;
  AutoSaver::instance().schedule(this, *dueAt_);
}

// Expects the mutex to be held. The due time is cleared only after the write has succeeded, so
// when save() throws, a pending automatic save stays pending.
void KeyValueStore::writeLocked() {
  writeFileAtomically(file_, entries_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  dueAt_.reset();
}

// An absent key gives nullopt, while a key stored with null gives a JSON null. The value is a
// copy, so later changes do not reach it.
std::optional<Json> KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return *it;
}

// Expects the mutex to be held. The check runs before the assignment, so when it throws, entries_
// and the due time stay as they were.
void KeyValueStore::replaceLocked(Json entries) {
  if (options_.check) options_.check(entries);
  entries_ = std::move(entries);
  changed();
}

void KeyValueStore::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  // The check judges whole contents, so the change is tried on a copy. Without a check the copy is
  // spared and the value is set in place.
  if (options_.check) {
    Json next = entries_;
    next[key] = std::move(value);
    replaceLocked(std::move(next));
    return;
  }
  entries_[key] = std::move(value);
  changed();
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

bool KeyValueStore::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Erasing an absent key changes nothing and therefore schedules no write.
  if (!entries_.contains(key)) return false;
  Json next = entries_;
  next.erase(key);
  replaceLocked(std::move(next));
  return true;
}

void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  replaceLocked(Json::object());
}

void KeyValueStore::reset() {
  std::lock_guard lock(mutex_);
  replaceLocked(options_.defaults);
}

// Returns a snapshot taken under the lock. values() and entries() walk the object in the same
// order.
std::vector<std::string> KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<Json> KeyValueStore::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& value : entries_) out.push_back(value);
  return out;
}

std::vector<std::pair<std::string, Json>> KeyValueStore::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Json>> out;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) out.emplace_back(it.key(), it.value());
  return out;
}

std::size_t KeyValueStore::length() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Drops changes that were not saved, along with their pending write. If reading throws, both
// survive, because the assignment comes after it.
void KeyValueStore::reload() {
  std::lock_guard lock(mutex_);
  entries_ = readStoreFile(file_, options_.defaults);
  dueAt_.reset();
}

// Writes at once, with or without automatic saving, and throws on failure.
void KeyValueStore::save() {
  std::lock_guard lock(mutex_);
  writeLocked();
}

StoreService::StoreService(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

// An empty data folder means none is known; without this test the path would be taken relative to
// the current folder.
fs::path StoreService::resolve(const std::string& path) const {
  if (dataDir_.empty()) throw CommandError(500, "No App data path was found!");
  return dataDir_ / key(path);
}

// Gives one name for every spelling of a path: "a/./b.json" and "a//b.json" both become
// "a/b.json". Stores, checks and reserved names are all filed under it, so they agree on which
// file is meant.
std::string StoreService::key(const std::string& path) const {
  // First, so that no other message repeats a path of any length.
  if (path.size() > kMaxStorePath) {
    throw CommandError(400, "store path is too long: at most " + std::to_string(kMaxStorePath) + " bytes (it has " +
                                std::to_string(path.size()) + ")");
  }
  const fs::path relative(path);
  if (path.empty() || relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
    throw CommandError(400, "store path must be relative to the data folder: '" + path + "'");
  }
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
    throw CommandError(400, "invalid store path '" + path + "'");
  }
  for (const auto& part : relative) {
    // Refused wherever it occurs, so even "a/../b.json", which would stay inside, is turned down.
    if (part == "..") throw CommandError(400, "store path must stay inside the data folder: '" + path + "'");
  }
  const fs::path normal = relative.lexically_normal();
  // Catches "." and paths such as "a/" or "a/.", which name a folder and no file.
  if (normal.empty() || normal == "." || !normal.has_filename()) {
    throw CommandError(400, "store path must name a file: '" + path + "'");
  }
  return normal.generic_string();
}

void StoreService::reserve(const std::string& path) {
  const std::string name = key(path);
  std::lock_guard lock(mutex_);
  reserved_.insert(name);
}

void StoreService::reserveDatabase(const std::string& file) {
  // SQLite keeps these companion files next to a database, so "app.db" also reserves "app.db-wal",
  // "app.db-shm" and "app.db-journal".
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) reserve(file + suffix);
}

// Takes effect when the path is first loaded. A store that is already open keeps the check it was
// opened with, so register checks before loading.
void StoreService::setCheck(const std::string& path, StoreCheck check) {
  const std::string name = key(path);
  std::lock_guard lock(mutex_);
  checks_[name] = std::move(check);
}

bool StoreService::isReserved(const std::string& path) const {
  const std::string name = key(path);
  std::set<std::string> reserved;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the file system lookups below run without the lock.
    reserved = reserved_;
  }
  if (reserved.empty()) return false;
  if (reserved.count(name)) return true;
  if (dataDir_.empty()) return false;
  // A link (or a linked folder) may name the same file by another path.
  std::error_code ec;
  // weakly_canonical resolves links in the part of the path that exists and normalises the rest,
  // so files not yet created can be compared too.
  const fs::path target = fs::weakly_canonical(dataDir_ / name, ec);
  if (ec) return false;
  for (const std::string& other : reserved) {
    std::error_code otherEc;
    if (fs::weakly_canonical(dataDir_ / other, otherEc) == target && !otherEc) return true;
  }
  return false;
}

std::shared_ptr<KeyValueStore> StoreService::load(const std::string& path, const StoreOptions& options) {
  const std::string name = key(path);
  const fs::path file = resolve(path);
  // Held while the file is read, so two callers loading the same path at once end up sharing one
  // store. If reading throws, nothing is registered.
  std::lock_guard lock(mutex_);
  // A store that is already open is returned as it is, and the options of this call are ignored.
  if (auto it = stores_.find(name); it != stores_.end()) return it->second;
  StoreOptions checked = options;
  // A check registered for the path takes the place of one given in the options.
  if (auto it = checks_.find(name); it != checks_.end()) checked.check = it->second;
  auto store = std::make_shared<KeyValueStore>(file, std::move(checked));
  stores_.emplace(name, store);
  return store;
}

std::shared_ptr<KeyValueStore> StoreService::find(const std::string& path) const {
  const std::string name = key(path);
  std::lock_guard lock(mutex_);
  auto it = stores_.find(name);
  return it == stores_.end() ? nullptr : it->second;
}

namespace {

// Absent or null settings leave the values StoreOptions starts with; a wrong type is a 400.
StoreOptions parseStoreOptions(const Json& args) {
  StoreOptions options;
  if (!args.contains("options") || args.at("options").is_null()) return options;
  const Json& given = args.at("options");
  if (!given.is_object()) throw CommandError(400, "argument options must be an object");
  if (given.contains("autoSave")) {
    const Json& autoSave = given.at("autoSave");
    // true means 100 ms. A number is cut to whole milliseconds, 250.7 to 250, and 0 makes the
    // write due at once.
    if (autoSave.is_boolean()) {
      if (autoSave.get<bool>()) options.autoSave = kDefaultAutoSave;
    } else if (autoSave.is_number()) {
      const double ms = autoSave.get<double>();
      if (ms < 0 || ms > 3'600'000) throw CommandError(400, "options.autoSave must be between 0 and 3600000 ms");
      options.autoSave = std::chrono::milliseconds(static_cast<long long>(ms));
    } else if (!autoSave.is_null()) {
      throw CommandError(400, "options.autoSave must be a boolean or a number of milliseconds");
    }
  }
  if (given.contains("defaults") && !given.at("defaults").is_null()) {
    if (!given.at("defaults").is_object()) throw CommandError(400, "options.defaults must be an object");
    options.defaults = given.at("defaults");
  }
  return options;
}

// The path argument, refused when it names a store the program keeps for itself.
std::string commandPath(const StoreService& service, const Json& args) {
  std::string path = stringArg(args, "path");
  if (service.isReserved(path)) throw CommandError(403, "store " + path + " is not open to commands");
  return path;
}

// Commands other than store.load do not open files, so a store has to be loaded first.
std::shared_ptr<KeyValueStore> openStore(StoreService& service, const Json& args) {
  const std::string path = commandPath(service, args);
  auto store = service.find(path);
  if (!store) throw CommandError(400, "store " + path + " is not loaded");
  return store;
}

}  // namespace

// The handlers hold a reference, so the service must outlive the router's use of them.
void registerStoreCommands(Router& router, StoreService& service) {
  router.add("store.load", [&service](const Json& args) -> Json {
    const std::string path = commandPath(service, args);
    service.load(path, parseStoreOptions(args));
    // Answers with the path as the caller wrote it, not in its normalised form.
    return path;
  });
  router.add("store.get_store", [&service](const Json& args) -> Json {
    const std::string path = commandPath(service, args);
    // Only asks whether the store is open: null means it is not, even if its file exists.
    return service.find(path) ? Json(path) : Json(nullptr);
  });
  router.add("store.get", [&service](const Json& args) -> Json {
    auto value = openStore(service, args)->get(stringArg(args, "key"));
    // An absent key and a stored null look the same here; store.has tells them apart.
    return value ? *value : Json(nullptr);
  });
  router.add("store.set", [&service](const Json& args) -> Json {
    auto store = openStore(service, args);
    // The value must be present, but null is accepted and stored as null.
    store->set(stringArg(args, "key"), requireArg(args, "value"));
    return nullptr;
  });
  router.add("store.has", [&service](const Json& args) -> Json {
    return openStore(service, args)->has(stringArg(args, "key"));
  });
  router.add("store.delete", [&service](const Json& args) -> Json {
    return openStore(service, args)->erase(stringArg(args, "key"));
  });
  router.add("store.clear", [&service](const Json& args) -> Json {
    openStore(service, args)->clear();
    return nullptr;
  });
  router.add("store.reset", [&service](const Json& args) -> Json {
    openStore(service, args)->reset();
    return nullptr;
  });
  router.add("store.keys", [&service](const Json& args) -> Json { return openStore(service, args)->keys(); });
  router.add("store.values", [&service](const Json& args) -> Json {
    Json out = Json::array();
    // values() returns its own copies, so they can be moved into the answer.
    for (auto& value : openStore(service, args)->values()) out.push_back(std::move(value));
    return out;
  });
  router.add("store.entries", [&service](const Json& args) -> Json {
    Json out = Json::array();
    // A list of pairs, such as [["a", 1], ["b", 2]], rather than an object.
    for (auto& [key, value] : openStore(service, args)->entries()) out.push_back(Json::array({key, std::move(value)}));
    return out;
  });
  router.add("store.length", [&service](const Json& args) -> Json { return openStore(service, args)->length(); });
  router.add("store.reload", [&service](const Json& args) -> Json {
    openStore(service, args)->reload();
    return nullptr;
  });
  router.add("store.save", [&service](const Json& args) -> Json {
    openStore(service, args)->save();
    return nullptr;
  });
}

}  // namespace tradevane::platform
