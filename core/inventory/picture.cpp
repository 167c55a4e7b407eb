/*
 * Checks a picture sent as a data URL by decoding its Base64 and reading type and size from the
 * decoded bytes. The leading magic picks one of four format parsers, each of which checks the
 * length before it reads at fixed offsets. Only headers are examined; pixel data is never decoded.
 * Failures leave as InvalidInput.
 */
#include "core/inventory/picture.h"

#include <sodium.h>

#include <vector>

#include "core/inventory/catalog_service.h"

namespace tradevane::inventory {
namespace {

constexpr const char* kWrongType = "A picture must be a PNG, JPEG, WebP or GIF image.";

// The casts keep bytes above 0x7F from being sign-extended where char is signed. Bytes 01 2C give
// 300. The caller must make sure that at + 1 lies inside b.
std::uint32_t be16(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t le24(std::string_view b, std::size_t at) {
  return le16(b, at) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16);
}
// The size test comes first, so short input answers false instead of making substr throw.
bool startsWith(std::string_view b, std::string_view magic, std::size_t at = 0) {
  return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
}

[[noreturn]] void unreadable() { throw InvalidInput("The picture's header cannot be read: the file is damaged."); }

PictureInfo png(std::string_view b) {
  // The IHDR chunk comes first: length, "IHDR", width, height.
  if (b.size() < 24 || !startsWith(b, "IHDR", 12)) unreadable();
  return {"image/png", be32(b, 16), be32(b, 20)};
}

PictureInfo gif(std::string_view b) {
  if (b.size() < 10) unreadable();
  return {"image/gif", le16(b, 6), le16(b, 8)};
}

PictureInfo jpeg(std::string_view b) {
  // Walk the markers to the first start-of-frame, which holds the size.
  std::size_t at = 2;
  // Each round starts on a marker and needs four bytes: the marker's two and the two of a segment
  // length.
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) unreadable();
    const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    const std::uint32_t length = be16(b, at + 2);
    if (length < 2) unreadable();
    // C4, C8 and CC lie in the frame range but are not frame headers, so they are skipped like
    // other segments.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) unreadable();
      // Height is stored before width, after the marker, the length and one precision byte.
      return {"image/jpeg", be16(b, at + 7), be16(b, at + 5)};
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // end, or image data before any frame header
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + length;
  }
  unreadable();
}

PictureInfo webp(std::string_view b) {
  // RIFF container: the first chunk is VP8 (lossy), VP8L (lossless) or VP8X
  // (extended), each with the canvas size in its own form.
  if (b.size() < 30) unreadable();
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 ") {
    if (static_cast<unsigned char>(b[23]) != 0x9D || static_cast<unsigned char>(b[24]) != 0x01 ||
        static_cast<unsigned char>(b[25]) != 0x2A) {
      unreadable();
    }
    // The low 14 bits are the size; the top two hold a scaling hint.
    return {"image/webp", le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  if (chunk == "VP8L") {
    if (static_cast<unsigned char>(b[20]) != 0x2F) unreadable();
    // Two 14-bit fields, each storing the side minus one: bits 0xC4063 hold 99 and 49, so the
    // picture is 100 x 50.
    const std::uint32_t bits = le16(b, 21) | (le16(b, 23) << 16);
    return {"image/webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8X") return {"image/webp", le24(b, 24) + 1, le24(b, 27) + 1};
  unreadable();
}

}  // namespace

PictureInfo readPictureHeader(std::string_view bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return png(bytes);
  if (startsWith(bytes, "\xFF\xD8\xFF")) return jpeg(bytes);
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return gif(bytes);
  // Other formats share the RIFF container, so the form name after the four size bytes must match
  // too.
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return webp(bytes);
  throw InvalidInput(kWrongType);
}

std::string checkedPicture(std::string_view dataUrl) {
  constexpr std::string_view kData = "data:";
  constexpr std::string_view kBase64 = ";base64,";
  const std::size_t marker = dataUrl.find(kBase64);
  if (!startsWith(dataUrl, kData) || marker == std::string_view::npos) throw InvalidInput(kWrongType);
  const std::string_view encoded = dataUrl.substr(marker + kBase64.size());

  // The extra three bytes cover the remainder lost in the division: 8 characters get 9 bytes and
  // decode to at most 6.
  std::vector<unsigned char> bytes(encoded.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // No characters are ignored and no end pointer is passed, so whitespace or trailing text fails
  // the decoding.
  if (encoded.empty() ||
      sodium_base642bin(bytes.data(), bytes.size(), encoded.data(), encoded.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw InvalidInput("The picture is not valid Base64 data.");
  }
  const PictureInfo info = readPictureHeader(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
  if (info.width == 0 || info.height == 0) unreadable();
  // A side of 512 passes and 513 is refused.
  if (info.width > kMaxPictureSide || info.height > kMaxPictureSide) {
    throw InvalidInput("The picture is " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                       " px: at most " + std::to_string(kMaxPictureSide) + " px on a side is stored.");
  }
  // The declared type is dropped here: PNG bytes sent as image/jpeg are stored as image/png.
  std::string out = "data:";
  out += info.mediaType;
  out += kBase64;
  out += encoded;
  return out;
}

}  // namespace tradevane::inventory
