#pragma once
// The receipt printer of this computer: its setting (kept with the other
// per-user settings in settings.json, never in pos.db, since each counter has
// its own printer), the checks a setting must pass before it is kept, and
// printing a receipt to an ESC/POS printer.
//
// Three kinds:
//   "ask"     the system's print dialog for every receipt (the page prints);
//   "system"  a printer of the desktop's print system, no dialog: the window
//             prints the page's receipt document there (only in the window);
//   "escpos"  a receipt printer spoken to directly, over the network or
//             through its device file: the core writes the receipt's bytes.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/devices/system_printers.h"
#include "core/sales/receipt.h"
#include "core/sales/receipt_escpos.h"
#include "ipc/record.h"

namespace tradevane::db {
class DatabaseService;
}
namespace tradevane::platform {
class StoreService;
}

namespace tradevane::devices {

// The settings.json key of the setting.
inline constexpr const char* kReceiptPrinterKey = "receipt_printer";

struct ReceiptPrinterSettings {
  std::string kind = "ask";  // "ask", "system" or "escpos"
  std::string printer;       // system: the printer's name
  int paper = 80;            // system and escpos: the roll, 80 or 58 mm
  std::string connection = "network";  // escpos: "network" or "device"
  std::string host;
  int port = 9100;
  std::string device = "/dev/usb/lp0";
  int columns = 48;  // characters a line: 48 on 80 mm, 32 on 58 mm, or as set (16..96)
  std::string codePage = "PC437";  // "PC437", "PC858" or "WPC1252"
  bool cut = true;
  bool openDrawer = false;  // a cash sale's receipt opens the drawer
};

// The same record on the wire and in settings.json.
TV_RECORD(ReceiptPrinterSettings, kind, printer, paper, connection, host, port, device, columns, codePage, cut, openDrawer)

struct ReceiptPrinterStatus {
  ReceiptPrinterSettings settings;
  bool systemAvailable = false;  // the program's own window runs
};

class ReceiptPrinterService {
 public:
  // system may be null (no window ever).
  ReceiptPrinterService(db::DatabaseService& databases, platform::StoreService& stores, const SystemPrinters* system,
                        sales::Maker maker);

  // The setting kept, or the default ("ask") when there is none or it is
  // unreadable.
  ReceiptPrinterStatus status();
  // Checks the setting (400 with what is wrong, nothing kept), then keeps it.
  ReceiptPrinterStatus save(const ReceiptPrinterSettings& settings);
  // The desktop's printers (409 without the window).
  std::vector<std::string> systemPrinters();

  // A stored invoice's receipt to the ESC/POS printer kept in the setting;
  // the drawer opens when cashSale and the setting asks for it. 409 when the
  // setting is of another kind; 503 with the reason when the printer fails.
  void printInvoice(std::int64_t invoiceId, bool cashSale);
  // A cart's receipt ("Print"), nothing stored.
  void printDraft(const sales::DraftReceiptRequest& request);
  // A short test receipt to an ESC/POS printer set as given (kept or not);
  // the setting is checked first.
  void printTest(const ReceiptPrinterSettings& settings);

  // The checks of save(), without keeping anything: throws CommandError(400).
  void check(const ReceiptPrinterSettings& settings);
  // The bytes of a test receipt.
  std::string testBytes(const ReceiptPrinterSettings& settings);

 private:
  ReceiptPrinterSettings escposSetting();
  void send(const ReceiptPrinterSettings& settings, const std::string& bytes);
  sales::EscPosLayout layoutOf(const ReceiptPrinterSettings& settings, bool drawer) const;

  db::DatabaseService& databases_;
  platform::StoreService& stores_;
  const SystemPrinters* system_;
  sales::Maker maker_;
  // One receipt at a time: a printer takes one connection, and two receipts
  // must not interleave in a device file.
  std::timed_mutex printing_;
};

}  // namespace tradevane::devices
