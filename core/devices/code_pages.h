#pragma once
// The single-byte code pages a receipt printer prints its text in. Text goes
// to the printer as the code page's bytes: a character the page has becomes
// its byte, anything else (other scripts, emoji, control characters) becomes
// "?". Raw UTF-8 never reaches the printer, which would print each of its
// bytes as some other character, and a control byte in a product name could
// act as a printer command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tradevane::devices {

enum class CodePage {
  PC437,    // the printers' default: US, box drawing, a few accents
  PC858,    // Western Europe (PC850 with the euro sign)
  WPC1252,  // Windows Western Europe
};

// By the names the settings store: "PC437", "PC858", "WPC1252".
std::optional<CodePage> codePageNamed(std::string_view name);
const char* codePageName(CodePage page);
// n of ESC t n, which selects the table on the printer.
std::uint8_t escposTable(CodePage page);

// One character: its byte, or '?'.
char encodeChar(char32_t cp, CodePage page);
// UTF-8 text as the code page's bytes, one byte per character.
std::string encode(std::string_view utf8, CodePage page);

}  // namespace tradevane::devices
