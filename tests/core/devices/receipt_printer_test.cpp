// The receipt printer: the stored invoice's receipt as ESC/POS bytes to a
// fake network printer on the loopback interface (and to a device file), the
// drawer, printers that are off, and the setting's checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

#include "common/text.h"
#include "core/devices/code_pages.h"
#include "core/devices/receipt_printer.h"
#include "core/org/company_service.h"
#include "core/sales/receipt.h"
#include "core/sales/receipt_escpos.h"
#include "core/devices/fake_printer.h"
#include "core/sales/sales_fixture.h"
#include "platform/store.h"

namespace tradevane::devices {
namespace {

using namespace std::chrono_literals;
using sales::CartLine;
using sales::Id;
using test::FakePrinter;
using test::printedLines;

constexpr int kColumns = 48;

// A label at the left and its value at the right of a full line.
std::string pair(const std::string& label, const std::string& value, int columns = kColumns) {
  return label + std::string(columns - label.size() - value.size(), ' ') + value;
}

std::string sp(int n) { return std::string(n, ' '); }

bool contains(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

const std::string kCut = "\x1dV\x42";
const std::string kDrawer = std::string("\x1bp\x00\x19\xfa", 5);

class ReceiptPrinterTest : public sales::SalesTest {
 protected:
  ReceiptPrinterTest() : stores_(dir_.path()) {}

  ReceiptPrinterService printers() {
    return ReceiptPrinterService(service_, stores_, &system_, {"Norvik Group", "norvik.example", "0300-1234567"});
  }

  static ReceiptPrinterSettings network(int port, bool drawer = false) {
    ReceiptPrinterSettings s;
    s.kind = "escpos";
    s.connection = "network";
    s.host = "127.0.0.1";
    s.port = port;
    s.openDrawer = drawer;
    return s;
  }

  // Keeps a setting as a person did on an earlier day (the printer may be
  // off now): straight into settings.json.
  void keep(const ReceiptPrinterSettings& s) {
    ipc::Json value;
    to_json(value, s);
    stores_.load(org::kSettingsStore)->set(kReceiptPrinterKey, value);
  }

  // The sale of the checkout's example: 2 x 150 with a 10 % bill discount.
  sales::SaveResult cashSale(const std::string& label = "PAID", double payment = 270) {
    sales::SaveRequest r = request({line(tea_, 2, 150)}, label);
    r.discount = 10;
    r.payment = payment;
    return invoices().saveInvoice(r);
  }

  platform::StoreService stores_;
  SystemPrinters system_;
};

TEST_F(ReceiptPrinterTest, ACashSalePrintsItsStoredReceiptInOrderWithTheBarcodeTheCutAndTheDrawer) {
  FakePrinter printer;
  keep(network(printer.port(), true));
  const sales::SaveResult sale = cashSale();

  printers().printInvoice(sale.id, true);
  const auto bytes = printer.next();
  ASSERT_TRUE(bytes);
  // Set up, in the code page of the setting (PC437: table 0).
  EXPECT_EQ(bytes->rfind(std::string("\x1b@\x1bt\x00", 5), 0), 0u);

  const std::vector<std::string> lines = printedLines(*bytes);
  const auto at = [&](const std::string& text) {
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
  };
  // The sections of the printed document, in its order, with its figures.
  const std::vector<std::string> expected = {
      "SHOP",
      "MAIN",
      "ADDRESS NOT SET",
      "N/A",
      pair("INVOICE NO:", "DATE:"),
      pair("CUSTOMER:", "TIME:"),
      "ITEM" + sp(15) + " QTY " + sp(7) + "RATE" + sp(8) + "TOTAL",
      "TEA" + sp(16) + "  2  " + sp(5) + "150.00" + sp(7) + "300.00",
      pair("Subtotal:", "300.00"),
      pair("Discount:", "- 30.00"),
      pair("NET TOTAL", "Rs 270.00"),
      pair("PAID CASH:", "Rs 270.00"),
      pair("BALANCE:", "Rs 0.00"),
      pair("CHANGE:", "Rs 0.00"),
      pair("TYPE: TAKEAWAY", "STATUS: PAID"),
      "THANK YOU FOR SHOPPING!",
      "SOFTWARE DEVELOPED BY",
      "NORVIK GROUP",
      "norvik.example | 0300-1234567",
  };
  int last = -1;
  for (const std::string& text : expected) {
    const int found = at(text);
    EXPECT_GT(found, last) << "\"" << text << "\" missing or out of order";
    last = std::max(last, found);
  }
  // The grid's values: the stored number and the walk-in customer.
  EXPECT_EQ(lines[at(pair("INVOICE NO:", "DATE:")) + 1].rfind("#MB00001 ", 0), 0u);
  EXPECT_EQ(lines[at(pair("CUSTOMER:", "TIME:")) + 1].rfind("WALK-IN CUSTOMER ", 0), 0u);
  // No return, replacement, tax or refund rows on a plain cash sale.
  for (const char* absent : {"Return Amount:", "Replacement:", "Item Tax:", "Bill Tax:", "REFUND:"}) {
    EXPECT_FALSE(contains(*bytes, absent)) << absent;
  }
  // The number as the printer's own Code 128 (set B), then the cut, then the drawer.
  const std::size_t barcode = bytes->find("\x1dk\x49\x09{BMB00001");
  const std::size_t items = bytes->find("ITEM ");
  const std::size_t cut = bytes->find(kCut);
  const std::size_t drawer = bytes->find(kDrawer);
  ASSERT_NE(barcode, std::string::npos);
  EXPECT_LT(barcode, items);
  ASSERT_NE(cut, std::string::npos);
  ASSERT_NE(drawer, std::string::npos);
  EXPECT_LT(cut, drawer);
  EXPECT_EQ(drawer + kDrawer.size(), bytes->size());
  // Every line fits the roll.
  for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(kColumns)) << line;
}

TEST_F(ReceiptPrinterTest, TheDrawerOpensOnlyOnACashSaleWithTheSettingOn) {
  struct Case {
    const char* what;
    const char* label;
    bool cashSale;
    bool setting;
    bool opens;
  };
  const Case cases[] = {
      {"a cash sale, setting on", "PAID", true, true, true},
      {"a cash sale, setting off", "PAID", true, false, false},
      {"a reprint of a cash sale", "PAID", false, true, false},
      {"a credit sale asked as cash", "UNPAID", true, true, false},
      {"a quotation", "QUOTATION", true, true, false},
  };
  FakePrinter printer;
  for (const Case& c : cases) {
    keep(network(printer.port(), c.setting));
    const sales::SaveResult sale = cashSale(c.label, std::string(c.label) == "PAID" ? 270 : 0);
    printers().printInvoice(sale.id, c.cashSale);
    const auto bytes = printer.next();
    ASSERT_TRUE(bytes) << c.what;
    EXPECT_EQ(contains(*bytes, kDrawer), c.opens) << c.what;
    EXPECT_TRUE(contains(*bytes, kCut)) << c.what;
  }
}

TEST_F(ReceiptPrinterTest, APrinterThatIsOffFailsWithItsReasonWhileTheSaleStaysAndOtherWorkGoesOn) {
  const sales::SaveResult sale = cashSale();
  {
    FakePrinter refusing(FakePrinter::Mode::Refusing);
    keep(network(refusing.port()));
    try {
      printers().printInvoice(sale.id, true);
      FAIL() << "a refused connection printed";
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(e.status(), 503);
      EXPECT_EQ(std::string(e.what()),
                "the printer at 127.0.0.1:" + std::to_string(refusing.port()) + " refused the connection (is it on?)");
    }
  }

  FakePrinter silent(FakePrinter::Mode::Silent);
  keep(network(silent.port()));
  const auto started = std::chrono::steady_clock::now();
  auto printing = std::async(std::launch::async, [&] {
    try {
      printers().printInvoice(sale.id, true);
      return std::string("printed");
    } catch (const ipc::CommandError& e) {
      return std::to_string(e.status()) + " " + e.what();
    }
  });
  // The wait holds no database connection: the counter reads and sells meanwhile.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(printing.wait_for(0ms), std::future_status::timeout);
  EXPECT_TRUE(invoices().openInvoice(std::to_string(sale.id)));
  EXPECT_GT(invoices().saveInvoice(request({line(sugar_, 1, 20)}, "PAID")).id, sale.id);
  EXPECT_EQ(printing.wait_for(0ms), std::future_status::timeout) << "the print gave up before its limit";

  EXPECT_EQ(printing.get(), "503 the printer at 127.0.0.1:" + std::to_string(silent.port()) +
                                " did not answer within 3 s");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2900ms);
  EXPECT_LT(waited, 6s);
  // The sale is stored as it was.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE id = ?1 AND status = 'paid'", {sale.id}), 1);
}

TEST_F(ReceiptPrinterTest, ADeviceFileTakesTheReceiptAndOneWithNoPrinterBehindItSaysSo) {
  const sales::SaveResult sale = cashSale();
  const std::string fifo = (dir_ / "lp0").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ReceiptPrinterSettings s;
  s.kind = "escpos";
  s.connection = "device";
  s.device = fifo;
  keep(s);

  // Nobody reading: a printer that is not there.
  try {
    printers().printInvoice(sale.id, false);
    FAIL() << "printed to nobody";
  } catch (const ipc::CommandError& e) {
    EXPECT_EQ(e.status(), 503);
    EXPECT_EQ(std::string(e.what()), "the printer at " + fifo + " is not connected");
  }

  auto reader = std::async(std::launch::async, [&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
  });
  // The reader opens its end first; until then the device is "not connected".
  for (int i = 0; i < 100; ++i) {
    try {
      printers().printInvoice(sale.id, false);
      break;
    } catch (const ipc::CommandError& e) {
      ASSERT_NE(std::string(e.what()).find("is not connected"), std::string::npos) << e.what();
      std::this_thread::sleep_for(20ms);
    }
  }
  const std::string bytes = reader.get();
  EXPECT_TRUE(contains(bytes, pair("NET TOTAL", "Rs 270.00")));
  EXPECT_TRUE(contains(bytes, kCut));

  // A regular file named by mistake is never written into.
  std::ofstream(dir_ / "notes.txt") << "keep me";
  s.device = (dir_ / "notes.txt").string();
  keep(s);
  EXPECT_THROW(printers().printInvoice(sale.id, false), ipc::CommandError);
  std::ifstream in(dir_ / "notes.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST_F(ReceiptPrinterTest, ASettingIsCheckedBeforeItIsKeptAndAWrongOneKeepsNothing) {
  FakePrinter printer;
  FakePrinter refusing(FakePrinter::Mode::Refusing);
  std::ofstream(dir_ / "file.txt") << "x";
  system_.attach([](std::chrono::milliseconds) { return std::vector<std::string>{"Print to File", "EPSON TM-T20"}; });

  struct Case {
    const char* what;
    std::function<void(ReceiptPrinterSettings&)> set;
    std::string message;  // the start of the message
  };
  const std::vector<Case> cases = {
      {"unknown kind", [](auto& s) { s.kind = "fax"; }, "Choose how receipts are printed"},
      {"paper", [](auto& s) { s.paper = 76; }, "The paper must be 58 or 80 mm wide."},
      {"port 0", [](auto& s) { s.port = 0; }, "The port must be a whole number from 1 to 65535."},
      {"port 70000", [](auto& s) { s.port = 70000; }, "The port must be a whole number from 1 to 65535."},
      {"blank host", [](auto& s) { s.host = "  "; }, "Enter the printer's address"},
      {"host with a blank", [](auto& s) { s.host = "printer one"; }, "printer one is not an IP address or a host name."},
      {"host with a path", [&](auto& s) { s.host = "127.0.0.1/x"; }, "127.0.0.1/x is not an IP address"},
      {"nobody listening", [&](auto& s) { s.port = refusing.port(); }, "The printer could not be reached: the printer at 127.0.0.1:"},
      {"columns", [](auto& s) { s.columns = 10; }, "A line must hold from 16 to 96 characters."},
      {"code page", [](auto& s) { s.codePage = "UTF-8"; }, "Unknown code page UTF-8."},
      {"no device", [&](auto& s) { s.connection = "device"; s.device = (dir_ / "lp9").string(); }, "The device cannot be used: there is no device"},
      {"relative device", [](auto& s) { s.connection = "device"; s.device = "lp0"; }, "The device cannot be used: the device must be a full path"},
      {"a file as device", [&](auto& s) { s.connection = "device"; s.device = (dir_ / "file.txt").string(); }, "The device cannot be used: " + (dir_ / "file.txt").string() + " is not a printer's device file."},
      {"unknown system printer", [](auto& s) { s.kind = "system"; s.printer = "Gone Printer"; }, "The printer Gone Printer was not found"},
      {"no system printer", [](auto& s) { s.kind = "system"; s.printer = ""; }, "Choose a printer."},
  };
  for (const Case& c : cases) {
    ReceiptPrinterSettings s = network(printer.port());
    c.set(s);
    try {
      printers().save(s);
      ADD_FAILURE() << c.what << ": kept";
    } catch (const ipc::CommandError& e) {
      EXPECT_EQ(e.status(), 400) << c.what;
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(stores_.load(org::kSettingsStore)->has(kReceiptPrinterKey)) << c.what;
  }
  // Nothing kept: receipts still go through the dialog.
  EXPECT_EQ(printers().status().settings.kind, "ask");

  // Good settings are kept, as given.
  ReceiptPrinterSettings good = network(printer.port(), true);
  good.paper = 58;
  good.columns = 32;
  good.codePage = "PC858";
  EXPECT_EQ(printers().save(good).settings.port, printer.port());
  const ReceiptPrinterStatus now = printers().status();
  EXPECT_EQ(now.settings.kind, "escpos");
  EXPECT_EQ(now.settings.columns, 32);
  EXPECT_EQ(now.settings.codePage, "PC858");
  EXPECT_TRUE(now.settings.openDrawer);
  EXPECT_TRUE(now.systemAvailable);
  ReceiptPrinterSettings system;
  system.kind = "system";
  system.printer = "EPSON TM-T20";
  EXPECT_EQ(printers().save(system).settings.printer, "EPSON TM-T20");

  // Without the window (serving a browser) there is no system printer to choose.
  system_.detach();
  EXPECT_FALSE(printers().status().systemAvailable);
  try {
    printers().save(system);
    ADD_FAILURE() << "a system printer kept without the window";
  } catch (const ipc::CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("A system printer can only be chosen in Tradevane's own window", 0), 0u);
  }
  EXPECT_THROW(printers().systemPrinters(), ipc::CommandError);
}

TEST_F(ReceiptPrinterTest, ATestReceiptGoesToThePrinterAsSetWithoutKeepingIt) {
  FakePrinter printer;
  ReceiptPrinterSettings s = network(printer.port(), true);
  s.codePage = "PC858";
  printers().printTest(s);
  const auto bytes = printer.next();
  ASSERT_TRUE(bytes);
  const std::vector<std::string> lines = printedLines(*bytes);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TEST RECEIPT"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), pair("Code page:", "PC858")), lines.end());
  EXPECT_TRUE(contains(*bytes, "\x1bt\x13"));  // ESC t 19
  EXPECT_TRUE(contains(*bytes, kCut));
  EXPECT_FALSE(contains(*bytes, kDrawer)) << "a test never opens the drawer";
  EXPECT_FALSE(stores_.load(org::kSettingsStore)->has(kReceiptPrinterKey));

  s.port = 0;
  EXPECT_THROW(printers().printTest(s), ipc::CommandError);
  EXPECT_EQ(printer.connections(), 1);
}

// ---- the receipt record ---------------------------------------------------

// The receipt of a stored invoice has the figures its save answered, the ones
// the page's receipt prints right after the sale.
TEST_F(ReceiptPrinterTest, AStoredInvoicesReceiptHasTheFiguresOfItsSave) {
  struct Case {
    const char* what;
    sales::SaveRequest request;
    bool quotation;
    const char* status;
  };
  sales::SaveRequest withTax = request({line(tea_, 3, 99.99, 5, 10), line(sugar_, 1, 20)}, "PARTIAL");
  withTax.payment = 100;
  withTax.finalTax = 2;
  withTax.discount = 15;
  withTax.discountType = "Rs";
  sales::SaveRequest delivered = request({customEntry("Fitting", 1, 500)}, "UNPAID");
  delivered.isDelivery = true;
  delivered.deliveryDate = "2026-03-05";
  const Case cases[] = {
      {"partial with taxes and a fixed discount", withTax, false, "PARTIAL"},
      {"unpaid, delivered", delivered, false, "UNPAID"},
      {"quotation", request({line(tea_, 1, 40)}, "QUOTATION"), true, "QUOTATION"},
  };
  for (const Case& c : cases) {
    const sales::SaveResult saved = invoices().saveInvoice(c.request);
    const sales::Receipt r = sales::ReceiptService(db()).ofInvoice(saved.id);
    EXPECT_EQ(r.invoiceNumber, saved.invoiceNumber) << c.what;
    EXPECT_EQ(r.figures.netTotal, saved.figures.netTotal) << c.what;
    EXPECT_EQ(r.figures.salesAmount, saved.figures.salesAmount) << c.what;
    EXPECT_EQ(r.figures.discountAmount, saved.figures.discountAmount) << c.what;
    EXPECT_EQ(r.figures.taxAmount, saved.figures.taxAmount) << c.what;
    EXPECT_EQ(r.figures.billDiscount, saved.figures.billDiscount) << c.what;
    EXPECT_EQ(r.figures.billTax, saved.figures.billTax) << c.what;
    EXPECT_EQ(r.paid, saved.paidAmount) << c.what;
    EXPECT_EQ(r.balance, saved.balanceAmount) << c.what;
    EXPECT_EQ(r.quotation, c.quotation) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.deliverDate, c.request.isDelivery ? c.request.deliveryDate : "") << c.what;
    EXPECT_EQ(r.lines.size(), c.request.cart.size()) << c.what;
  }

  // A return and a replacement on a paid invoice: the returned line, the
  // replacement's row, and the money handed back.
  const sales::SaveResult sold = invoices().saveInvoice(request({line(tea_, 2, 150)}, "PAID"));
  sales::SaveRequest back = request(cartOf(*invoices().openInvoice(std::to_string(sold.id))), std::nullopt);
  back.cart.push_back(returned(tea_, 1, 150));
  back.cart.push_back(replacement(sugar_, 1, 40));
  back.editingInvoiceId = sold.id;
  back.returnStage = "replace";
  const sales::SaveResult changed = invoices().saveInvoice(back);
  const sales::Receipt r = sales::ReceiptService(db()).ofInvoice(sold.id);
  EXPECT_EQ(r.figures.netTotal, changed.figures.netTotal);
  EXPECT_EQ(r.figures.returnedAmount, 150);
  EXPECT_EQ(r.paid, changed.paidAmount);
  EXPECT_EQ(r.refund, changed.refund);
  EXPECT_EQ(r.refund, 110);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_TRUE(r.lines[1].isReturn);
  EXPECT_TRUE(r.lines[2].isReplace);

  const std::string bytes = sales::escposReceipt(r, {}, {});
  const std::vector<std::string> lines = printedLines(bytes);
  for (const std::string& row : {"TEA (R)" + sp(12) + " (1) " + sp(5) + "150.00" + sp(6) + "-150.00",
                                 pair("Return Amount:", "- 150.00"), pair("Replacement:", "40.00"),
                                 pair("REFUND:", "Rs 110.00"), pair("TYPE: TAKEAWAY", "STATUS: PAID")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row;
  }

  try {
    sales::ReceiptService(db()).ofInvoice(9999);
    ADD_FAILURE() << "a receipt of no invoice";
  } catch (const ipc::CommandError& e) {
    EXPECT_EQ(e.status(), 404);
  }
}

TEST(ReceiptDate, AStoredMomentIsPrintedOnThisComputersClock) {
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  ::setenv("TZ", "PKT-5", 1);
  ::tzset();
  struct Case {
    const char* moment;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"2026-03-01T21:30:15.250Z", "02/03/2026", "02:30"},
      {"2026-12-31 10:05:00", "31/12/2026", "15:05"},
      {"2026-07-04", "04/07/2026", ""},
  };
  for (const Case& c : cases) {
    const auto [date, time] = sales::localDateAndTime(c.moment);
    EXPECT_EQ(date, c.date) << c.moment;
    EXPECT_EQ(time, c.time) << c.moment;
  }
  if (before) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// ---- bytes ---------------------------------------------------------------

TEST(EscPosText, EachCharacterIsTheCodePagesByteOrAQuestionMark) {
  struct Case {
    CodePage page;
    const char* utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {CodePage::PC437, "Caf\u00e9 \u00fc\u00f1", "Caf\x82 \x81\xa4"},
      {CodePage::PC437, "\u20ac5", "?5"},  // no euro in PC437
      {CodePage::PC858, "\u20ac5 \u00c0", "\xd5" "5 \xb7"},
      {CodePage::WPC1252, "\u20ac5 \u00c0", "\x80" "5 \xc0"},
      {CodePage::PC858, "\u0686\u0627\u0626 \u8336 \U0001F600", "??? ? ?"},  // Urdu, Chinese, an emoji
      {CodePage::PC437, "Tea\x1b@\x1dV\x41\n", "Tea?@?VA?"},                 // control bytes never pass
      {CodePage::PC437, "bad \xff\xfe", "bad ??"},                             // broken UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.utf8, c.page), c.bytes) << c.utf8;
}

TEST(EscPosText, NamesArePrintedInCapitalsAsThePageWritesThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"cr\u00e8me br\u00fbl\u00e9e", "CR\u00c8ME BR\u00dbL\u00c9E"},
      {"stra\u00dfe", "STRASSE"},
      {"\u0161\u010d\u017e \u0142\u00ff", "\u0160\u010c\u017d \u0141\u0178"},
      {"\u03b1\u03c2 \u0436\u0451", "\u0391\u03a3 \u0416\u0401"},
      {"\u0686\u0627\u0626 123", "\u0686\u0627\u0626 123"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::upperCase(in), out) << in;
}

// On a 58 mm roll (32 characters) no line runs past the edge: long names
// wrap, and figures too wide to stand beside a name get a row of their own,
// never cut inside a figure.
TEST(EscPosLayout, LinesStayWithinTheColumnsAndFiguresAreNeverCut) {
  sales::Receipt r;
  r.invoiceNumber = "MB00012";
  r.company.name = "A Shop With A Name Far Too Long For One Line Of The Roll";
  r.lines = {{"Cotton shirt with a very long name indeed", 2, 150},
             {"Generator", 3, 1234567.5},
             {"Bolt", 4, 5}};
  r.figures.salesAmount = 3703852.5;
  r.figures.netTotal = 3703847.5;
  r.paid = 3703847.5;
  r.status = "PAID";
  const std::string bytes = sales::escposReceipt(r, {}, {32, CodePage::PC437, false, false});
  const std::vector<std::string> lines = printedLines(bytes);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 32u) << "[" << line << "]";
  const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("GENERATOR"));
  EXPECT_TRUE(has(sp(3) + "3  1,234,567.50  3,703,702.50"));
  EXPECT_TRUE(has("BOLT" + sp(9) + " 4 " + sp(3) + "5.00" + sp(4) + "20.00")) << "a short line keeps its figures beside the name";
  EXPECT_TRUE(has(pair("NET TOTAL", "Rs 3,703,847.50", 32)));
  EXPECT_FALSE(contains(bytes, kCut)) << "no cut when the setting says so";
}

}  // namespace
}  // namespace tradevane::devices
