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
// reserved (auth.json: the session and the offline credential) is refused to
// every command with 403, whatever spelling of its path names it.
//
// Automatic saves of every store run on one shared thread; folders the store
// creates are private to the user (0700).
#include <chrono>
#include <filesystem>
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

struct StoreOptions {
  // Delay between a change and its automatic write; none = save() only.
  std::optional<std::chrono::milliseconds> autoSave;
  Json defaults = Json::object();
};

class KeyValueStore {
 public:
  // Reads the file when it exists (throws std::runtime_error when it cannot
  // be read or is not a JSON object); starts from the defaults otherwise.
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
  // Whether a path names a reserved store: the same relative path once
  // normalised, or the same file once links are followed.
  bool isReserved(const std::string& path) const;

 private:
  std::string key(const std::string& path) const;

  std::filesystem::path dataDir_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<KeyValueStore>> stores_;
  std::set<std::string> reserved_;
};

void registerStoreCommands(Router& router, StoreService& service);

// Writes data to file atomically with mode 0600, creating missing folders 0700.
void writeFileAtomically(const std::filesystem::path& file, const std::string& data);

}  // namespace tradevane::platform
