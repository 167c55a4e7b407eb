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
  // The receipt's credit: the maker's name, web address and telephone number.
  EXPECT_EQ(info.at("makerCredit").get<std::string>(), build::kVendorCredit);
  EXPECT_EQ(info.at("makerWeb").get<std::string>(), build::kMakerWeb);
  EXPECT_EQ(info.at("makerPhone").get<std::string>(), build::kSupportPhone);
  // A build setting left empty still answers a text, never null.
  EXPECT_TRUE(info.at("supportPhone").is_string());
}

}  // namespace
}  // namespace tradevane::host
