#pragma once
// Per-user folders, named after the application identifier:
//   configuration (pos.db): $XDG_CONFIG_HOME/<id>, else ~/.config/<id>
//   data (auth.json):       $XDG_DATA_HOME/<id>,   else ~/.local/share/<id>
// --data-dir replaces both. An empty path means the folder cannot be
// determined; the service that needs it reports that when first used.
#include <filesystem>
#include <functional>
#include <optional>

namespace tradevane::host {

struct AppPaths {
  std::filesystem::path configDir;
  std::filesystem::path dataDir;
};

using EnvLookup = std::function<const char*(const char*)>;

AppPaths resolveAppPaths(const std::optional<std::filesystem::path>& dataDirOverride, const EnvLookup& env);
AppPaths resolveAppPaths(const std::optional<std::filesystem::path>& dataDirOverride);

}  // namespace tradevane::host
