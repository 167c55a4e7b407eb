/*
 * Keeps this computer's receipt printing setting and prints on an ESC/POS printer. The setting is
 * loaded from the store whenever it is needed, so a saved change applies to the next receipt.
 * Invoices and drafts use the stored setting, while the test page uses the one passed in; all
 * three become bytes first and then go through send, which lets one job at a time reach the
 * printer. Problems reach the caller as CommandError with a status code and a message.
 */
#include "core/devices/receipt_printer.h"

#include <algorithm>

#include "common/text.h"
#include "core/devices/code_pages.h"
#include "core/devices/printer_link.h"
#include "core/org/company_service.h"
#include "db/database_service.h"
#include "ipc/router.h"
#include "platform/store.h"

namespace tradevane::devices {
namespace {

using ipc::CommandError;

constexpr std::chrono::milliseconds kListLimit{5000};

[[noreturn]] void refuse(const std::string& message) { throw CommandError(400, message); }

}  // namespace

// system may be null, which is treated like system printers that are not available.
ReceiptPrinterService::ReceiptPrinterService(db::DatabaseService& databases, platform::StoreService& stores,
                                             const SystemPrinters* system, sales::Maker maker)
    : databases_(databases), stores_(stores), system_(system), maker_(std::move(maker)) {}

ReceiptPrinterStatus ReceiptPrinterService::status() {
  ReceiptPrinterStatus out;
  out.systemAvailable = system_ && system_->available();
  const auto stored = stores_.load(org::kSettingsStore)->get(kReceiptPrinterKey);
  if (stored && stored->is_object()) {
    try {
      // Read into a separate object, so that a failure halfway leaves the defaults in out.settings
      // rather than a mixture of both.
      ReceiptPrinterSettings read;
      from_json(*stored, read);
      out.settings = read;
    } catch (const std::exception&) {
      // A setting this version cannot read prints through the dialog until
      // it is set again.
    }
  }
  return out;
}

// Returns quietly when the setting can be used and throws otherwise. Only the fields that the
// chosen kind uses are examined: "ask" needs none, "system" needs the paper and the printer's
// name, and "escpos" needs the paper, code page, columns and connection.
void ReceiptPrinterService::check(const ReceiptPrinterSettings& s) {
  if (s.kind == "ask") return;
  if (s.paper != 80 && s.paper != 58) refuse("The paper must be 58 or 80 mm wide.");
  if (s.kind == "system") {
    if (!system_ || !system_->available()) {
      refuse("A system printer can only be chosen in Tradevane's own window; in a browser every receipt goes "
             "through the browser's print dialog.");
    }
    if (text::trim(s.printer).empty()) refuse("Choose a printer.");
    std::vector<std::string> names;
    try {
      names = system_->list(kListLimit);
    } catch (const std::exception& e) {
      throw CommandError(503, std::string("The system's printers could not be listed: ") + e.what());
    }
    // The name must equal a listed one exactly, including case and spaces.
    if (std::find(names.begin(), names.end(), s.printer) == names.end()) {
      refuse("The printer " + s.printer + " was not found on this computer; choose one of the list. Nothing was saved.");
    }
    return;
  }
  if (s.kind != "escpos") refuse("Choose how receipts are printed: ask each time, a system printer or an ESC/POS printer.");
  if (!codePageNamed(s.codePage)) refuse("Unknown code page " + s.codePage + ".");
  if (s.columns < 16 || s.columns > 96) refuse("A line must hold from 16 to 96 characters.");
  if (s.connection == "network") {
    const std::string host = text::trim(s.host);
    if (host.empty()) refuse("Enter the printer's address (its IP address or host name).");
    if (!validHost(host)) refuse(host + " is not an IP address or a host name.");
    if (s.port < 1 || s.port > 65535) refuse("The port must be a whole number from 1 to 65535.");
  } else if (s.connection == "device") {
    if (const std::string problem = deviceProblem(text::trim(s.device)); !problem.empty()) {
      refuse("The device cannot be used: " + problem + ".");
    }
  } else {
    refuse("Choose how the printer is connected: network or device file.");
  }
}

// Trims first, so the text that is checked and probed is also the text stored. Every refusal comes
// before the store is touched, which leaves the previous setting in force. The result is read back
// through status(), so the caller sees what later prints will use.
ReceiptPrinterStatus ReceiptPrinterService::save(const ReceiptPrinterSettings& settings) {
  ReceiptPrinterSettings s = settings;
  s.host = text::trim(s.host);
  s.device = text::trim(s.device);
  check(s);
  // A network printer that does not answer now would fail every sale.
  if (s.kind == "escpos" && s.connection == "network") {
    try {
      probeNetwork(s.host, s.port);
    } catch (const PrinterError& e) {
      refuse("The printer could not be reached: " + std::string(e.what()) + ". Nothing was saved.");
    }
  }
  auto store = stores_.load(org::kSettingsStore);
  ipc::Json value;
  to_json(value, s);
  store->set(kReceiptPrinterKey, value);
  store->save();
  return status();
}

std::vector<std::string> ReceiptPrinterService::systemPrinters() {
  if (!system_ || !system_->available()) {
    throw CommandError(409, "The system's printers are listed only in Tradevane's own window.");
  }
  try {
    return system_->list(kListLimit);
  } catch (const std::exception& e) {
    throw CommandError(503, std::string("The system's printers could not be listed: ") + e.what());
  }
}

sales::EscPosLayout ReceiptPrinterService::layoutOf(const ReceiptPrinterSettings& s, bool drawer) const {
  sales::EscPosLayout layout;
  layout.columns = s.columns;
  // Printing from the stored setting does not run check() again, so an unknown name falls back to
  // PC437 here instead of stopping the receipt.
  layout.codePage = codePageNamed(s.codePage).value_or(CodePage::PC437);
  layout.cut = s.cut;
  layout.openDrawer = drawer;
  return layout;
}

// Gate for printing invoices and drafts: with any other kind there is no printer here to send
// bytes to, and the caller gets a 409.
ReceiptPrinterSettings ReceiptPrinterService::escposSetting() {
  ReceiptPrinterSettings s = status().settings;
  if (s.kind != "escpos") throw CommandError(409, "This computer does not print receipts on an ESC/POS printer.");
  return s;
}

// Callers pass finished bytes, so the lock is held only while they are sent, not while the
// database is read or the receipt laid out.
void ReceiptPrinterService::send(const ReceiptPrinterSettings& s, const std::string& bytes) {
  // Another receipt still on its way (at most its two time limits) goes first.
  std::unique_lock lock(printing_, std::defer_lock);
  // A network job may use one limit to connect and another to write: 2 x 3 s, plus 1 s to spare,
  // makes a wait of 7 s. After that this receipt is given up without a byte sent.
  if (!lock.try_lock_for(2 * kPrinterLimit + std::chrono::seconds(1))) {
    throw CommandError(503, "another receipt is still being sent to the printer");
  }
  try {
    if (s.connection == "device") {
      sendToDevice(s.device, bytes);
    } else {
      sendToNetwork(s.host, s.port, bytes);
    }
  } catch (const PrinterError& e) {
    throw CommandError(503, e.what());
  }
}

void ReceiptPrinterService::printInvoice(std::int64_t invoiceId, bool cashSale) {
  const ReceiptPrinterSettings s = escposSetting();
  // The invoice is read, then the connection is free again before a slow
  // printer is waited for.
  const sales::Receipt receipt = sales::ReceiptService(*databases_.get()).ofInvoice(invoiceId);
  // All three must hold. A cash sale whose invoice is not yet fully "paid" keeps the drawer shut,
  // and so does printing the invoice with cashSale false.
  const bool drawer = cashSale && s.openDrawer && receipt.invoiceStatus == "paid";
  send(s, sales::escposReceipt(receipt, maker_, layoutOf(s, drawer)));
}

void ReceiptPrinterService::printDraft(const sales::DraftReceiptRequest& request) {
  const ReceiptPrinterSettings s = escposSetting();
  const sales::Receipt receipt = sales::ReceiptService(*databases_.get()).ofDraft(request);
  // A draft never opens the drawer, whatever the setting says.
  send(s, sales::escposReceipt(receipt, maker_, layoutOf(s, false)));
}

// Builds a page from the shop's own heading and the settings under test, so the paper shows which
// values produced it, for example "80 mm, 48 characters". The drawer row only reports the setting;
// the layout is made with the drawer off, so the test does not open it.
std::string ReceiptPrinterService::testBytes(const ReceiptPrinterSettings& s) {
  sales::Receipt shop;
  sales::ReceiptService(*databases_.get()).fillShop(shop);
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("Printer:", s.connection == "device" ? s.device : s.host + ":" + std::to_string(s.port));
  rows.emplace_back("Paper:", std::to_string(s.paper) + " mm, " + std::to_string(s.columns) + " characters");
  rows.emplace_back("Code page:", s.codePage);
  rows.emplace_back("Cash drawer:", s.openDrawer ? "opens on cash sales" : "not opened");
  return sales::escposTestPage(shop, rows, layoutOf(s, false));
}

// Works on the settings passed in and stores nothing, so they can be tried before they are saved.
// Trimming is repeated here because send uses host and device as they stand. No probe is needed,
// since sending makes the connection itself.
void ReceiptPrinterService::printTest(const ReceiptPrinterSettings& settings) {
  ReceiptPrinterSettings s = settings;
  s.host = text::trim(s.host);
  s.device = text::trim(s.device);
  // Tested before check(), which would accept "ask" and valid system settings and let them go on
  // to send.
  if (s.kind != "escpos") throw CommandError(409, "The page prints the test receipt of this kind itself.");
  check(s);
  send(s, testBytes(s));
}

}  // namespace tradevane::devices
