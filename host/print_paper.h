#pragma once
// The paper a page asks for before it prints (window.print() of a printed
// document's frame). The page names it in a short message; anything else,
// or a size out of range, leaves the printer's own paper.
#include <optional>
#include <string>
#include <string_view>

namespace tradevane::host {

struct PrintPaper {
  std::string name;         // GTK's custom paper name
  std::string displayName;  // shown in the print dialog
  double widthMm = 0;
  double heightMm = 0;
};

// Page sizes accepted from the page, in millimetres.
inline constexpr double kPaperMinMm = 5;
inline constexpr double kPaperMaxMm = 1000;

// "receipt-80mm": the 80 mm receipt roll (297 mm a stretch, what receipt
// printer drivers commonly offer; longer receipts go on to the next stretch).
// "page:<width>x<height>mm": a page of exactly that size, e.g. a label
// sticker "page:50x25mm"; numbers are plain decimals with at most two places.
std::optional<PrintPaper> paperFromRequest(std::string_view request);

}  // namespace tradevane::host
