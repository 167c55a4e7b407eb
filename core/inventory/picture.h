#pragma once
// SKU pictures: stored inline as data URLs, so each one is checked before it
// is stored. The page scales a picture down before sending it; the core
// trusts neither the declared type nor the size and reads both from the
// picture's own bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace tradevane::inventory {

// The longest side a stored picture may have, in pixels.
inline constexpr int kMaxPictureSide = 512;

struct PictureInfo {
  std::string mediaType;  // "image/png", "image/jpeg", "image/webp" or "image/gif"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The type and size of a picture from its first bytes (magic and header);
// throws InvalidInput when it is none of the four types or its header is cut.
PictureInfo readPictureHeader(std::string_view bytes);

// Checks a picture sent as a data URL ("data:<type>;base64,<data>") and
// answers it as it is stored: the same data under the media type its bytes
// show. Throws InvalidInput with the message a person sees.
std::string checkedPicture(std::string_view dataUrl);

}  // namespace tradevane::inventory
