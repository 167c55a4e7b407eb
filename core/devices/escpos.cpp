/*
 * Builds a printer's command stream by appending to one string, so the bytes stand in the order of
 * the calls. The constructor's reset comes first, and a mode such as bold or alignment stays in
 * force until a later call changes it. Methods return the object for chaining, except barcode128,
 * which tells whether it wrote anything.
 */
#include "core/devices/escpos.h"

#include <algorithm>

namespace tradevane::devices {
namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

char byte(int value) { return static_cast<char>(static_cast<unsigned char>(value)); }

}  // namespace

EscPos::EscPos(CodePage page) {
  bytes_ += {ESC, '@'};
  bytes_ += {ESC, 't', byte(escposTable(page))};
}

EscPos& EscPos::align(Align how) {
  bytes_ += {ESC, 'a', byte(static_cast<int>(how))};
  return *this;
}

EscPos& EscPos::bold(bool on) {
  bytes_ += {ESC, 'E', byte(on ? 1 : 0)};
  return *this;
}

EscPos& EscPos::size(int width, int height) {
  width = std::clamp(width, 1, 2);
  height = std::clamp(height, 1, 2);
  // Width sits in the high four bits and height in the low four, each less one: 2 by 2 gives 0x11.
  bytes_ += {GS, '!', byte(((width - 1) << 4) | (height - 1))};
  return *this;
}

EscPos& EscPos::line(std::string_view text) {
  bytes_ += text;
  bytes_ += LF;
  return *this;
}

EscPos& EscPos::feed(int lines) {
  bytes_ += {ESC, 'd', byte(std::clamp(lines, 0, 255))};
  return *this;
}

bool EscPos::barcode128(std::string_view data) {
  // "{B" selects code set B; the length byte counts it too.
  if (data.empty() || data.size() + 2 > 255) return false;
  for (const char c : data) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  std::string code = "{B";
  for (const char c : data) {
    code += c;
    // A brace is the escape of code set selection: it is written twice.
    if (c == '{') code += '{';
  }
  // Doubled braces can outgrow the first check: 130 braces pass it as 132 bytes but make 262 here.
  // Nothing has been appended to bytes_ yet.
  if (code.size() > 255) return false;
  bytes_ += {GS, 'h', byte(60)};
  bytes_ += {GS, 'w', byte(2)};
  bytes_ += {GS, 'H', byte(0)};
  bytes_ += {GS, 'k', byte(73), byte(static_cast<int>(code.size()))};
  bytes_ += code;
  return true;
}

EscPos& EscPos::cut() {
  bytes_ += {GS, 'V', byte(66), byte(0)};
  return *this;
}

EscPos& EscPos::drawerPulse() {
  bytes_ += {ESC, 'p', byte(0), byte(25), byte(250)};
  return *this;
}

}  // namespace tradevane::devices
