/*
 * Runs one private PostgreSQL server per test process and hands out databases on it. The first
 * shared() runs init(), which finds the binaries, makes a folder, runs initdb and then calls
 * start() on up to three ports. The outcome is kept in file-level variables, so a failed setup is
 * not tried again. server_ is the pid of a server that has answered a ping, or -1; kill() and the
 * destructor act on it. Binding, data folder and password stay fixed after init(), which lets
 * kill() followed by start() bring the same databases back.
 */
#include "support/pg_cluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <libpq-fe.h>

namespace tradevane::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stays null when init() fails. At normal exit its destruction stops the server and removes the
// folder.
std::unique_ptr<PgCluster> g_cluster;
bool g_tried = false;
bool g_durable = false;
// Meaningful only when shared() returned null: a failed first port leaves its text here even if
// the second one works.
std::string g_why;

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs argv with its output in `log`; the child's pid.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before setpriv changes the account. O_APPEND keeps the earlier output when a restart
    // writes to the same log.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    // Every path given is absolute; the server's account may not be allowed
    // into this program's folder (a checkout under /root, say).
    if (::chdir("/") != 0) ::_exit(126);
    // Otherwise the server would hold this program's files and sockets open for as long as it
    // runs.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::setenv("LC_ALL", "C", 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Follows the shell's convention: an exit code as it is, a signal as 128 plus its number, so
// SIGKILL (9) gives 137. From spawn(), 126 means chdir failed and 127 that exec did.
int waitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The environment variable wins unchecked. pg_config is believed only if initdb is really there,
// as it can be installed without the server.
std::string findBindir() {
  if (const char* dir = std::getenv("TRADEVANE_PG_BINDIR")) return dir;
  const std::string fromConfig = output("pg_config --bindir 2>/dev/null");
  if (!fromConfig.empty() && fs::exists(fs::path(fromConfig) / "initdb")) return fromConfig;
  std::vector<fs::path> found;
  // With an error code, a missing folder gives an empty loop instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.back().string();
}

// Port 0 makes the kernel pick a free one, which getsockname reads back. The socket is closed
// before the server binds, so another process can take the port in between; init() therefore tries
// again with a new one.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t length = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

PgCluster* PgCluster::shared() {
  if (!g_tried) {
    g_tried = true;
    // make_unique cannot reach the private constructor. If init() fails, this local pointer's
    // destructor removes whatever was set up.
    std::unique_ptr<PgCluster> cluster(new PgCluster());
    if (cluster->init()) g_cluster = std::move(cluster);
  }
  return g_cluster.get();
}

const std::string& PgCluster::why() { return g_why; }

bool PgCluster::mayBeSkipped() {
  const char* skip = std::getenv("TRADEVANE_SKIP_PG_TESTS");
  const char* ci = std::getenv("CI");
  const std::string inCi = ci ? ci : "";
  return skip && std::string(skip) == "1" && (inCi.empty() || inCi == "0" || inCi == "false");
}

void PgCluster::setDurable(bool durable) { g_durable = durable; }

bool PgCluster::init() {
  bindir_ = findBindir();
  if (bindir_.empty()) {
    g_why = "no initdb found (pg_config --bindir, /usr/lib/postgresql/*/bin); scripts/bootstrap installs postgresql-15";
    return false;
  }
  std::string pattern = (fs::temp_directory_path() / "tradevane-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    g_why = "cannot make a temporary folder";
    return false;
  }
  // Set as soon as the folder exists, so the destructor cleans up after any later failure.
  dir_ = pattern;
  if (::geteuid() == 0) {
    // The server refuses to run as root.
    const char* name = std::getenv("TRADEVANE_PG_USER");
    runAs_ = name && *name ? name : "postgres";
    const passwd* user = ::getpwnam(runAs_.c_str());
    if (!user) {
      g_why = "running as root and there is no user " + runAs_ + " to run PostgreSQL as (set TRADEVANE_PG_USER)";
      return false;
    }
    // mkdtemp makes the folder for its owner alone, so the other account could not enter it.
    if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      g_why = "cannot hand " + dir_ + " to " + runAs_;
      return false;
    }
  }
  // Letters, digits and hyphens only, so it needs no escaping in url() or in a conninfo string.
  password_ = "pw-" + std::to_string(::getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  const std::string pwfile = dir_ + "/pwfile";
  // The temporary stream closes at the end of the statement, so the file is complete before initdb
  // reads it.
  std::ofstream(pwfile) << password_ << "\n";
  if (!runAs_.empty()) {
    const passwd* user = ::getpwnam(runAs_.c_str());
    if (::chown(pwfile.c_str(), user->pw_uid, user->pw_gid) != 0) {
      g_why = "cannot hand the password file to " + runAs_;
      return false;
    }
  }
  std::vector<std::string> argv;
  if (!runAs_.empty()) argv = {"setpriv", "--reuid=" + runAs_, "--regid=" + runAs_, "--init-groups", "--"};
  for (const std::string& a :
       {bindir_ + "/initdb", std::string("-D"), dir_ + "/data", std::string("-U"), std::string("tv"), "--pwfile=" + pwfile,
        std::string("--auth-host=scram-sha-256"), std::string("--auth-local=trust"), std::string("-E"),
        std::string("UTF8"), std::string("--no-locale"), std::string("--no-sync")}) {
    argv.push_back(a);
  }
  const std::string log = dir_ + "/initdb.log";
  if (const int rc = waitFor(spawn(argv, log)); rc != 0) {
    // The log is copied into the message because its folder is about to be deleted.
    g_why = "initdb failed (" + std::to_string(rc) + "): " + readFile(log);
    return false;
  }
  for (int attempt = 0; attempt < 3 && server_ < 0; ++attempt) {
    port_ = freePort();
    start();
  }
  if (server_ < 0) {
    g_why += " (server log: " + readFile(dir_ + "/server.log") + ")";
    return false;
  }
  return true;
}

// Call it with no server running, since server_ is overwritten. On failure server_ stays -1 and
// g_why has the reason.
void PgCluster::start() {
  // setpriv is used even without a change of account, for --pdeathsig. It execs the server, so the
  // pid is the server's own. Linux sends that signal when the forking thread ends, so call this
  // from a thread that outlives the server.
  std::vector<std::string> argv{"setpriv"};
  if (!runAs_.empty()) {
    for (const std::string& a : {"--reuid=" + runAs_, "--regid=" + runAs_, std::string("--init-groups")}) argv.push_back(a);
  }
  // The server goes with this program, however it ends.
  for (const std::string& a :
       {std::string("--pdeathsig"), std::string("SIGINT"), std::string("--"), bindir_ + "/postgres", std::string("-D"),
        dir_ + "/data", std::string("-p"), std::to_string(port_), std::string("-k"), dir_, std::string("-c"),
        std::string("listen_addresses=127.0.0.1"), std::string("-c"), std::string("max_connections=80")}) {
    argv.push_back(a);
  }
  if (!g_durable) {
    for (const char* a : {"-c", "fsync=off", "-c", "full_page_writes=off"}) argv.push_back(a);
  }
  const pid_t pid = spawn(argv, dir_ + "/server.log");
  // No password is needed: PQping reports whether the server accepts connections without logging
  // in.
  const std::string ping = "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres user=tv connect_timeout=2";
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // Notices an early exit, such as on a taken port, without waiting out the minute.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      g_why = "the server ended at once";
      return;
    }
    const PGPing answer = PQping(ping.c_str());
    if (answer == PQPING_OK) {
      server_ = pid;
      return;
    }
    std::this_thread::sleep_for(100ms);
  }
  ::kill(pid, SIGKILL);
  waitFor(pid);
  g_why = "the server did not answer within a minute";
}

void PgCluster::kill() {
  if (server_ < 0) return;
  ::kill(server_, SIGQUIT);  // immediate: no checkpoint, clients cut off
  // Waiting makes sure the port and data folder are released before start() uses them again.
  waitFor(server_);
  server_ = -1;
}

// SIGINT asks for a fast shutdown, which disconnects clients. After 20 seconds SIGKILL ends it,
// and the folder goes only once the server has been reaped.
PgCluster::~PgCluster() {
  if (server_ > 0) {
    ::kill(server_, SIGINT);
    const auto until = std::chrono::steady_clock::now() + 20s;
    int status = 0;
    while (::waitpid(server_, &status, WNOHANG) != server_) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(server_, SIGKILL);
        waitFor(server_);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

// Nothing is escaped, so both arguments must already be fit for a URL.
std::string PgCluster::url(const std::string& database, const std::string& password) const {
  return "postgresql://tv:" + password + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PgCluster::freshDatabase() {
  std::string name = "t";
  // Names run t1, t2 and so on; the databases are dropped only with the whole cluster.
  name += std::to_string(++databases_);
  const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres user=tv password=" + password_;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) == CONNECTION_OK) {
    PQclear(PQexec(conn, ("CREATE DATABASE " + name).c_str()));
  }
  // libpq requires this even when the connection failed.
  PQfinish(conn);
  return url(name, password_);
}

}  // namespace tradevane::test
