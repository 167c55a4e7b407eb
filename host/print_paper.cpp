#include "host/print_paper.h"

#include <charconv>

namespace tradevane::host {
namespace {

// Hundredths of a millimetre of a plain decimal: digits, optionally a point and one or two more digits.
// Nothing else (no sign, exponent, spaces or locale), so what the window
// reads is exactly what the page wrote.
std::optional<int> hundredthsOf(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto digits = [](std::string_view s) {
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (whole.empty() || whole.size() > 4 || !digits(whole)) return std::nullopt;
  if (point != std::string_view::npos && (part.empty() || part.size() > 2 || !digits(part))) return std::nullopt;
  int units = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), units);
  int hundredths = 0;
  if (!part.empty()) {
    std::from_chars(part.data(), part.data() + part.size(), hundredths);
    if (part.size() == 1) hundredths *= 10;
  }
  const int value = units * 100 + hundredths;
  if (value < kPaperMinMm * 100 || value > kPaperMaxMm * 100) return std::nullopt;
  return value;
}

// "50", "50.5", "50.25": no trailing zeros, whatever the process's locale.
std::string formatted(int hundredths) {
  std::string text = std::to_string(hundredths / 100);
  const int part = hundredths % 100;
  if (part != 0) {
    text += '.';
    text += static_cast<char>('0' + part / 10);
    if (part % 10 != 0) text += static_cast<char>('0' + part % 10);
  }
  return text;
}

}  // namespace

std::optional<PrintPaper> paperFromRequest(std::string_view request) {
  // A roll has no fixed length; 297 mm is what receipt printer drivers
  // commonly offer for it, and longer receipts go on to the next stretch.
  if (request == "receipt-80mm") return PrintPaper{"tradevane-receipt-80mm", "Receipt 80 mm", 80.0, 297.0};
  if (request == "receipt-58mm") return PrintPaper{"tradevane-receipt-58mm", "Receipt 58 mm", 58.0, 297.0};
  constexpr std::string_view prefix = "page:";
  constexpr std::string_view suffix = "mm";
  if (!request.starts_with(prefix) || !request.ends_with(suffix)) return std::nullopt;
  const std::string_view size = request.substr(prefix.size(), request.size() - prefix.size() - suffix.size());
  const std::size_t by = size.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  const auto width = hundredthsOf(size.substr(0, by));
  const auto height = hundredthsOf(size.substr(by + 1));
  if (!width || !height) return std::nullopt;
  const std::string w = formatted(*width);
  const std::string h = formatted(*height);
  return PrintPaper{"tradevane-" + w + "x" + h + "mm", w + " x " + h + " mm", *width / 100.0, *height / 100.0};
}

}  // namespace tradevane::host
