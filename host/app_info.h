#pragma once
// app.info: the build settings the pages show (the support telephone number
// on the clock tile, the maker's credit on the receipt), so they are set
// once, at build time, in CMake.
#include "common/build_info.h"
#include "ipc/router.h"

namespace tradevane::host {

using ipc::CommandError;
using ipc::Json;
using ipc::Router;

inline Json appInfo() {
  Json info = Json::object();
  info["productName"] = build::kProductName;
  info["version"] = build::kVersion;
  info["supportPhone"] = build::kSupportPhone;
  info["makerCredit"] = build::kVendorCredit;
  info["makerWeb"] = build::kMakerWeb;
  info["makerPhone"] = build::kSupportPhone;
  return info;
}

inline void registerAppInfoCommands(Router& router) {
  router.add("app.info", [](const Json&) { return appInfo(); });
}

}  // namespace tradevane::host
