/*
 * Reads, trims, recases and escapes UTF-8 text, and converts bytes to and from hex. decodeAt is
 * the base: validUtf8, trim and upperCase step forward by the length it returns, and each must
 * handle length 0 itself, since adding it would loop forever. charCount and firstChars don't
 * decode, they only tell continuation bytes from the rest. The functions share no state.
 */
#include "common/text.h"

namespace tradevane::text {

std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {0, 0};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(pos);
  std::size_t length = 0;
  char32_t cp = 0;
  if (first < 0x80) return {first, 1};
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    cp = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    cp = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    cp = first & 0x07;
  } else {
    return {0, 0};
  }
  // Must come before the loop, which reads the continuation bytes without checking bounds.
  if (pos + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: C3 9F starts as 3, then (3 << 6) | 0x1F gives 0xDF.
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  return {cp, length};
}

// The reverse of decodeAt, with the length chosen by the size of cp. 0x39C needs two bytes: 0xC0 |
// 0x0E and 0x80 | 0x1C, giving CE 9C.
void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool validUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [cp, length] = decodeAt(text, pos);
    if (length == 0) return false;
    (void)cp;
    pos += length;
  }
  return true;
}

bool isBlank(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const auto [cp, length] = decodeAt(text, begin);
    // A malformed byte is not a blank, so trimming stops there and the byte is kept.
    if (length == 0 || !isBlank(cp)) break;
    begin += length;
  }
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [cp, length] = decodeAt(text, start);
    // The character must end exactly at `end`. With a space followed by a stray 0x80, the decoded
    // length is 1 but the span is 2, so neither byte is cut.
    if (length != end - start || !isBlank(cp)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

bool isBlankText(std::string_view text) { return trim(text).empty(); }

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    // Bytes of multi-byte characters are 0x80 or above, so they never match and UTF-8 stays whole.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

namespace {

// Maps one code point to one code point. U+00DF needs two letters, so upperCase handles it before
// calling this.
char32_t upperOf(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp == 0xB5) return 0x39C;  // micro sign
  // 0xF7 is the division sign, which sits among the letters but has no capital.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  if (cp == 0xFF) return 0x178;
  if (cp >= 0x100 && cp <= 0x17F) {
    // Tested before the parity rule, which would turn 0x131 into 0x130, the dotted capital.
    if (cp == 0x131) return 'I';  // dotless i
    if (cp == 0x17F) return 'S';  // long s
    // Without this exit the parity rule would turn 0x149 into 0x148, a different small letter.
    if (cp == 0x138 || cp == 0x149) return cp;  // kra, n preceded by apostrophe
    // Pairs of capital and small letter: even/odd, except in the two runs
    // where the capital sits on the odd code point.
    const bool oddCapitals = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    // 0x13A becomes 0x139 here, whereas 0x101 becomes 0x100 by the rule below.
    if (oddCapitals) return (cp % 2 == 0) ? cp - 1 : cp;
    return (cp % 2 == 1) ? cp - 1 : cp;
  }
  if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 0x20;  // Greek
  // Subtracting 0x20 would give 0x3A2, which is not a letter, so final sigma takes the capital of
  // the ordinary sigma.
  if (cp == 0x3C2) return 0x3A3;                                     // final sigma
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;                  // Cyrillic
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

}  // namespace

std::string upperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [cp, length] = decodeAt(text, pos);
    if (length == 0) {
      // A malformed byte is copied as it is, and decoding resumes at the very next byte.
      out += text[pos++];
      continue;
    }
    pos += length;
    if (cp == 0xDF) {
      out += "SS";
      continue;
    }
    appendUtf8(upperOf(cp), out);
  }
  return out;
}

std::size_t charCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string firstChars(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cuts where the next character begins, so the last one kept has all its bytes: "aßc" with
      // count 2 is cut at byte 3. Shorter text is returned whole.
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0F];
  }
  return out;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
  // Empty input is refused, so the empty text toHex gives for zero bytes does not convert back.
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hexValue(hex[2 * i]);
    const int low = hexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return out;
}

std::string containsPattern(std::string_view text) {
  std::string out = "%";
  for (char ch : text) {
    // The backslash is escaped too, or a typed one would act on the character after it. "5%"
    // becomes "%5\%%", and empty text becomes "%%", which matches any text.
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "%";
}

}  // namespace tradevane::text
