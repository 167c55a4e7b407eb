// The paper requests the window accepts from a page before it prints.
#include <gtest/gtest.h>

#include "host/print_paper.h"

namespace {

using tradevane::host::paperFromRequest;

TEST(PrintPaper, KnownRequestsGiveTheirExactSize) {
  struct Case {
    const char* request;
    double width;
    double height;
    const char* name;
  };
  const Case cases[] = {
      {"receipt-80mm", 80, 297, "tradevane-receipt-80mm"},
      {"receipt-58mm", 58, 297, "tradevane-receipt-58mm"},
      {"page:50x25mm", 50, 25, "tradevane-50x25mm"},
      {"page:38x25mm", 38, 25, "tradevane-38x25mm"},
      {"page:40x40mm", 40, 40, "tradevane-40x40mm"},
      // The designer's roll: any size, to the hundredth.
      {"page:80.5x28.25mm", 80.5, 28.25, "tradevane-80.5x28.25mm"},
      {"page:80.05x5mm", 80.05, 5, "tradevane-80.05x5mm"},
      {"page:1000x1000mm", 1000, 1000, "tradevane-1000x1000mm"},
  };
  for (const Case& c : cases) {
    const auto paper = paperFromRequest(c.request);
    ASSERT_TRUE(paper) << c.request;
    EXPECT_DOUBLE_EQ(paper->widthMm, c.width) << c.request;
    EXPECT_DOUBLE_EQ(paper->heightMm, c.height) << c.request;
    EXPECT_EQ(paper->name, c.name) << c.request;
  }
}

// Anything else leaves the printer's paper alone: the text comes from a page.
TEST(PrintPaper, OtherRequestsAndSizesOutOfRangeAreIgnored) {
  for (const char* request :
       {"", "receipt", "page:50x25", "page:50mm", "page:x25mm", "page:50x25mmx", "page:-50x25mm", "page:+50x25mm",
        "page:50.x25mm", "page:50.125x25mm", "page:5e1x25mm", "page: 50x25mm", "page:50,5x25mm", "page:4.99x25mm",
        "page:1000.01x25mm", "page:99999x25mm", "page:0x0mm", "PAGE:50x25mm", "page:50x25x10mm"}) {
    EXPECT_FALSE(paperFromRequest(request)) << request;
  }
}

}  // namespace
