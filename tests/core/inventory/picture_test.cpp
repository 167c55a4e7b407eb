/*
 * Tests two steps of taking in a picture: reading its type and size from the leading bytes, and
 * checking a whole data URL before it is stored. The inputs are headers put together byte by byte,
 * with no image data behind them. Refusals are expected as InvalidInput, and for data URLs the
 * exact message is compared as well.
 */
#include "core/inventory/picture.h"

#include <gtest/gtest.h>

#include "core/inventory/catalog_service.h"
#include "inventory_fixture.h"

namespace tradevane::inventory {
namespace {

// Taking ints lets callers write 0x00 and values above 127 directly; a string literal would need
// an explicit length to hold zeros.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}
// GIF and WebP store the low byte first, so 512 becomes 00 02; JPEG uses be16, where 640 becomes
// 02 80.
std::string le16(int v) { return bytes({v & 0xFF, (v >> 8) & 0xFF}); }
std::string le24(int v) { return bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF}); }
std::string be16(int v) { return bytes({(v >> 8) & 0xFF, v & 0xFF}); }

// Both length fields stay zero, so the expected sizes have to come from the chunk name and the
// body, which starts at byte 20.
std::string riff(const std::string& chunk, const std::string& body) {
  return "RIFF" + std::string(4, '\0') + "WEBP" + chunk + std::string(4, '\0') + body + std::string(8, '\0');
}

// A JPEG's size sits in its first start-of-frame, after any other segments.
std::string jpeg(int width, int height, int frameMarker = 0xC0) {
  // A segment's length counts its own two bytes: 6 covers "JFIF" and 4 covers "hi". The frame's 11
  // is 2 for the length, 1 for precision, 2 each for height and width, and 4 for the component
  // bytes. Height comes before width.
  return bytes({0xFF, 0xD8}) + bytes({0xFF, 0xE0}) + be16(6) + "JFIF" + bytes({0xFF, 0xFE}) + be16(4) + "hi" +
         bytes({0xFF, frameMarker}) + be16(11) + bytes({8}) + be16(height) + be16(width) + bytes({3, 1, 0x22, 0});
}

TEST(PictureHeader, ReadsTheTypeAndSizeOfEachKnownKind) {
  struct Case {
    const char* why;
    std::string bytes;
    const char* type;
    std::uint32_t width, height;
  };
  // Lossless WebP packs width - 1 and height - 1 into 14 bits each after the 0x2F byte. 3F 80 1C
  // 00 reads as 0x1C803F: the low 14 bits are 63, giving 64, and the next 14 are 114, giving 115.
  // The extended form also stores one less, so 999 means 1000 and 0 means 1.
  const std::vector<Case> cases = {
      {"png",
       std::string("\x89PNG\r\n\x1A\n", 8) + bytes({0, 0, 0, 13}) + "IHDR" + bytes({0, 0, 1, 0x2C}) +
           bytes({0, 0, 0, 0x64}),
       "image/png", 300, 100},
      {"gif87a", "GIF87a" + le16(40) + le16(30), "image/gif", 40, 30},
      {"gif89a", "GIF89a" + le16(512) + le16(2), "image/gif", 512, 2},
      {"jpeg, baseline", jpeg(640, 480), "image/jpeg", 640, 480},
      {"jpeg, progressive", jpeg(20, 10, 0xC2), "image/jpeg", 20, 10},
      {"webp, lossy", riff("VP8 ", bytes({0, 0, 0, 0x9D, 0x01, 0x2A}) + le16(200) + le16(150)), "image/webp", 200, 150},
      {"webp, lossless", riff("VP8L", bytes({0x2F}) + bytes({0x3F, 0x80, 0x1C, 0x00})), "image/webp", 64, 115},
      {"webp, extended", riff("VP8X", std::string(4, '\0') + le24(999) + le24(0)), "image/webp", 1000, 1},
  };
  for (const Case& c : cases) {
    const PictureInfo info = readPictureHeader(c.bytes);
    EXPECT_EQ(info.mediaType, c.type) << c.why;
    EXPECT_EQ(info.width, c.width) << c.why;
    EXPECT_EQ(info.height, c.height) << c.why;
  }
}

TEST(PictureHeader, RefusesOtherKindsAndCutHeaders) {
  // The cut PNG has a valid signature but ends inside "IHDR", and the JPEG goes from its first
  // segment straight to the end marker, so neither ever gives a size.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"bmp", "BM" + std::string(40, '\0')},
      {"svg text", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
      {"empty", ""},
      {"png cut before its size", std::string("\x89PNG\r\n\x1A\n", 8) + bytes({0, 0, 0, 13}) + "IH"},
      {"jpeg without a frame", bytes({0xFF, 0xD8, 0xFF, 0xE0}) + be16(4) + "ab" + bytes({0xFF, 0xD9})},
      {"webp of an unknown chunk", riff("ABCD", std::string(10, '\0'))},
  };
  for (const auto& [why, data] : cases) EXPECT_THROW(readPictureHeader(data), InvalidInput) << why;
}

TEST(CheckedPicture, AcceptsUpTo512PixelsAndStoresTheTypeItsBytesShow) {
  const std::string png = InventoryTest::pngDataUrl(512, 300);
  EXPECT_EQ(checkedPicture(png), png);
  // Declared as a JPEG, stored as the PNG it is.
  const std::string relabelled = "data:image/jpeg;base64," + png.substr(png.find(",") + 1);
  // Only the label before the comma differed, so correcting it gives back the very same URL.
  EXPECT_EQ(checkedPicture(relabelled), png);

  struct Case {
    const char* why;
    std::string url;
    std::string message;
  };
  // 513 is the first width past the limit, and a zero side counts as damage rather than as a small
  // picture. The text file is valid Base64, so it is refused for its content, with the same
  // message as a string that is no data URL.
  const std::vector<Case> cases = {
      {"too wide", InventoryTest::pngDataUrl(513, 10), "The picture is 513 x 10 px: at most 512 px on a side is stored."},
      {"too tall", InventoryTest::pngDataUrl(10, 4000), "The picture is 10 x 4000 px: at most 512 px on a side is stored."},
      {"no size", InventoryTest::pngDataUrl(0, 10), "The picture's header cannot be read: the file is damaged."},
      {"not a data URL", "https://example.invalid/a.png", "A picture must be a PNG, JPEG, WebP or GIF image."},
      {"not Base64", "data:image/png;base64,@@@@", "The picture is not valid Base64 data."},
      {"a text file", "data:text/plain;base64," + InventoryTest::base64("hello there"),
       "A picture must be a PNG, JPEG, WebP or GIF image."},
  };
  for (const Case& c : cases) {
    // Caught by hand because the message is compared too; ADD_FAILURE lets the remaining cases
    // run.
    try {
      checkedPicture(c.url);
      ADD_FAILURE() << c.why << ": accepted";
    } catch (const InvalidInput& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.why;
    }
  }
}

}  // namespace
}  // namespace tradevane::inventory
