#pragma once
// ESC/POS command bytes, written by hand: a receipt uses a dozen commands that
// every receipt printer of the last twenty years knows, and no Debian library
// writes them. Text handed to line() must already be code page bytes
// (code_pages.h): this layer adds commands, never converts.
#include <string>
#include <string_view>

#include "core/devices/code_pages.h"

namespace tradevane::devices {

class EscPos {
 public:
  enum class Align { Left = 0, Center = 1, Right = 2 };

  // ESC @ (the printer's defaults) and ESC t (the code page).
  explicit EscPos(CodePage page);

  EscPos& align(Align how);          // ESC a n
  EscPos& bold(bool on);             // ESC E n
  // GS ! n: 1 or 2 times the normal width and height.
  EscPos& size(int width, int height);
  EscPos& line(std::string_view bytes = {});  // the bytes and LF
  EscPos& feed(int lines);           // ESC d n
  // Code 128 in code set B (GS k 73), bars 2 dots a module and 60 dots high,
  // no text under them. False (and nothing written) for data it cannot hold:
  // characters outside printable ASCII, or an empty or too long text.
  bool barcode128(std::string_view data);
  EscPos& cut();                     // GS V 66 0: feed to the cutter, partial cut
  EscPos& drawerPulse();             // ESC p 0 25 250: pin 2, 50 ms on, 500 ms off

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace tradevane::devices
