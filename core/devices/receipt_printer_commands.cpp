// receiptPrinter.*: this computer's receipt printer, and receipts printed on
// an ESC/POS printer by the core.
//
//   Settings = {kind: "ask" | "system" | "escpos", printer (system: the printer's name), paper: 80 | 58,
//               connection: "network" | "device", host, port (1..65535, 9100), device ("/dev/usb/lp0"),
//               columns (16..96: 48 on 80 mm, 32 on 58 mm), codePage: "PC437" | "PC858" | "WPC1252", cut,
//               openDrawer}
//   Status   = {settings: Settings, systemAvailable}   (systemAvailable: the program's own window runs)
//
//   receiptPrinter.settings   {} -> Status   (the kept setting; "ask" when none is kept)
//   receiptPrinter.save       {settings: Settings} -> Status
//                             (checked first; 400 with what is wrong and nothing kept: an unknown kind, paper
//                              or code page, columns out of range, a blank or malformed host, a port outside
//                              1..65535, a network printer that does not answer within 3 s, a device file that
//                              is missing, not a device or not writable, a system printer without the window
//                              or not on the system's list)
//   receiptPrinter.printers   {} -> [name]   (the desktop's printers; 409 without the window)
//   receiptPrinter.test       {settings: Settings} -> {printed: true}
//                             (ESC/POS only, set as given, kept or not: the checks above, then a test page;
//                              409 for the other kinds, which the page prints)
//   receiptPrinter.print      {invoiceId, cashSale? (false)} -> {printed: true}
//                             (the stored invoice's receipt; the drawer opens when cashSale, the setting asks
//                              for it and the invoice is paid; 404 unknown invoice, 409 when the setting is not
//                              ESC/POS)
//   receiptPrinter.printDraft DraftReceipt -> {printed: true}
//                             DraftReceipt = {cart: [CartLine], customerId: id | null, editingInvoiceId: id |
//                                             null, invoiceNumber, payment, discount, discountType, finalTax,
//                                             isDelivery, deliveryDate}   (a cart not stored: "Print")
//   A printer that is off, refuses or does not answer: 503 with the reason, in the cashier's words and without a
//   full stop ("the printer at 10.0.0.9:9100 did not answer within 3 s"). Each step waits at most 3 s; the
//   request holds no database connection meanwhile, and other requests go on.
#include "core/devices/receipt_printer_commands.h"

#include "core/devices/receipt_printer.h"
#include "core/sales/sales_records.h"
#include "ipc/logged.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::devices {

TV_RECORD(ReceiptPrinterStatus, settings, systemAvailable)

namespace {
using ipc::Json;
using ipc::logged;

const Json kPrinted = Json{{"printed", true}};
}  // namespace

void registerReceiptPrinterCommands(ipc::Router& router, std::shared_ptr<ReceiptPrinterService> printers) {
  router.add("receiptPrinter.settings", [printers](const Json&) -> Json { return Json(printers->status()); });

  router.add("receiptPrinter.save", [printers](const Json& args) -> Json {
    const auto settings = ipc::requiredArg<ReceiptPrinterSettings>(args, "settings");
    return logged("Receipt printer error:", [&] { return Json(printers->save(settings)); });
  });

  router.add("receiptPrinter.printers", [printers](const Json&) -> Json {
    return logged("Receipt printer error:", [&] { return Json(printers->systemPrinters()); });
  });

  router.add("receiptPrinter.test", [printers](const Json& args) -> Json {
    const auto settings = ipc::requiredArg<ReceiptPrinterSettings>(args, "settings");
    return logged("Receipt printer error:", [&] {
      printers->printTest(settings);
      return kPrinted;
    });
  });

  router.add("receiptPrinter.print", [printers](const Json& args) -> Json {
    const auto invoiceId = ipc::requiredArg<std::int64_t>(args, "invoiceId");
    const auto cashSale = ipc::optionalArg<bool>(args, "cashSale", false);
    return logged("Receipt print error:", [&] {
      printers->printInvoice(invoiceId, cashSale);
      return kPrinted;
    });
  });

  router.add("receiptPrinter.printDraft", [printers](const Json& args) -> Json {
    sales::DraftReceiptRequest request;
    ipc::readArgs(args, request, {"cart"});
    return logged("Receipt print error:", [&] {
      printers->printDraft(request);
      return kPrinted;
    });
  });
}

}  // namespace tradevane::devices
