#pragma once
// Text helpers shared by every layer: UTF-8 walking, Unicode-aware trimming,
// ASCII case and hex. One copy each.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tradevane::text {

// The code point at text[pos] and its length in bytes; length 0 for a
// malformed or cut sequence.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t pos);
// Appends cp to out as UTF-8.
void appendUtf8(char32_t cp, std::string& out);
// Whether text is well-formed UTF-8.
bool validUtf8(std::string_view text);

// White space and line terminators as JavaScript's trim() knows them (the
// screens and the core must agree on what a blank is): ASCII blanks,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
bool isBlank(char32_t cp);
// Text without leading and trailing blanks (Unicode, as above).
std::string trim(std::string_view text);
// Whether text holds nothing but blanks.
bool isBlankText(std::string_view text);

// ASCII letters only; other bytes unchanged.
std::string lowerAscii(std::string text);
std::string upperAscii(std::string text);
// Upper case as JavaScript's toUpperCase() writes Latin (ASCII, Latin-1,
// Latin Extended-A), Greek and Cyrillic letters ("ß" becomes "SS");
// other characters unchanged. What the receipt prints in capitals.
std::string upperCase(std::string_view text);

// Characters (code points), not bytes; continuation bytes are not counted.
std::size_t charCount(std::string_view text);
// The first `count` characters, never splitting one.
std::string firstChars(const std::string& text, std::size_t count);

// Part of a text in a LIKE pattern, its wildcards taken literally (ESCAPE '\\').
std::string containsPattern(std::string_view text);

// Lower-case hex of the bytes, and back (nullopt for odd lengths or non-hex).
std::string toHex(const unsigned char* data, std::size_t size);
std::optional<std::vector<unsigned char>> fromHex(std::string_view hex);

}  // namespace tradevane::text
