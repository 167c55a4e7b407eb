/*
 * Turns the command-line arguments into one Options value, or throws OptionsError with a message
 * that says what was wrong. parseOptions reads the arguments once from left to right, storing
 * values as they come and noting mode words in local flags; only after the loop does it check
 * which of them go together and pick the mode. Numbers go through parsePort and parseCount, which
 * accept a text only when all of it is a number in range. usageText is written by hand, so a
 * change to the parser's options needs a matching change there.
 */
#include "host/options.h"

#include <charconv>

namespace tradevane::host {

namespace {

int parsePort(const std::string& text) {
  int port = -1;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, port);
  // from_chars stops at the first character it cannot use and still reports success, so ptr must
  // have reached the end: "80a" parses as 80 but is refused here. "99999999999" fails through ec,
  // as it does not fit an int.
  if (text.empty() || ec != std::errc() || ptr != end || port < 0 || port > 65535) {
    throw OptionsError("invalid port '" + text + "': expected a number from 0 to 65535");
  }
  return port;
}

// Both bounds are inclusive, and option is used only to name the culprit in the message.
int parseCount(const std::string& option, const std::string& text, int low, int high) {
  int n = -1;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end || n < low || n > high) {
    throw OptionsError("invalid " + option + " '" + text + "': expected a number from " + std::to_string(low) +
                       " to " + std::to_string(high));
  }
  return n;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  bool serve = false;
  bool dbInfo = false;
  bool listCommands = false;
  bool demoData = false;
  bool resetPassword = false;
  bool restore = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      // Splits at the first '=' only, so "--data-dir=a=b" gives the value "a=b". Mode words and
      // "-h" are never split.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // The inline value wins; otherwise the next argument is consumed by moving the loop's own
    // index, so the loop does not see it again. Call it at most once per option. It takes the next
    // argument even with a leading dash: "--port -1" reaches parsePort and is refused there.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw OptionsError("option " + arg + " needs a value");
      return args[++i];
    };
    auto noValue = [&] {
      if (inlineValue) throw OptionsError("option " + arg + " takes no value");
    };

    if (arg == "--help" || arg == "-h") {
      noValue();
      options.mode = Options::Mode::Help;
      // Returns at once, so later arguments are not looked at and the checks after the loop are
      // skipped. An error in an earlier argument has already been thrown.
      return options;
    } else if (arg == "--version" || arg == "-V") {
      noValue();
      options.mode = Options::Mode::Version;
      return options;
    } else if (arg == "--serve") {
      noValue();
      serve = true;
    } else if (arg == "--port") {
      options.port = parsePort(value());
    } else if (arg == "--data-dir") {
      const std::string dir = value();
      if (dir.empty()) throw OptionsError("option --data-dir needs a folder");
      // Made absolute now, against the current directory, so a later change of directory does not
      // move it.
      options.dataDir = std::filesystem::absolute(dir);
    } else if (arg == "db-info" && !dbInfo) {
      // A repeated mode word no longer matches its branch and falls through to "unexpected
      // argument".
      dbInfo = true;
    } else if (arg == "commands" && !listCommands) {
      listCommands = true;
    } else if (arg == "demo-data" && !demoData) {
      demoData = true;
    } else if (arg == "reset-password" && !resetPassword) {
      resetPassword = true;
      // A leading dash means an option follows where the login belongs: "reset-password --data-dir
      // x" reports the missing login instead of taking "--data-dir" as one.
      if (i + 1 >= args.size() || args[i + 1].rfind("-", 0) == 0) throw OptionsError("reset-password needs a login");
      options.login = args[++i];
    } else if (arg == "restore" && !restore) {
      restore = true;
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("-", 0) == 0) {
        throw OptionsError("restore needs the copy to put back, e.g. tradevane restore backups/pos-2026-12-16-0930.db");
      }
      options.restoreFile = args[++i];
    } else if (arg == "--password") {
      options.demoPassword = value();
      if (options.demoPassword->empty()) throw OptionsError("option --password needs a password");
    } else if (arg == "--branches") {
      options.demoBranches = parseCount(arg, value(), 1, 50);
    } else if (arg == "--skus") {
      options.demoSkus = parseCount(arg, value(), 4, 1'000'000);
    } else if (arg == "--customers") {
      options.demoCustomers = parseCount(arg, value(), 0, 1'000'000);
    } else if (arg == "--invoices") {
      options.demoInvoices = parseCount(arg, value(), 0, 1'000'000);
    } else if (arg == "--restocks") {
      options.demoRestocks = parseCount(arg, value(), 0, 10'000'000);
    } else if (arg.rfind("-", 0) == 0) {
      // Must stay below the known options, since it catches whatever else starts with a dash.
      throw OptionsError("unknown option " + arg);
    } else {
      throw OptionsError("unexpected argument " + arg);
    }
  }
  // Tests whether each size was given, not its value, so "--invoices 0" counts too.
  const bool sized = options.demoBranches || options.demoSkus || options.demoCustomers || options.demoInvoices ||
                     options.demoRestocks;
  if (sized && !demoData) throw OptionsError("--branches, --skus, --customers, --invoices and --restocks belong to demo-data");
  if (options.demoPassword && !demoData) throw OptionsError("--password belongs to demo-data");
  if (restore) {
    // Each branch of this chain tests only the modes below it, because the earlier ones are
    // already ruled out; a new mode has to be added to the checks of those above it. options.port
    // is true once given, even as 0.
    if (resetPassword || demoData || dbInfo || listCommands || serve || options.port) {
      throw OptionsError("restore takes only a file and --data-dir");
    }
    options.mode = Options::Mode::Restore;
  } else if (resetPassword) {
    if (demoData || dbInfo || listCommands || serve || options.port) {
      throw OptionsError("reset-password takes only a login and --data-dir");
    }
    options.mode = Options::Mode::ResetPassword;
  } else if (demoData) {
    if (dbInfo || listCommands || serve || options.port) {
      throw OptionsError("demo-data takes only --data-dir, the sizes and --password");
    }
    options.mode = Options::Mode::DemoData;
  } else if (listCommands) {
    // The one mode that refuses --data-dir as well.
    if (dbInfo || serve || options.port || options.dataDir) throw OptionsError("commands takes no other argument");
    options.mode = Options::Mode::Commands;
  } else if (dbInfo) {
    if (serve) throw OptionsError("db-info cannot be combined with --serve");
    if (options.port) throw OptionsError("db-info cannot be combined with --port");
    options.mode = Options::Mode::DbInfo;
  } else if (serve) {
    options.mode = Options::Mode::Serve;
  }
  // With no mode word and no --serve, the mode is still Window, and --port and --data-dir are both
  // allowed.
  return options;
}

std::string usageText(int defaultPort) {
  const std::string port = std::to_string(defaultPort);
  // Only the --serve default is filled in from the argument. The demo-data defaults are plain
  // text, while the parser leaves those sizes unset, so they must be kept in step by hand.
  return "Usage:\n"
         "  tradevane [--port N] [--data-dir DIR]          open the main window (serves when there is no display)\n"
         "  tradevane --serve [--port N] [--data-dir DIR]  serve the app on 127.0.0.1 and print its address\n"
         "  tradevane db-info [--data-dir DIR]             list the migrations applied to pos.db\n"
         "  tradevane commands                             list the commands the pages may call\n"
         "  tradevane demo-data [--data-dir DIR] [--branches N] [--skus N] [--customers N] [--invoices N]\n"
         "                    [--restocks N]               fill a new pos.db with a made-up shop (defaults: 5 branches,\n"
         "                                                 100000 SKUs, 20000 customers, 100000 invoices, 1200000\n"
         "                                                 receipts: about two million ledger rows)\n"
         "                    [--password P]               with an owner account signing in with P (else a\n"
         "                                                 generated password, printed once)\n"
         "  tradevane reset-password LOGIN [--data-dir DIR] set a sign-in account's password, asked twice\n"
         "  tradevane restore FILE [--data-dir DIR]        put a backup copy in place of pos.db (close the program\n"
         "                                                 first; the current pos.db is kept in backups/)\n"
         "\n"
         "Options:\n"
         "  --serve          serve instead of opening the window\n"
         "  --port N         port on 127.0.0.1 (0 picks a free one; --serve defaults to " + port + ")\n"
         "  --data-dir DIR   keep pos.db, auth.json and other per-user files in DIR\n"
         "  --help           show this text\n"
         "  --version        show the version\n"
         "\n"
         "Environment:\n"
         "  TRADEVANE_TOKEN      fixed access token instead of a random one (32 characters or more of\n"
         "                       A-Z a-z 0-9 - . _ ~, at least 8 of them different)\n"
         "  TRADEVANE_CLOUD_URL  cloud server address (https://host[:port]); none: this computer's own accounts\n"
         "  TRADEVANE_CA_FILE    extra trusted CA certificate (PEM) for the cloud server\n";
}

}  // namespace tradevane::host
