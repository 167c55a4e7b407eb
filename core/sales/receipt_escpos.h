#pragma once
// A receipt as ESC/POS bytes for a receipt printer: the same sections, texts,
// figures and order as the printed document of the page, laid out in the
// printer's columns, with the invoice number as the printer's own Code 128
// barcode, then the cut and, when asked, the cash drawer's pulse.
#include <string>
#include <utility>
#include <vector>

#include "core/devices/code_pages.h"
#include "core/sales/receipt.h"

namespace tradevane::sales {

struct EscPosLayout {
  int columns = 48;  // 48 on an 80 mm roll, 32 on 58 mm
  devices::CodePage codePage = devices::CodePage::PC437;
  bool cut = true;
  bool openDrawer = false;
};

struct Maker {
  std::string credit;
  std::string web;
  std::string phone;
};

// Amounts as every screen writes them: "1,234.50".
std::string moneyText(double value);

std::string escposReceipt(const Receipt& receipt, const Maker& maker, const EscPosLayout& layout);

// A short page to try a printer: the shop's header, "TEST RECEIPT", the
// given rows (label, value), the characters of the code page, a barcode and
// the cut; never the drawer.
std::string escposTestPage(const Receipt& shop, const std::vector<std::pair<std::string, std::string>>& rows,
                           const EscPosLayout& layout);

}  // namespace tradevane::sales
