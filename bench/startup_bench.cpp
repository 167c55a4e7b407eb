// Start-up of the program as a shop sees it: the process starts, serves, and
// answers its first command with pos.db migrated.
//
// Each iteration spawns `tradevane --serve --port 0 --data-dir <folder>`,
// reads its "Tradevane is serving at ..." line and POSTs sql.load for
// sqlite:pos.db with the bearer token over loopback; the time runs from the
// spawn to the answer. The child is killed and its folder removed outside the
// timed part. Child CPU time comes from getrusage of the reaped children.
//
// The program is found in TRADEVANE_BIN, as the first argument left after the
// benchmark flags, or at ../host/tradevane beside this program in the build tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kToken = "startup-bench-token-0123456789abcdefghij";
constexpr auto kDeadline = std::chrono::seconds(20);  // per child, for every wait

fs::path& programPath() {
  static fs::path path;
  return path;
}

// A fresh folder, removed with what is in it.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tradevane-startup-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

double childCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The program with its standard output on a pipe; killed and reaped on exit.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
      pid_ = -1;
      ::close(out_);
      throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // The next line of output (without the newline); throws on end or time-out.
  std::string readLine(Clock::time_point until) {
    std::string line;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) throw std::runtime_error("no output in time");
      char c;
      const ssize_t n = ::read(out_, &c, 1);
      if (n <= 0) throw std::runtime_error("the program ended before printing a line");
      if (c == '\n') return line;
      line += c;
    }
  }

  // Reads to the end of output and reaps; the exit status.
  int finish(Clock::time_point until) {
    char buffer[256];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) throw std::runtime_error("the program did not end");
      if (::read(out_, buffer, sizeof buffer) <= 0) break;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

int portOf(const std::string& line) {
  const std::string prefix = "Tradevane is serving at http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected first line: " + line);
  return std::stoi(line.substr(prefix.size()));
}

// One start: spawn, wait for the serving line, load pos.db. Returns the
// seconds to the line and to the answer.
std::pair<double, double> startAndLoad(const fs::path& dataDir) {
  const auto started = Clock::now();
  Child child({programPath().string(), "--serve", "--port", "0", "--data-dir", dataDir.string()});
  const int port = portOf(child.readLine(started + kDeadline));
  const auto serving = Clock::now();
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(kDeadline);
  client.set_read_timeout(kDeadline);
  const auto answer = client.Post("/ipc/sql.load", {{"Authorization", std::string("Bearer ") + kToken}},
                                  R"({"db":"sqlite:pos.db"})", "application/json");
  const auto answered = Clock::now();
  if (!answer) throw std::runtime_error("sql.load: " + httplib::to_string(answer.error()));
  if (answer->status != 200 || answer->body != R"("sqlite:pos.db")") {
    throw std::runtime_error("sql.load answered " + std::to_string(answer->status) + ": " + answer->body);
  }
  return {std::chrono::duration<double>(serving - started).count(),
          std::chrono::duration<double>(answered - started).count()};
}

void report(benchmark::State& state, double toLine, double cpu) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["to_serving_line_ms"] = toLine / n * 1e3;
  state.counters["process_cpu_ms"] = cpu / n * 1e3;
}

void BM_ServeFreshDatabase(benchmark::State& state) {
  state.SetLabel("Start: `--serve` until `sql.load` answers | fresh pos.db, 28 migrations");
  double toLine = 0, cpu = 0;
  for (auto _ : state) {
    try {
      Scratch scratch;
      const double cpuBefore = childCpuSeconds();
      const auto [line, answer] = startAndLoad(scratch.dir / "data");
      cpu += childCpuSeconds() - cpuBefore;  // the child was reaped on return
      toLine += line;
      state.SetIterationTime(answer);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  report(state, toLine, cpu);
}
BENCHMARK(BM_ServeFreshDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ServeExistingDatabase(benchmark::State& state) {
  state.SetLabel("Start: `--serve` until `sql.load` answers | pos.db already migrated");
  Scratch scratch;
  try {
    startAndLoad(scratch.dir / "data");  // migrates once, untimed
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double toLine = 0, cpu = 0;
  for (auto _ : state) {
    try {
      const double cpuBefore = childCpuSeconds();
      const auto [line, answer] = startAndLoad(scratch.dir / "data");
      cpu += childCpuSeconds() - cpuBefore;
      toLine += line;
      state.SetIterationTime(answer);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  report(state, toLine, cpu);
}
BENCHMARK(BM_ServeExistingDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Version(benchmark::State& state) {
  state.SetLabel("Start: `--version` | none");
  double cpu = 0;
  for (auto _ : state) {
    try {
      const double cpuBefore = childCpuSeconds();
      const auto started = Clock::now();
      Child child({programPath().string(), "--version"});
      const int status = child.finish(started + kDeadline);
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
      cpu += childCpuSeconds() - cpuBefore;
      if (status != 0) throw std::runtime_error("--version ended with status " + std::to_string(status));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  state.counters["process_cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_Version)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (const char* fromEnv = std::getenv("TRADEVANE_BIN"); fromEnv && *fromEnv) {
    programPath() = fromEnv;
  } else if (argc > 1) {
    programPath() = argv[1];
  } else {
    std::error_code ec;
    programPath() = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "host" / "tradevane";
  }
  if (::access(programPath().c_str(), X_OK) != 0) {
    std::cerr << "startup_bench: no program at " << programPath()
              << " (set TRADEVANE_BIN or pass the path of tradevane)\n";
    return 1;
  }
  // The server takes this fixed token instead of a random one.
  ::setenv("TRADEVANE_TOKEN", kToken, 1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
