/*
 * Works out the per-user configuration and data folders, or uses one override for both. Each
 * folder is resolved on its own: an XDG variable first, then a path below the home directory, then
 * an empty path. Environment variables are read through the lookup function passed in, so a caller
 * can supply its own.
 */
#include "host/app_paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "common/build_info.h"

namespace tradevane::host {

namespace {

std::filesystem::path homeDir(const EnvLookup& env) {
  if (const char* home = env("HOME"); home && *home) return home;
  // No HOME (a service account, a bare environment): ask the password database.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // The call can return 0 and still leave result null when the user has no entry. The strings of
  // entry live in buffer, so the path is copied out on return.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir) {
    return result->pw_dir;
  }
  return {};
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path baseDir(const EnvLookup& env, const char* variable, const char* homeRelative) {
  if (const char* value = env(variable); value && *value && std::filesystem::path(value).is_absolute()) return value;
  const std::filesystem::path home = homeDir(env);
  // Without this check an empty home would give the relative path ".config", which depends on the
  // working directory.
  if (home.empty()) return {};
  return home / homeRelative;
}

}  // namespace

AppPaths resolveAppPaths(const std::optional<std::filesystem::path>& dataDirOverride, const EnvLookup& env) {
  if (dataDirOverride) return {*dataDirOverride, *dataDirOverride};
  AppPaths paths;
  if (auto base = baseDir(env, "XDG_CONFIG_HOME", ".config"); !base.empty()) paths.configDir = base / build::kIdentifier;
  if (auto base = baseDir(env, "XDG_DATA_HOME", ".local/share"); !base.empty()) paths.dataDir = base / build::kIdentifier;
  return paths;
}

AppPaths resolveAppPaths(const std::optional<std::filesystem::path>& dataDirOverride) {
  return resolveAppPaths(dataDirOverride, [](const char* name) { return std::getenv(name); });
}

}  // namespace tradevane::host
