#include "host/app_info.h"

#include <gtest/gtest.h>

namespace tradevane::host {
namespace {

TEST(AppInfo, AnswersTheBuildSettingsThroughTheRouter) {
  Router router;
  registerAppInfoCommands(router);
  const Json info = router.call("app.info", Json::object());
  EXPECT_EQ(info.at("supportPhone").get<std::string>(), build::kSupportPhone);
  EXPECT_EQ(info.at("version").get<std::string>(), build::kVersion);
  EXPECT_EQ(info.at("productName").get<std::string>(), build::kProductName);
  // A build setting left empty still answers a text, never null.
  EXPECT_TRUE(info.at("supportPhone").is_string());
}

}  // namespace
}  // namespace tradevane::host
