#include "core/sales/receipt_escpos.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/decimal.h"
#include "common/text.h"
#include "core/devices/escpos.h"

namespace tradevane::sales {
namespace {

using devices::EscPos;
using Align = EscPos::Align;

// Text already in the code page's bytes: one byte, one column.
using Bytes = std::string;

std::string filled(const std::string& text) { return text::trim(text); }

std::string firstFilled(std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts) {
    if (!filled(*t).empty()) return filled(*t);
  }
  return "";
}

// Splits at blanks into lines of at most `width` columns; a word longer than
// a line is cut.
std::vector<Bytes> wrap(const Bytes& text, int width) {
  std::vector<Bytes> out;
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  Bytes current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    Bytes word = text.substr(pos, end - pos);
    pos = end;
    if (word.empty()) continue;
    while (word.size() > w) {
      if (!current.empty()) {
        out.push_back(current);
        current.clear();
      }
      out.push_back(word.substr(0, w));
      word.erase(0, w);
    }
    if (current.empty()) {
      current = word;
    } else if (current.size() + 1 + word.size() <= w) {
      current += ' ' + word;
    } else {
      out.push_back(current);
      current = word;
    }
  }
  if (!current.empty() || out.empty()) out.push_back(current);
  return out;
}

Bytes padLeft(const Bytes& text, int width) {
  return text.size() >= static_cast<std::size_t>(width) ? text : Bytes(width - text.size(), ' ') + text;
}

Bytes padRight(const Bytes& text, int width) {
  return text.size() >= static_cast<std::size_t>(width) ? text : text + Bytes(width - text.size(), ' ');
}

Bytes centre(const Bytes& text, int width) {
  if (text.size() >= static_cast<std::size_t>(width)) return text;
  const std::size_t left = (width - text.size()) / 2;
  return padRight(Bytes(left, ' ') + text, width);
}

class Writer {
 public:
  Writer(const EscPosLayout& layout) : layout_(layout), out_(layout.codePage), columns_(std::clamp(layout.columns, 16, 96)) {}

  Bytes encode(const std::string& utf8) const { return devices::encode(utf8, layout_.codePage); }
  int columns() const { return columns_; }
  EscPos& out() { return out_; }

  void rule(char c) { out_.line(Bytes(columns_, c)); }

  // A centred text, wrapped.
  void centred(const std::string& utf8, int widthFactor = 1) {
    out_.align(Align::Center);
    for (const Bytes& part : wrap(encode(utf8), columns_ / widthFactor)) out_.line(part);
    out_.align(Align::Left);
  }

  // A label at the left and its value at the right; the value goes under the
  // label, right-aligned, when the two do not fit on one line.
  void pair(const std::string& label, const std::string& value) {
    const Bytes l = encode(label);
    const Bytes v = encode(value);
    if (l.size() + 1 + v.size() <= static_cast<std::size_t>(columns_)) {
      out_.line(l + Bytes(columns_ - l.size() - v.size(), ' ') + v);
      return;
    }
    for (const Bytes& part : wrap(l, columns_)) out_.line(part);
    for (const Bytes& part : wrap(v, columns_)) out_.line(padLeft(part, columns_));
  }

 private:
  const EscPosLayout& layout_;
  EscPos out_;
  int columns_;
};

// The two columns of the invoice's details, at 60 % and 40 % of the line:
// the left text may wrap, the right one keeps its line's end.
void grid(Writer& w, const std::string& left, const std::string& right) {
  const int cols = w.columns();
  const int rightWidth = cols - static_cast<int>(std::lround(cols * 0.6));
  const Bytes r = w.encode(right);
  const int leftWidth = cols - static_cast<int>(std::max<std::size_t>(r.size(), rightWidth)) - 1;
  const std::vector<Bytes> lefts = wrap(w.encode(left), std::max(leftWidth, 1));
  for (std::size_t i = 0; i < lefts.size(); ++i) {
    if (i == 0) {
      w.out().line(padRight(lefts[i], cols - static_cast<int>(r.size())) + r);
    } else {
      w.out().line(lefts[i]);
    }
  }
}

std::string qtyText(double qty) {
  if (qty >= 0) return decimalText(qty);
  std::string out = "(";
  out.append(decimalText(std::fabs(qty))).append(")");
  return out;
}

void itemRow(Writer& w, const ReceiptLine& line, int itemWidth, int qtyWidth, int rateWidth, int totalWidth) {
  const bool returned = line.qty < 0;
  const std::string name = text::upperCase(filled(line.name).empty() ? "ITEM" : filled(line.name)) + (returned ? " (R)" : "");
  const Bytes qty = w.encode(qtyText(line.qty));
  const Bytes rate = w.encode(moneyText(line.price));
  const Bytes total = w.encode(moneyText(line.qty * line.price));
  // Columns never touch: each figure keeps a blank before it.
  const bool fits = static_cast<int>(qty.size()) < qtyWidth && static_cast<int>(rate.size()) < rateWidth &&
                    static_cast<int>(total.size()) < totalWidth;
  const int cols = w.columns();
  if (fits) {
    const std::vector<Bytes> names = wrap(w.encode(name), itemWidth - 1);
    const Bytes figures = centre(qty, qtyWidth) + padLeft(rate, rateWidth) + padLeft(total, totalWidth);
    w.out().line(padRight(names[0], itemWidth) + figures);
    for (std::size_t i = 1; i < names.size(); ++i) w.out().line(names[i]);
    return;
  }
  // Figures too wide to stand beside the name go on a row of their own,
  // wrapping between figures, never inside one.
  for (const Bytes& part : wrap(w.encode(name), cols)) w.out().line(part);
  const Bytes all = qty + "  " + rate + "  " + total;
  if (static_cast<int>(all.size()) <= cols) {
    w.out().line(padLeft(all, cols));
  } else {
    for (const Bytes* figure : {&qty, &rate, &total}) w.out().line(padLeft(*figure, cols));
  }
}

}  // namespace

std::string moneyText(double value) {
  std::string fixed = toFixed2(std::isfinite(value) ? value : 0);
  const bool negative = !fixed.empty() && fixed[0] == '-';
  if (negative) fixed.erase(0, 1);
  const std::size_t dot = fixed.find('.');
  std::string out = negative ? "-" : "";
  // Digits in threes from the right: 1,234,567.
  for (std::size_t i = 0; i < dot; ++i) {
    if (i > 0 && (dot - i) % 3 == 0) out += ',';
    out += fixed[i];
  }
  out.append(fixed, dot, std::string::npos);
  return out;
}

std::string escposTestPage(const Receipt& shop, const std::vector<std::pair<std::string, std::string>>& rows,
                           const EscPosLayout& layout) {
  Writer w(layout);
  EscPos& out = w.out();
  out.bold(true);
  w.centred(text::upperCase(filled(shop.company.name).empty() ? "COMPANY NAME" : filled(shop.company.name)));
  w.centred(text::upperCase(filled(shop.branch.name).empty() ? "MAIN BRANCH" : filled(shop.branch.name)));
  out.size(2, 2);
  w.centred("TEST RECEIPT", 2);
  out.size(1, 1).bold(false);
  w.rule('-');
  for (const auto& [label, value] : rows) w.pair(label, value);
  w.rule('-');
  // Letters a shop's names may carry; those the code page lacks print as "?".
  w.centred("\u00c0\u00c9\u00cd\u00d1\u00d6\u00dc \u00e0\u00e9\u00ed\u00f1\u00f6\u00fc \u00a3 \u20ac");
  out.align(Align::Center);
  if (out.barcode128("TEST-0001")) out.line();
  out.align(Align::Left);
  w.rule('-');
  // A full line of digits: it fills the roll exactly when the columns are right.
  std::string ruler;
  for (int i = 1; i <= w.columns(); ++i) ruler += static_cast<char>('0' + i % 10);
  out.line(ruler);
  if (layout.cut) {
    out.feed(1);
    out.cut();
  } else {
    out.feed(5);
  }
  return out.bytes();
}

std::string escposReceipt(const Receipt& r, const Maker& maker, const EscPosLayout& layout) {
  Writer w(layout);
  const int cols = w.columns();
  EscPos& out = w.out();

  // 1. The shop.
  const std::string company = text::upperCase(filled(r.company.name).empty() ? "COMPANY NAME" : filled(r.company.name));
  const std::string branch = text::upperCase(filled(r.branch.name).empty() ? "MAIN BRANCH" : filled(r.branch.name));
  std::string address = firstFilled({&r.branch.address, &r.company.address});
  address = text::upperCase(address.empty() ? "Address not set" : address);
  std::string phone = firstFilled({&r.branch.phone, &r.company.phone});
  if (phone.empty()) phone = "N/A";
  out.bold(true);
  // The shop's name at twice the size where it fits, else twice as high.
  const bool wide = static_cast<int>(w.encode(company).size()) <= cols / 2;
  out.size(wide ? 2 : 1, 2);
  w.centred(company, wide ? 2 : 1);
  out.size(1, 1);
  w.centred(branch);
  out.bold(false);
  w.centred(address);
  w.centred(phone);
  w.rule('-');

  // 2. The invoice's details and its barcode.
  const std::string customer =
      text::upperCase(r.customerName && !filled(*r.customerName).empty() ? filled(*r.customerName) : "Walk-in Customer");
  grid(w, "INVOICE NO:", "DATE:");
  out.bold(true);
  grid(w, "#" + r.invoiceNumber, r.date);
  out.bold(false);
  grid(w, "CUSTOMER:", "TIME:");
  out.bold(true);
  grid(w, customer, r.time);
  out.bold(false);
  out.align(Align::Center);
  // A number the barcode cannot hold leaves its place empty, as on the page.
  if (out.barcode128(r.invoiceNumber)) out.line();
  out.align(Align::Left);
  w.rule('-');

  // 3. The items.
  const int qtyWidth = static_cast<int>(std::lround(cols * 0.10));
  const int rateWidth = static_cast<int>(std::lround(cols * 0.22));
  const int totalWidth = static_cast<int>(std::lround(cols * 0.28));
  const int itemWidth = cols - qtyWidth - rateWidth - totalWidth;
  out.line(padRight("ITEM", itemWidth) + centre("QTY", qtyWidth) + padLeft("RATE", rateWidth) + padLeft("TOTAL", totalWidth));
  w.rule('-');
  out.bold(true);
  for (const ReceiptLine& line : r.lines) itemRow(w, line, itemWidth, qtyWidth, rateWidth, totalWidth);
  out.bold(false);
  w.rule('=');

  // 4. The summary, the net total and the money.
  const Figures& f = r.figures;
  double replacement = 0;
  for (const ReceiptLine& line : r.lines) {
    if (line.isReplace) replacement += line.qty * line.price;
  }
  out.bold(true);
  w.pair("Subtotal:", moneyText(f.salesAmount));
  if (roundCents(f.returnedAmount) > 0) w.pair("Return Amount:", "- " + moneyText(f.returnedAmount));
  if (roundCents(replacement) > 0) w.pair("Replacement:", moneyText(replacement));
  if (roundCents(f.discountAmount) != 0) w.pair("Item Discount:", "- " + moneyText(f.discountAmount));
  if (roundCents(f.taxAmount) != 0) w.pair("Item Tax:", "+ " + moneyText(f.taxAmount));
  if (roundCents(f.billDiscount) > 0) w.pair("Discount:", "- " + moneyText(f.billDiscount));
  if (roundCents(f.billTax) != 0) w.pair("Bill Tax:", "+ " + moneyText(f.billTax));
  out.bold(false);
  w.rule('-');
  out.bold(true).size(1, 2);
  w.pair("NET TOTAL", "Rs " + moneyText(f.netTotal));
  out.size(1, 1);
  w.rule('=');
  w.pair("PAID CASH:", "Rs " + moneyText(r.paid));
  w.pair("BALANCE:", "Rs " + moneyText(r.balance));
  w.pair("CHANGE:", "Rs " + moneyText(r.change));
  if (roundCents(r.refund) > 0) w.pair("REFUND:", "Rs " + moneyText(r.refund));
  out.bold(false);

  // 5. Delivery and status.
  w.rule('-');
  out.bold(true);
  const std::string deliver = filled(r.deliverDate);
  w.pair(deliver.empty() ? "TYPE: TAKEAWAY" : "DELIVERY: " + deliver, "STATUS: " + r.status);
  out.line();
  out.size(1, 2);
  w.centred("THANK YOU FOR SHOPPING!");
  out.size(1, 1).bold(false);

  // 6. The maker's credit. The page's globe and telephone symbols have no
  // place in a printer's code page: the texts stand without them.
  out.line();
  w.rule('-');
  w.centred("SOFTWARE DEVELOPED BY");
  out.bold(true);
  w.centred(text::upperCase(filled(maker.credit)));
  out.bold(false);
  std::string contact = filled(maker.web);
  if (!filled(maker.phone).empty()) contact += (contact.empty() ? "" : " | ") + filled(maker.phone);
  if (!contact.empty()) w.centred(contact);

  if (layout.cut) {
    out.feed(1);
    out.cut();
  } else {
    // Room to tear the paper off below the last line.
    out.feed(5);
  }
  if (layout.openDrawer) out.drawerPulse();
  return out.bytes();
}

}  // namespace tradevane::sales
