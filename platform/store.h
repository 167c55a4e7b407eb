#pragma once
// The key-value store service: small JSON files (auth.json) in the per-user
// data folder. A store is opened by a path relative to that folder; a path
// that would leave the folder is refused. Files are written atomically
// (temporary file in the same folder, fsync, rename) with mode 0600, so a
// crash never leaves a torn file and other users cannot read the session.
//
// Commands (every argument object names the store by its relative `path`):
//   store.load      {path, options?: {autoSave?: bool | ms, defaults?: object}} -> path
//                   opens the file (or an empty store when it does not exist);
//                   loading a store that is already open returns it as it is.
//                   autoSave true waits 100 ms after the last change, a number
//                   that many ms; false or absent: only store.save writes.
//   store.get_store {path}              -> path when open in this run, else null
//   store.get       {path, key}         -> the value, null when absent
//   store.set       {path, key, value}  -> null
//   store.has       {path, key}         -> bool
//   store.delete    {path, key}         -> bool (whether the key was there)
//   store.clear     {path}              -> null (removes every entry)
//   store.reset     {path}              -> null (back to the load's defaults)
//   store.keys      {path}              -> [key, ...]
//   store.values    {path}              -> [value, ...]
//   store.entries   {path}              -> [[key, value], ...]
//   store.length    {path}              -> number of entries
//   store.reload    {path}              -> null (re-reads the file, drops unsaved changes)
//   store.save      {path}              -> null (writes at once)
// Operations other than load and get_store on a store that is not open fail
// with "store <path> is not loaded". A store a service of the program has
// reserved (auth.json: the session and the offline credential; pos.db and its
// SQLite companions -wal, -shm and -journal) is refused to every command with
// 403, whatever spelling of its path names it. A path longer than
// kMaxStorePath bytes is refused (400) before anything else. A store with a
// check (roles.json) refuses a change that would give it the wrong shape (400,
// nothing changed). Error texts name stores and files by their path in the data
// folder, never by an absolute path.
//
// Automatic saves of every store run on one shared thread; folders the store
// creates are private to the user (0700).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ipc/router.h"

namespace tradevane::platform {

using ipc::CommandError;
using ipc::Json;
using ipc::Router;

// The longest store path, in bytes: with the temporary name a save writes
// first (".<name>.tmp-XXXXXX") it stays within Linux's file name limit.
inline constexpr std::size_t kMaxStorePath = 200;

// A rule a store's whole content must keep: throws CommandError (400) with
// what is wrong.
using StoreCheck = std::function<void(const Json& entries)>;

struct StoreOptions {
  // Delay between a change and its automatic write; none = save() only.
  std::optional<std::chrono::milliseconds> autoSave;
  Json defaults = Json::object();
  // Set by the StoreService from its checks; callers leave it empty.
  StoreCheck check;
};

class KeyValueStore {
 public:
  // Reads the file when it exists (throws std::runtime_error when it cannot
  // be read or is not a JSON object); starts from the defaults otherwise.
  // With a check, the defaults must pass it, and so must the content after
  // every change (set, erase, clear, reset), or the change is not made.
  KeyValueStore(std::filesystem::path file, StoreOptions options);
  ~KeyValueStore();  // writes a pending automatic save at once
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  const std::filesystem::path& file() const { return file_; }

  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool has(const std::string& key) const;
  bool erase(const std::string& key);
  void clear();
  void reset();
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t length() const;
  void reload();
  void save();

  // Called by the shared saver: writes when the automatic save is due.
  void saveIfDue();

 private:
  void changed();  // under mutex_
  void writeLocked();
  void replaceLocked(Json entries);  // checked, then changed()

  std::filesystem::path file_;
  StoreOptions options_;
  mutable std::mutex mutex_;
  Json entries_ = Json::object();
  std::optional<std::chrono::steady_clock::time_point> dueAt_;
};

class StoreService {
 public:
  // dataDir: the per-user data folder (or --data-dir); empty when unknown.
  explicit StoreService(std::filesystem::path dataDir);

  // Opens the store at a path relative to the data folder, or returns the one
  // already open. Throws CommandError(400) for a path that leaves the folder.
  std::shared_ptr<KeyValueStore> load(const std::string& path, const StoreOptions& options = {});
  std::shared_ptr<KeyValueStore> find(const std::string& path) const;
  // The file a relative path names; refuses absolute paths and "..".
  std::filesystem::path resolve(const std::string& path) const;

  // Keeps a store for the program's own services: the store.* commands refuse
  // it (load() and find() still open it).
  void reserve(const std::string& path);
  // Reserves a database file of the program and its SQLite companions
  // (-wal, -shm, -journal).
  void reserveDatabase(const std::string& file);
  // Whether a path names a reserved store: the same relative path once
  // normalised, or the same file once links are followed.
  bool isReserved(const std::string& path) const;

  // The rule a store's content keeps from now on (set before the store is
  // first loaded, as the program does at start).
  void setCheck(const std::string& path, StoreCheck check);

 private:
  std::string key(const std::string& path) const;

  std::filesystem::path dataDir_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<KeyValueStore>> stores_;
  std::set<std::string> reserved_;
  std::map<std::string, StoreCheck> checks_;
};

void registerStoreCommands(Router& router, StoreService& service);

// Writes data to file atomically with mode 0600, creating missing folders 0700.
// Errors name the file or folder by its last part only.
void writeFileAtomically(const std::filesystem::path& file, const std::string& data);

}  // namespace tradevane::platform
