// The real program under a virtual X server: the main window opens with its
// title, its size locked, and closing it ends the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <regex>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <zlib.h>

#include "db/database.h"
#include "support/temp_dir.h"

namespace {

// A fixed token the program accepts: 32 or more address-safe characters, 8 or more of them distinct.
const std::string kWindowTestToken = "window-test-token-0123456789abcdefghijklmnop";

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kTitle = "Tradevane by Norvik Group | Complete Business Services & Solutions 2026";

fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// A child process with its output in files; killed if still running at the end.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const fs::path& out,
        const fs::path& err, int keepFd = -1, const fs::path& workDir = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) ::close(fd);
      }
      for (const std::string& assignment : extraEnv) ::putenv(const_cast<char*>(assignment.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Exit status, or -1 when still running after `limit`.
  int wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', pos), dirs.size());
    if (::access((fs::path(dirs.substr(pos, end - pos)) / program).c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}


// An Xvfb screen of its own: Xvfb picks a free display number and writes it
// to a pipe; `number` stays empty when it did not start.
struct VirtualScreen {
  explicit VirtualScreen(const fs::path& dir) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    xvfb = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, dir / "xvfb.out", dir / "xvfb.err", pipeFds[1]);
    ::close(pipeFds[1]);
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
  }
  std::unique_ptr<Child> xvfb;
  std::string number;
};

TEST(Window, WithoutAUsableDisplayTheProgramStopsWithTheFatalText) {
  const fs::path program = buildDir() / "host" / "tradevane";
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";
  tradevane::test::TempDir dir;
  Child child({program.string(), "--data-dir", (dir / "data").string()}, {"DISPLAY=:9999", "WAYLAND_DISPLAY="},
              dir / "out", dir / "err");
  EXPECT_EQ(child.wait(20s), 1);
  EXPECT_NE(readText(dir / "err").find("error while running the application: cannot open the display :9999"),
            std::string::npos)
      << readText(dir / "err");
}

TEST(Window, WithoutTheWindowModuleTheProgramStopsWithTheFatalText) {
  const fs::path program = buildDir() / "host" / "tradevane";
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";
  tradevane::test::TempDir dir;
  // The module is looked up beside the program, so a lone copy has none.
  const fs::path lone = dir / "tradevane";
  fs::copy_file(program, lone);
  Child child({lone.string(), "--data-dir", (dir / "data").string()}, {"DISPLAY=:9999", "WAYLAND_DISPLAY="},
              dir / "out", dir / "err");
  EXPECT_EQ(child.wait(20s), 1);
  const std::string err = readText(dir / "err");
  EXPECT_EQ(err.rfind("error while running the application: cannot load the window module: ", 0), 0u) << err;
  EXPECT_NE(err.find((dir / "tradevane_window.so").string()), std::string::npos) << err;
}

// Serving never shows a window, so the window libraries stay out of the process.
TEST(Window, ServingLoadsNoWindowLibrary) {
  const fs::path program = buildDir() / "host" / "tradevane";
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";
  tradevane::test::TempDir dir;
  Child app({program.string(), "--serve", "--port", "0", "--data-dir", (dir / "data").string()}, {},
            dir / "out", dir / "err");
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (readText(dir / "out").find("Tradevane is serving at") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << readText(dir / "err");
    ASSERT_EQ(app.wait(0ms), -1) << "the program stopped: " << readText(dir / "err");
    std::this_thread::sleep_for(20ms);
  }
  const std::string maps = readText("/proc/" + std::to_string(app.pid()) + "/maps");
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << "the memory map was not readable";
  for (const char* library : {"libgtk-3", "libwebkit2gtk", "libgdk-3", "tradevane_window"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
  }
}

TEST(Window, OpensLockedAndClosingEndsTheProgram) {
  const fs::path program = buildDir() / "host" / "tradevane";
  const fs::path probe = buildDir() / "host" / "tradevane_window_probe";
  if (!fs::exists(program) || !fs::exists(probe)) GTEST_SKIP() << "the program or the window probe is not built";
  if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  tradevane::test::TempDir dir;

  const VirtualScreen screen(dir.path());
  ASSERT_FALSE(screen.number.empty()) << readText(dir / "xvfb.err");
  const std::string display = "DISPLAY=:" + screen.number;

  Child app({program.string(), "--data-dir", (dir / "data").string()},
            {display, "WAYLAND_DISPLAY=", "TRADEVANE_TOKEN=" + kWindowTestToken},
            dir / "app.out", dir / "app.err");
  Child finder({probe.string(), kTitle, "30000"}, {display}, dir / "probe.out", dir / "probe.err");
  ASSERT_EQ(finder.wait(45s), 0) << readText(dir / "probe.out") << readText(dir / "app.err");
  EXPECT_NE(readText(dir / "probe.out").find("resizable=no"), std::string::npos) << readText(dir / "probe.out");
  EXPECT_EQ(app.wait(20s), 0) << "closing the window must end the program\n" << readText(dir / "app.err");
}

// ---- printing a receipt in the real window --------------------------------

// Pages of a PDF: its page objects (not the page tree's /Pages).
std::ptrdiff_t pagesIn(const std::string& pdf) {
  static const std::regex pageObject(R"(/Type\s*/Page[^s])");
  return std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), pageObject), std::sregex_iterator());
}

// A loopback port nobody listens on, for the page inspector.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

std::string firstText(tradevane::db::Database& database, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::string text;
  if (sqlite3_prepare_v2(database.handle(), sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return text;
}

// Runs an expression in the window's page through WebKit's remote inspector,
// as a developer would from the inspector's console. Answers the value as
// JSON text; a failure fails the calling test with node's message.
std::string pageEval(const fs::path& dir, int inspectorPort, const std::string& expression) {
  const fs::path script = fs::path(TRADEVANE_SOURCE_DIR) / "tests" / "host" / "page_eval.mjs";
  Child node({"node", "--experimental-websocket", "--no-warnings", script.string(),
              "127.0.0.1:" + std::to_string(inspectorPort), "40000", expression},
             {}, dir / "eval.out", dir / "eval.err");
  const int status = node.wait(60s);
  std::string out = readText(dir / "eval.out");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(status, 0) << readText(dir / "eval.err");
  return out;
}

// Page scripts: the counter's own clicks and typing, on the point of sale.
const char* kPageHelpers = R"js(
  const until = Date.now() + 35000;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const waitFor = async (find, what) => {
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > until) throw new Error('waited in vain for ' + what + ' on ' + location.pathname);
      await sleep(100);
    }
  };
  const button = (text, root = document) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled);
  const cartLines = () => document.querySelectorAll('[data-testid="cart-line"]').length;
)js";

std::string sellByCash(const std::string& code) {
  return std::string("(async () => {") + kPageHelpers + R"js(
  const search = await waitFor(() => document.querySelector('input[aria-label="Product search"]'), 'the product search');
  await waitFor(() => { const n = document.querySelector('[data-testid="pos-invoice-number"]'); return n && n.textContent !== 'NO-Branch'; }, 'the branch');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  search.focus();
  setValue.call(search, )js" + "'" + code + "'" + R"js();
  search.dispatchEvent(new Event('input', { bubbles: true }));
  search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true }));
  await waitFor(() => cartLines() === 1, 'the scanned line');
  (await waitFor(() => button('Cash'), 'the Cash button')).click();
  const question = await waitFor(() => document.querySelector('[role="alertdialog"]'), 'the walk-in question');
  const yes = await waitFor(() => button('Yes, Walk-in', question), 'Yes, Walk-in');
  setTimeout(() => yes.click(), 300);
  return 'sold';
})())js";
}

std::string afterTheDialog() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  await waitFor(() => cartLines() === 0 && button('Cash'), 'an empty cart ready for the next sale');
  return 'ready';
})())js";
}

std::string printFromPanel() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  const print = await waitFor(() => button('Print'), 'the Print button');
  // Clicked once this answer is on its way: the dialog holds the page.
  setTimeout(() => print.click(), 300);
  return 'printing';
})())js";
}

// ---- the program in its window, for the tests below ------------------------

// Why the window tests cannot run here ("" when they can): the program, the
// probes and the outside tools they drive.
std::string windowTestMissing(std::initializer_list<const char*> tools = {}) {
  for (const char* built : {"tradevane", "tradevane_dialog_probe", "tradevane_window_probe"}) {
    if (!fs::exists(buildDir() / "host" / built)) return std::string(built) + " is not built";
  }
  std::vector<const char*> needed = {"Xvfb", "node"};
  needed.insert(needed.end(), tools.begin(), tools.end());
  for (const char* tool : needed) {
    if (!onPath(tool)) return std::string(tool) + " is not installed";
  }
  return {};
}

// A demo shop in `data` made by the program itself, with the given sizes.
void makeDemoShop(const fs::path& dir, const fs::path& data, const std::vector<std::string>& sizes) {
  std::vector<std::string> argv = {(buildDir() / "host" / "tradevane").string(), "demo-data", "--data-dir",
                                   data.string()};
  argv.insert(argv.end(), sizes.begin(), sizes.end());
  Child demo(argv, {}, dir / "demo.out", dir / "demo.err");
  ASSERT_EQ(demo.wait(120s), 0) << readText(dir / "demo.err");
}

// A user who signed in on an earlier run, and this computer's settings (the
// active branch and whatever else the test chose earlier).
void signedInEarlier(const fs::path& data, const std::string& name, const std::string& settingsJson) {
  std::string login = name;
  std::transform(login.begin(), login.end(), login.begin(), [](unsigned char c) { return std::tolower(c); });
  std::ofstream(data / "auth.json") << R"({"authToken":"window-test","userData":{"name":")" << name
                                    << R"(","email":")" << login << R"(@shop.pk"}})";
  std::ofstream(data / "settings.json") << settingsJson;
  fs::permissions(data / "auth.json", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(data / "settings.json", fs::perms::owner_read | fs::perms::owner_write);
}

std::string activeBranch(const std::string& branch) { return R"({"active_branch_id":")" + branch + R"("})"; }

// The (width, height) in points of every page of a PDF.
std::vector<std::pair<double, double>> mediaBoxes(const std::string& pdf) {
  static const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])");
  std::vector<std::pair<double, double>> boxes;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), mediaBox); it != std::sregex_iterator(); ++it) {
    boxes.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
  }
  return boxes;
}

// The program in its window on an Xvfb screen of its own, over the shop in
// `data`, its page reachable through WebKit's inspector. It runs in the
// test's folder, which is also its HOME: GTK's "Print to File" writes
// output.pdf there.
class WindowRun {
 public:
  WindowRun(const fs::path& dir, const fs::path& data) : dir_(dir), screen_(dir) {
    if (screen_.number.empty()) return;
    display = "DISPLAY=:" + screen_.number;
    inspector_ = freePort();
    if (inspector_ <= 0) return;
    app_ = std::make_unique<Child>(
        std::vector<std::string>{(buildDir() / "host" / "tradevane").string(), "--port", "0", "--data-dir", data.string()},
        std::vector<std::string>{display, "WAYLAND_DISPLAY=", "TRADEVANE_TOKEN=" + kWindowTestToken,
                                 "HOME=" + dir.string(), "TRADEVANE_CLOUD_URL=https://127.0.0.1:1",
                                 "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:" + std::to_string(inspector_)},
        dir / "app.out", dir / "app.err", -1, dir);
  }

  // Why it did not start ("" when it did).
  std::string failure() const {
    if (screen_.number.empty()) return "no Xvfb screen: " + readText(dir_ / "xvfb.err");
    if (!app_) return "no free port for the page inspector";
    return {};
  }
  std::string log() const { return readText(dir_ / "app.err"); }
  bool running() { return app_->wait(0ms) == -1; }

  // The expression's value in the window's page, as JSON text.
  std::string eval(const std::string& expression) const { return pageEval(dir_, inspector_, expression); }

  // Goes to a route of the program once the view has loaded it; true once there.
  bool open(const std::string& path) const {
    const std::string script = "!location.protocol.startsWith('http') ? 'loading' : location.pathname === '" + path +
                               "' ? 'there' : (location.assign('" + path + "'), 'going')";
    std::string where;
    for (int i = 0; i < 100 && (where = eval(script)) != "\"there\""; ++i) {
      std::this_thread::sleep_for(where == "\"going\"" ? 1s : 200ms);
    }
    return where == "\"there\"";
  }

  // The print dialog the page has opened prints through its only printer,
  // "Print to File"; answers the finished PDF ("" when none came).
  std::string printToFile() const {
    Child print({(buildDir() / "host" / "tradevane_dialog_probe").string(), "Print", "30000", "click=83,86",
                 "wait=1500", "click=-56,-30"},
                {display}, dir_ / "print.out", dir_ / "print.err");
    const int status = print.wait(60s);
    EXPECT_EQ(status, 0) << readText(dir_ / "print.out") << readText(dir_ / "print.err") << log();
    EXPECT_NE(readText(dir_ / "print.out").find("gone"), std::string::npos) << readText(dir_ / "print.out");
    return finishedPdf();
  }

  // output.pdf once it is whole, waiting up to 30 s ("" when it never is).
  std::string finishedPdf() const {
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::string pdf;
    while ((pdf = readText(dir_ / "output.pdf"), pdf.find("%%EOF") == std::string::npos) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(200ms);
    }
    return pdf.find("%%EOF") == std::string::npos ? std::string() : pdf;
  }

  // Closes the window as a user would; the program must end with it.
  void close() {
    Child closer({(buildDir() / "host" / "tradevane_window_probe").string(), kTitle, "30000"}, {display},
                 dir_ / "probe.out", dir_ / "probe.err");
    ASSERT_EQ(closer.wait(45s), 0) << readText(dir_ / "probe.out");
    ASSERT_EQ(app_->wait(20s), 0) << log();
  }

  std::string display;

 private:
  fs::path dir_;
  VirtualScreen screen_;
  int inspector_ = 0;
  std::unique_ptr<Child> app_;
};


// The counter sells by cash: the receipt goes to GTK's print dialog with the
// 80 mm roll chosen. Cancelling it leaves the sale stored once, the program
// running and the counter ready; printing to a file gives an 80 mm page.
TEST(Window, AReceiptOpensThePrintDialogOnAn80mmRollAndCancellingStoresNothingMore) {
  if (const std::string missing = windowTestMissing(); !missing.empty()) GTEST_SKIP() << missing;
  tradevane::test::TempDir dir;
  const fs::path data = dir / "data";

  // A small shop, and a cashier who logged in on an earlier run.
  makeDemoShop(dir.path(), data, {"--branches", "1", "--skus", "8", "--customers", "0", "--invoices", "0", "--restocks", "0",
                           "--accounts", "0", "--assets", "0"});
  if (HasFatalFailure()) return;
  std::string code;
  std::string branch;
  std::int64_t stockRowsBefore = 0;
  {
    tradevane::db::Database database(data / "pos.db");
    code = firstText(database, "SELECT sku FROM product_skus ORDER BY id LIMIT 1");
    branch = firstText(database, "SELECT id FROM branches ORDER BY id LIMIT 1");
    stockRowsBefore = database.queryInt("SELECT COUNT(*) FROM stock_transactions").value_or(-1);
    ASSERT_EQ(database.queryInt("SELECT COUNT(*) FROM invoices"), 0);
  }
  ASSERT_FALSE(code.empty());
  ASSERT_FALSE(branch.empty());
  signedInEarlier(data, "Cashier", activeBranch(branch));

  WindowRun run(dir.path(), data);
  ASSERT_EQ(run.failure(), "");
  ASSERT_TRUE(run.open("/pos")) << run.log();
  ASSERT_EQ(run.eval(sellByCash(code)), "\"sold\"") << run.log();

  // The print dialog comes up over the window; its Cancel button is the
  // second from the right at the bottom.
  const fs::path dialogProbe = buildDir() / "host" / "tradevane_dialog_probe";
  Child cancel({dialogProbe.string(), "Print", "30000", "click=-146,-30"}, {run.display}, dir / "cancel.out",
               dir / "cancel.err");
  ASSERT_EQ(cancel.wait(60s), 0) << readText(dir / "cancel.out") << readText(dir / "cancel.err") << run.log();
  EXPECT_NE(readText(dir / "cancel.out").find("gone"), std::string::npos) << readText(dir / "cancel.out");
  ASSERT_TRUE(run.running()) << "the program stopped: " << run.log();
  EXPECT_EQ(run.eval(afterTheDialog()), "\"ready\"");

  // "Print" of the panel: this time to a file, through the dialog's only
  // printer, to see the paper the page was laid out on.
  EXPECT_EQ(run.eval(printFromPanel()), "\"printing\"");
  const std::string pdf = run.printToFile();
  const auto boxes = mediaBoxes(pdf);
  ASSERT_FALSE(boxes.empty()) << "no page in " << (dir / "output.pdf");
  // 80 mm is 226.8 points. The receipt is its own document on one stretch of
  // the roll, not the window's page laid out on it.
  EXPECT_NEAR(boxes.front().first, 226.8, 1.0);
  EXPECT_EQ(pagesIn(pdf), 1);
  // The window's screens draw their symbols in Font Awesome; a receipt has none.
  EXPECT_EQ(pdf.find("Font Awesome"), std::string::npos) << "the window's page was printed, not the receipt";
  EXPECT_TRUE(run.running()) << "the program stopped: " << run.log();
  run.close();
  if (HasFatalFailure()) return;

  // One sale, stored once: one invoice, paid, and one stock movement for its line.
  tradevane::db::Database database(data / "pos.db");
  EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM invoices"), 1);
  EXPECT_EQ(firstText(database, "SELECT status FROM invoices"), "paid");
  EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM invoice_items"), 1);
  EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM stock_transactions"), stockRowsBefore + 1);
}


// ---- printing the rental agreement in the real window ------------------------

std::string printAgreementFromReport() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  const print = await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Agrement PRINT')),
                              'the agreement button of a deal');
  // Clicked once this answer is on its way: the dialog holds the page.
  setTimeout(() => print.click(), 300);
  return 'printing';
})())js";
}

// The rental report prints a deal's agreement through the window's print
// path: GTK's print dialog opens on A4 portrait, and printing to a file gives
// A4 pages.
TEST(Window, TheRentalAgreementPrintsOnA4) {
  if (const std::string missing = windowTestMissing(); !missing.empty()) GTEST_SKIP() << missing;
  tradevane::test::TempDir dir;
  const fs::path data = dir / "data";

  // A small fleet with a few deals, and a user who logged in on an earlier run.
  makeDemoShop(dir.path(), data, {"--branches", "1", "--skus", "4", "--customers", "5", "--invoices", "0", "--restocks", "0",
                           "--accounts", "0", "--assets", "3", "--deals", "6"});
  if (HasFatalFailure()) return;
  std::string branch;
  {
    tradevane::db::Database database(data / "pos.db");
    ASSERT_GT(database.queryInt("SELECT COUNT(*) FROM rental_deals").value_or(0), 0);
    branch = firstText(database, "SELECT id FROM branches ORDER BY id LIMIT 1");
  }
  signedInEarlier(data, "Owner", activeBranch(branch));

  WindowRun run(dir.path(), data);
  ASSERT_EQ(run.failure(), "");
  ASSERT_TRUE(run.open("/rental-reports")) << run.log();
  ASSERT_EQ(run.eval(printAgreementFromReport()), "\"printing\"") << run.log();

  // To a file, through the dialog's only printer, to see the paper the page
  // was laid out on: A4 is 595.3 × 841.9 points.
  const auto boxes = mediaBoxes(run.printToFile());
  ASSERT_FALSE(boxes.empty()) << "no page in " << (dir / "output.pdf");
  for (const auto& [width, height] : boxes) {
    EXPECT_NEAR(width, 595.3, 1.0);
    EXPECT_NEAR(height, 841.9, 1.0);
  }
  EXPECT_TRUE(run.running()) << "the program stopped: " << run.log();
  run.close();
}

// ---- printing the stock summary on A4 in the real window -------------------

std::string printSummary() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  await waitFor(() => document.querySelectorAll('.stock-page tbody tr, .stock-page [role="row"]').length > 1, 'the summary rows');
  const print = await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('PRINT A4') && !b.disabled),
                              'PRINT A4');
  // Clicked once this answer is on its way: the dialog holds the page.
  setTimeout(() => print.click(), 300);
  return 'printing';
})())js";
}

// The FlateDecode streams of a PDF, inflated (others as they are).
std::vector<std::string> pdfStreams(const std::string& pdf) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = pdf.find("stream", at)) != std::string::npos) {
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) {
      at += 6;
      continue;
    }
    std::size_t begin = at + 6;
    if (pdf.compare(begin, 2, "\r\n") == 0) begin += 2;
    else if (begin < pdf.size() && pdf[begin] == '\n') ++begin;
    const std::size_t end = pdf.find("endstream", begin);
    if (end == std::string::npos) break;
    const std::string raw = pdf.substr(begin, end - begin);
    std::string inflated;
    z_stream z{};
    if (inflateInit(&z) == Z_OK) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
      z.avail_in = static_cast<uInt>(raw.size());
      char buffer[16384];
      int rc = Z_OK;
      while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        inflated.append(buffer, sizeof buffer - z.avail_out);
      }
      inflateEnd(&z);
      if (rc != Z_STREAM_END) inflated = raw;
    }
    out.push_back(inflated);
    at = end + 9;
  }
  return out;
}

// The text runs (one per BT..ET block, glyphs decoded through each font's
// ToUnicode map) of every page of a PDF as the window's printing writes it:
// one glyph a "<code> Tj".
std::vector<std::vector<std::string>> pdfPageTexts(const std::string& pdf) {
  std::map<int, std::string> objects;
  static const std::regex objectStart(R"((\d+) 0 obj)");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), objectStart); it != std::sregex_iterator(); ++it) {
    const std::size_t begin = static_cast<std::size_t>(it->position(0) + it->length(0));
    objects[std::stoi((*it)[1].str())] = pdf.substr(begin, pdf.find("endobj", begin) - begin);
  }
  auto streamOf = [&](int number) -> std::string {
    const std::vector<std::string> streams = pdfStreams(objects[number]);
    return streams.empty() ? std::string() : streams.front();
  };
  auto utf8 = [](unsigned code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  };
  // A font object's glyph codes to text, from its ToUnicode map.
  auto unicodeOf = [&](int font) {
    std::map<unsigned, std::string> map;
    std::smatch m;
    static const std::regex toUnicode(R"(/ToUnicode\s+(\d+) 0 R)");
    if (!std::regex_search(objects[font], m, toUnicode)) return map;
    const std::string cmap = streamOf(std::stoi(m[1].str()));
    static const std::regex single(R"(<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>)");
    static const std::regex range(R"(<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>)");
    auto hex = [](const std::ssub_match& text) { return static_cast<unsigned>(std::stoul(text.str(), nullptr, 16)); };
    for (const bool ranges : {false, true}) {
      const std::string open = ranges ? "beginbfrange" : "beginbfchar";
      const std::string close = ranges ? "endbfrange" : "endbfchar";
      for (std::size_t at = cmap.find(open); at != std::string::npos; at = cmap.find(open, at + 1)) {
        const std::string body = cmap.substr(at + open.size(), cmap.find(close, at) - at - open.size());
        const std::regex& entry = ranges ? range : single;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it) {
          if (!ranges) {
            map[hex((*it)[1])] = utf8(hex((*it)[2]));
            continue;
          }
          for (unsigned code = hex((*it)[1]), to = hex((*it)[3]); code <= hex((*it)[2]); ++code, ++to) {
            map[code] = utf8(to);
          }
        }
      }
    }
    return map;
  };
  std::vector<std::vector<std::string>> pages;
  static const std::regex pageObject(R"(/Type\s*/Page[^s])");
  static const std::regex contents(R"(/Contents\s+(\d+) 0 R)");
  static const std::regex fontEntry(R"(/(\w+)\s+(\d+) 0 R)");
  static const std::regex token(R"(/(\w+)\s+[\d.]+\s+Tf|<([0-9A-Fa-f]+)>\s*Tj|\bET\b)");
  for (const auto& [number, body] : objects) {
    std::smatch m;
    if (!std::regex_search(body, pageObject) || !std::regex_search(body, m, contents)) continue;
    const std::string content = streamOf(std::stoi(m[1].str()));
    std::map<std::string, std::map<unsigned, std::string>> fonts;
    const std::size_t fontDict = body.find("/Font");
    if (fontDict != std::string::npos) {
      const std::string dict = body.substr(fontDict, body.find(">>", fontDict) - fontDict);
      for (auto it = std::sregex_iterator(dict.begin(), dict.end(), fontEntry); it != std::sregex_iterator(); ++it) {
        fonts[(*it)[1].str()] = unicodeOf(std::stoi((*it)[2].str()));
      }
    }
    std::vector<std::string> runs;
    std::string font, run;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), token); it != std::sregex_iterator(); ++it) {
      if ((*it)[1].matched) {
        font = (*it)[1].str();
      } else if ((*it)[2].matched) {
        const std::string hex = (*it)[2].str();
        for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) run += fonts[font][std::stoul(hex.substr(i, 4), nullptr, 16)];
      } else if (!run.empty()) {
        runs.push_back(run);
        run.clear();
      }
    }
    pages.push_back(runs);
  }
  return pages;
}

// The stock summary prints its A4 document from the real window: every page
// is A4, the rows run over several pages and each page starts with the grey
// heading row (the window does not repeat a table head by itself).
TEST(Window, TheStockSummaryPrintsOnA4WithItsHeadingOnEveryPage) {
  if (const std::string missing = windowTestMissing(); !missing.empty()) GTEST_SKIP() << missing;
  tradevane::test::TempDir dir;
  const fs::path data = dir / "data";

  // 100 SKUs with their opening stock: four A4 pages of rows.
  makeDemoShop(dir.path(), data, {"--branches", "1", "--skus", "100", "--customers", "0", "--invoices", "0", "--restocks",
                           "0", "--accounts", "0", "--assets", "0"});
  if (HasFatalFailure()) return;
  std::map<std::string, std::string> stockOf;
  std::string branch;
  {
    tradevane::db::Database database(data / "pos.db");
    ASSERT_EQ(database.queryInt("SELECT COUNT(*) FROM product_skus").value_or(0), 100);
    branch = firstText(database, "SELECT id FROM branches ORDER BY id LIMIT 1");
    // Each SKU's code and its stock at the branch, as the summary writes it.
    auto st = database.prepare(
        "SELECT s.sku, (SELECT SUM(quantity) FROM stock_transactions t WHERE t.sku_id = s.id AND t.branch_id = ?1)"
        " FROM product_skus s ORDER BY s.id");
    st.bindValues(static_cast<std::int64_t>(std::stoll(branch)));
    while (st.step()) {
      const double stock = st.getOptDouble(1).value_or(0);
      ASSERT_EQ(stock, std::floor(stock)) << "the demo's opening stock is whole";
      stockOf[st.getText(0)] = std::to_string(static_cast<long long>(stock));
    }
  }
  signedInEarlier(data, "Owner", activeBranch(branch));

  WindowRun run(dir.path(), data);
  ASSERT_EQ(run.failure(), "");
  ASSERT_TRUE(run.open("/stock-summary")) << run.log();
  ASSERT_EQ(run.eval(printSummary()), "\"printing\"") << run.log();
  const std::string pdf = run.printToFile();
  ASSERT_FALSE(pdf.empty()) << "no finished document in " << (dir / "output.pdf");
  EXPECT_EQ(pdf.find("Font Awesome"), std::string::npos) << "the window's page was printed, not the summary";

  // Every page A4 (595.3 x 841.9 points): 100 rows at 30 a page make four,
  // none of them a table's overflow.
  const auto boxes = mediaBoxes(pdf);
  for (const auto& [width, height] : boxes) {
    EXPECT_NEAR(width, 595.3, 1.0);
    EXPECT_NEAR(height, 841.9, 1.0);
  }
  const auto pages = pagesIn(pdf);
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(static_cast<std::ptrdiff_t>(boxes.size()), pages);

  // The heading row is the only grey (#ddd, 0.8667) fill of the document:
  // each page's drawing paints it at its top.
  const std::regex grey(R"((^|\s)0?\.8667\d*\s+0?\.8667\d*\s+0?\.8667\d*\s+rg)");
  int drawings = 0, withHeading = 0;
  for (const std::string& stream : pdfStreams(pdf)) {
    if (stream.find(" re") == std::string::npos || stream.find("begincmap") != std::string::npos) continue;
    ++drawings;
    if (std::regex_search(stream, grey)) ++withHeading;
  }
  EXPECT_EQ(drawings, pages);
  EXPECT_EQ(withHeading, pages) << "pages without the heading row";

  // The texts: the title once, the headings on every page, and each SKU's
  // row once with its stock (the cell after the SKU code).
  const auto texts = pdfPageTexts(pdf);
  ASSERT_EQ(static_cast<std::ptrdiff_t>(texts.size()), pages);
  std::map<std::string, std::string> printed;
  int titles = 0;
  for (std::size_t page = 0; page < texts.size(); ++page) {
    const std::vector<std::string>& runs = texts[page];
    titles += static_cast<int>(std::count(runs.begin(), runs.end(), "STOCK SUMMARY REPORT"));
    for (const char* heading : {"Product Name", "Brand", "Category", "SKU", "Available Stock"}) {
      EXPECT_EQ(std::count(runs.begin(), runs.end(), heading), 1) << heading << " on page " << page + 1;
    }
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
      if (stockOf.count(runs[i])) {
        EXPECT_FALSE(printed.count(runs[i])) << runs[i] << " printed twice";
        printed[runs[i]] = runs[i + 1];
      }
    }
  }
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(printed, stockOf);
  EXPECT_TRUE(run.running()) << "the program stopped: " << run.log();
  run.close();
}

// ---- printing labels in the real window ------------------------------------

std::string queueAndPrintLabels(const std::string& sizeLabel, int copies) {
  return std::string("(async () => {") + kPageHelpers + R"js(
  const add = await waitFor(() => document.querySelector('[data-testid="label-product"] button'), 'a SKU button');
  const size = await waitFor(() => document.querySelector('select[aria-label="Sticker size"]'), 'the size choice');
  const choose = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
  const option = [...size.options].find((o) => o.textContent === ')js" + sizeLabel + R"js(');
  choose.call(size, option.value);
  size.dispatchEvent(new Event('change', { bubbles: true }));
  for (let i = 0; i < )js" + std::to_string(copies) + R"js(; i++) add.click();
  await waitFor(() => document.querySelectorAll('[data-testid="queue-entry"]').length === 1, 'the queued SKU');
  const print = await waitFor(() => button('EXECUTE PRINT JOB'), 'EXECUTE PRINT JOB');
  // Clicked once this answer is on its way: the dialog holds the page.
  setTimeout(() => print.click(), 300);
  return 'printing';
})())js";
}

// The label station prints one sticker a page: in WebKitGTK, through GTK's
// print dialog to a file, every page is exactly the chosen sticker size.
TEST(Window, LabelStickersPrintOnePageEachAtTheStickerSize) {
  if (const std::string missing = windowTestMissing(); !missing.empty()) GTEST_SKIP() << missing;
  tradevane::test::TempDir dir;
  const fs::path data = dir / "data";
  makeDemoShop(dir.path(), data, {"--branches", "1", "--skus", "4", "--customers", "0", "--invoices", "0", "--restocks", "0",
                           "--accounts", "0", "--assets", "0"});
  if (HasFatalFailure()) return;
  std::string branch;
  {
    tradevane::db::Database database(data / "pos.db");
    branch = firstText(database, "SELECT id FROM branches ORDER BY id LIMIT 1");
  }
  ASSERT_FALSE(branch.empty());
  signedInEarlier(data, "Owner", activeBranch(branch));

  WindowRun run(dir.path(), data);
  ASSERT_EQ(run.failure(), "");
  ASSERT_TRUE(run.open("/label")) << run.log();
  ASSERT_EQ(run.eval(queueAndPrintLabels("38mm x 25mm", 3)), "\"printing\"") << run.log();

  // Three copies: three pages, each 38 x 25 mm (107.7 x 70.9 points).
  const std::string pdf = run.printToFile();
  EXPECT_EQ(pagesIn(pdf), 3) << "pages in " << (dir / "output.pdf");
  const auto boxes = mediaBoxes(pdf);
  EXPECT_GE(boxes.size(), 1u);
  for (const auto& [width, height] : boxes) {
    EXPECT_NEAR(width, 38 * 72 / 25.4, 0.5);
    EXPECT_NEAR(height, 25 * 72 / 25.4, 0.5);
  }
  EXPECT_EQ(pdf.find("Font Awesome"), std::string::npos) << "the window's page was printed, not the labels";
  EXPECT_TRUE(run.running()) << "the program stopped: " << run.log();
  run.close();
}

std::string listPrinters() {
  return R"js((async () => {
  const r = await fetch('/ipc/receiptPrinter.printers', { method: 'POST', credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json' }, body: '{}' });
  return r.status + ' ' + (await r.text());
})())js";
}

std::string setReceiptPrinter(const std::string& printer) {
  return R"js((async () => {
  const ask = async (name, args) => {
    const r = await fetch('/ipc/' + name, { method: 'POST', credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
    if (!r.ok) throw new Error(name + ': ' + r.status + ' ' + (await r.text()));
  };
  await ask('store.set', { path: 'settings.json', key: 'receipt_printer', value: { kind: 'system', printer: ')js" +
         printer + R"js(', paper: 58,
    connection: 'network', host: '', port: 9100, device: '/dev/usb/lp0', columns: 32, codePage: 'PC437', cut: true,
    openDrawer: false } });
  await ask('store.save', { path: 'settings.json' });
  // The page reads the setting once; a new page reads it again.
  setTimeout(() => location.reload(), 100);
  return 'set';
})())js";
}

std::string toastAfterTheSale() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  const toast = await waitFor(() => [...document.querySelectorAll('[role="alert"] .tv-toast-message')]
    .map((e) => e.textContent.trim()).find((t) => t.startsWith('Receipt not printed')), 'the toast');
  await waitFor(() => cartLines() === 0 && button('Cash'), 'an empty cart ready for the next sale');
  return toast;
})())js";
}

// Two documents handed to the window at once: the first one's stylesheet
// comes from a server that never answers, so it never finishes; the second
// waits its turn and prints once the first has run out of time.
std::string hangThenPrint(int silentPort) {
  return R"js((async () => {
  const window_ = window.webkit.messageHandlers.printWithoutDialog;
  const outcome = (p) => p.then((v) => 'printed ' + v, (e) => 'failed: ' + (e instanceof Error ? e.message : String(e)));
  const started = Date.now();
  const hung = outcome(window_.postMessage({ paper: 'receipt-80mm', printer: 'Print to File',
    html: '<!DOCTYPE html><html><head><link rel="stylesheet" href="http://127.0.0.1:)js" +
         std::to_string(silentPort) + R"js(/slow.css"></head><body>slow</body></html>' }));
  const next = outcome(window_.postMessage({ paper: 'receipt-80mm', printer: 'Print to File',
    html: '<!DOCTYPE html><html><body><p>NEXT IN LINE</p></body></html>' }));
  const first = await hung;
  const tookS = Math.round((Date.now() - started) / 1000);
  return [first, tookS, await next].join(' | ');
})())js";
}

// A desktop printer chosen in the settings: a cash sale's receipt prints
// there with no dialog at all, as the receipt's own document (not the
// window) on the chosen 58 mm roll. A printer that is gone by the time of a
// sale keeps the sale and tells the cashier why nothing printed.
TEST(Window, AReceiptPrintsOnTheChosenSystemPrinterWithNoDialog) {
  if (const std::string missing = windowTestMissing(); !missing.empty()) GTEST_SKIP() << missing;
  tradevane::test::TempDir dir;
  const fs::path data = dir / "data";
  makeDemoShop(dir.path(), data, {"--branches", "1", "--skus", "8", "--customers", "0", "--invoices", "0", "--restocks", "0",
                           "--accounts", "0", "--assets", "0"});
  if (HasFatalFailure()) return;
  std::string code;
  std::string branch;
  {
    tradevane::db::Database database(data / "pos.db");
    code = firstText(database, "SELECT sku FROM product_skus ORDER BY id LIMIT 1");
    branch = firstText(database, "SELECT id FROM branches ORDER BY id LIMIT 1");
  }
  ASSERT_FALSE(code.empty());
  // Chosen on an earlier day: GTK's "Print to File", a 58 mm roll.
  signedInEarlier(data, "Cashier",
                  R"({"active_branch_id":")" + branch +
                      R"(","receipt_printer":{"kind":"system","printer":"Print to File","paper":58,"connection":"network",)"
                      R"("host":"","port":9100,"device":"/dev/usb/lp0","columns":32,"codePage":"PC437","cut":true,"openDrawer":false}})");

  // With no output file named, "Print to File" writes output.pdf in HOME.
  WindowRun run(dir.path(), data);
  ASSERT_EQ(run.failure(), "");
  ASSERT_TRUE(run.open("/pos")) << run.log();
  const std::string printers = run.eval(listPrinters());
  EXPECT_EQ(printers.rfind("\"200 [", 0), 0u) << printers;
  EXPECT_NE(printers.find("Print to File"), std::string::npos) << printers;

  // Any print dialog that comes up while the sale prints is seen here.
  Child noDialog({(buildDir() / "host" / "tradevane_dialog_probe").string(), "Print", "15000"}, {run.display},
                 dir / "dialog.out", dir / "dialog.err");
  ASSERT_EQ(run.eval(sellByCash(code)), "\"sold\"") << run.log();
  const std::string pdf = run.finishedPdf();
  const auto boxes = mediaBoxes(pdf);
  ASSERT_FALSE(boxes.empty()) << "no page in " << (dir / "output.pdf") << run.log();
  // 58 mm is 164.4 points. The receipt is its own document, not the
  // window's page (whose symbols are drawn in Font Awesome).
  EXPECT_NEAR(boxes.front().first, 164.4, 1.0);
  EXPECT_EQ(pagesIn(pdf), 1);
  EXPECT_EQ(pdf.find("Font Awesome"), std::string::npos) << "the window's page was printed, not the receipt";
  EXPECT_EQ(run.eval(afterTheDialog()), "\"ready\"");
  EXPECT_EQ(noDialog.wait(30s), 1) << "a print dialog came up: " << readText(dir / "dialog.out");

  // A job that never finishes fails after 10 s and holds up the next one no
  // longer than that; the window goes on.
  {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);  // connections are taken but never answered
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    fs::remove(dir / "output.pdf");
    const std::string outcome = run.eval(hangThenPrint(ntohs(address.sin_port)));
    ::close(silent);
    const std::regex expected(R"re("failed: the printer Print to File did not finish within 10 s \| (\d+) \| printed true")re");
    std::smatch took;
    ASSERT_TRUE(std::regex_match(outcome, took, expected)) << outcome << run.log();
    EXPECT_GE(std::stoi(took[1].str()), 9);
    EXPECT_LE(std::stoi(took[1].str()), 13);
    EXPECT_TRUE(fs::exists(dir / "output.pdf"));
  }

  // The printer is gone by the next sale: the sale is kept, the cashier told.
  ASSERT_EQ(run.eval(setReceiptPrinter("Counter TM-T20")), "\"set\"");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(run.open("/pos")) << run.log();
  fs::remove(dir / "output.pdf");
  ASSERT_EQ(run.eval(sellByCash(code)), "\"sold\"") << run.log();
  EXPECT_EQ(run.eval(toastAfterTheSale()),
            "\"Receipt not printed: the printer Counter TM-T20 was not found. Print it again from the invoice history.\"")
      << run.log();
  EXPECT_FALSE(fs::exists(dir / "output.pdf"));

  run.close();
  if (HasFatalFailure()) return;
  tradevane::db::Database database(data / "pos.db");
  EXPECT_EQ(database.queryInt("SELECT COUNT(*) FROM invoices WHERE status = 'paid'"), 2);
}

}  // namespace

// ---- printing the ledger in the real window ----------------------------------

// What pdftotext read of each page of a PDF (pages end with a form feed).
std::vector<std::string> pdfPages(const fs::path& dir, const fs::path& pdf) {
  Child text({"pdftotext", "-layout", pdf.string(), (dir / "ledger.txt").string()}, {}, dir / "pdftotext.out",
             dir / "pdftotext.err");
  EXPECT_EQ(text.wait(60s), 0) << readText(dir / "pdftotext.err");
  std::vector<std::string> pages;
  std::string all = readText(dir / "ledger.txt");
  for (std::size_t at = 0, next; (next = all.find('\f', at)) != std::string::npos; at = next + 1) {
    pages.push_back(all.substr(at, next - at));
  }
  return pages;
}

// Cents as the pages write them: "-1,234.56".
std::string money(std::int64_t cents) {
  const std::int64_t size = cents < 0 ? -cents : cents;
  const std::string digits = std::to_string(size / 100);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  const std::int64_t rest = size % 100;
  return (cents < 0 ? "-" : "") + grouped + (rest < 10 ? ".0" : ".") + std::to_string(rest);
}

std::string printLedger() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  await waitFor(() => document.querySelector('[data-testid="ledger-title"]')?.textContent === 'Cash in Hand' &&
                      document.querySelector('[data-testid="closing-balance"]')?.textContent !== '-', 'the ledger of Cash in Hand');
  const print = await waitFor(() => button('Print'), 'the Print button');
  // Clicked once this answer is on its way: the dialog holds the page.
  setTimeout(() => print.click(), 300);
  return 'printing';
})())js";
}

std::string printClosing() {
  return std::string("(async () => {") + kPageHelpers + R"js(
  await waitFor(() => document.querySelectorAll('[data-testid="closing-row"]').length > 0, 'the closing rows');
  const print = await waitFor(() => button('Print'), 'the Print button');
  // Clicked once this answer is on its way: the dialog holds the page.
  setTimeout(() => print.click(), 300);
  return 'printing';
})())js";
}

// The ledger prints every line of its range as an A4 landscape document of
// its own: through GTK's dialog to a file, each page is A4 landscape, every
// page starts with the heading row, and the figures are the book's.
TEST(Window, TheLedgerPrintsOnA4LandscapeWithItsHeadingOnEveryPage) {
  if (const std::string missing = windowTestMissing({"pdftotext"}); !missing.empty()) GTEST_SKIP() << missing;
  tradevane::test::TempDir dir;
  const fs::path data = dir / "data";

  // A small book: 600 two-line vouchers over two years, each with a line on
  // Cash in Hand, so this year's part of its ledger spans several pages.
  makeDemoShop(dir.path(), data, {"--branches", "1", "--skus", "4", "--customers", "5", "--invoices", "0", "--restocks", "0",
                           "--accounts", "40", "--voucher-lines", "1200", "--assets", "0", "--deals", "0"});
  if (HasFatalFailure()) return;
  std::string branch, cash, from, to;
  std::int64_t opening = 0;
  std::vector<std::string> running;  // the running balance of each line of the range, in ledger order
  {
    tradevane::db::Database database(data / "pos.db");
    branch = firstText(database, "SELECT id FROM branches ORDER BY id LIMIT 1");
    cash = firstText(database, "SELECT id FROM accounts WHERE name = 'Cash in Hand'");
    // The ledger screen opens on 1 January of this year to today (UTC).
    to = firstText(database, "SELECT date('now')");
    from = to.substr(0, 4) + "-01-01";
    auto lines = database.prepare(
        "SELECT v.voucher_date, a.opening_balance_cents + SUM(l.debit_cents - l.credit_cents)"
        " OVER (ORDER BY v.voucher_date, v.id, l.id)"
        " FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id JOIN accounts a ON a.id = l.account_id"
        " WHERE l.account_id = ?1 ORDER BY v.voucher_date, v.id, l.id");
    lines.bindValues(static_cast<std::int64_t>(std::stoll(cash)));
    opening = database.queryInt("SELECT opening_balance_cents FROM accounts WHERE id = ?1", {static_cast<std::int64_t>(std::stoll(cash))}).value_or(0);
    while (lines.step()) {
      const std::string date = lines.getText(0);
      if (date < from) opening = lines.getInt(1);
      if (date >= from && date <= to) running.push_back(money(lines.getInt(1)));
    }
  }
  ASSERT_FALSE(cash.empty());
  ASSERT_GT(running.size(), 100u) << "too few lines this year for several pages";
  signedInEarlier(data, "Owner", activeBranch(branch));

  WindowRun run(dir.path(), data);
  ASSERT_EQ(run.failure(), "");
  ASSERT_TRUE(run.open("/ledger-detail/" + cash)) << run.log();
  ASSERT_EQ(run.eval(printLedger()), "\"printing\"") << run.log();
  const std::string pdf = run.printToFile();
  ASSERT_FALSE(pdf.empty()) << "no whole PDF in " << (dir / "output.pdf");
  EXPECT_EQ(pdf.find("Font Awesome"), std::string::npos) << "the window's page was printed, not the ledger";

  // Every page A4 landscape: 841.9 × 595.3 points.
  const auto boxes = mediaBoxes(pdf);
  EXPECT_GE(boxes.size(), 1u);
  for (const auto& [width, height] : boxes) {
    EXPECT_NEAR(width, 841.9, 1.0);
    EXPECT_NEAR(height, 595.3, 1.0);
  }

  const std::vector<std::string> pages = pdfPages(dir.path(), dir / "output.pdf");
  ASSERT_GE(pages.size(), 2u) << "the ledger should span pages: " << readText(dir / "ledger.txt");
  EXPECT_EQ(static_cast<std::ptrdiff_t>(pages.size()), pagesIn(pdf));
  const std::regex heading(R"(DATE\s+TYPE\s+DESCRIPTION\s+DEBIT\s+CREDIT\s+BALANCE)");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_TRUE(std::regex_search(pages[p], heading)) << "no heading row on page " << p + 1 << ":\n" << pages[p];
  }
  EXPECT_NE(pages[0].find("Cash in Hand"), std::string::npos);
  EXPECT_NE(pages[0].find(from + " to " + to), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Opening Balance / Brought Forward"), std::string::npos);
  EXPECT_NE(pages[0].find(money(opening)), std::string::npos) << "brought forward " << money(opening);
  EXPECT_NE(pages[0].find(running.back()), std::string::npos) << "closing balance " << running.back();
  // Every line's running balance, in order, across the pages.
  std::string all;
  for (const std::string& page : pages) all += page;
  std::size_t at = all.find("Opening Balance / Brought Forward");
  std::size_t found = 0;
  for (const std::string& balance : running) {
    const std::size_t next = all.find(balance, at);
    if (next == std::string::npos) break;
    at = next + balance.size();
    ++found;
  }
  EXPECT_EQ(found, running.size()) << "running balances found in order";

  // The closing report: more accounts than one page holds, each page A4
  // landscape with its heading row, the total once at the end.
  fs::remove(dir / "output.pdf");
  ASSERT_TRUE(run.open("/closing-balance")) << run.log();
  ASSERT_EQ(run.eval(printClosing()), "\"printing\"") << run.log();
  const std::string closing = run.printToFile();
  ASSERT_FALSE(closing.empty()) << "no whole PDF in " << (dir / "output.pdf");
  for (const auto& [width, height] : mediaBoxes(closing)) {
    EXPECT_NEAR(width, 841.9, 1.0);
    EXPECT_NEAR(height, 595.3, 1.0);
  }
  const std::vector<std::string> closingPages = pdfPages(dir.path(), dir / "output.pdf");
  ASSERT_GE(closingPages.size(), 2u) << "the closing report should span pages: " << readText(dir / "ledger.txt");
  EXPECT_EQ(static_cast<std::ptrdiff_t>(closingPages.size()), pagesIn(closing));
  const std::regex closingHeading(R"(CODE\s+ACCOUNT NAME\s+TYPE\s+CLOSING BALANCE)");
  for (std::size_t p = 0; p < closingPages.size(); ++p) {
    EXPECT_TRUE(std::regex_search(closingPages[p], closingHeading)) << "no heading row on page " << p + 1 << ":\n"
                                                                   << closingPages[p];
  }
  EXPECT_NE(closingPages.back().find("Total"), std::string::npos) << closingPages.back();
  EXPECT_TRUE(run.running()) << "the program stopped: " << run.log();
  run.close();
}
