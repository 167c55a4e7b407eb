// The real program under a virtual X server: the main window opens with its
// title, its size locked, and closing it ends the program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kTitle = "Tradevane by Norvik Group | Complete Business Services & Solutions 2026";

fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// A child process with its output in files; killed if still running at the end.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const fs::path& out,
        const fs::path& err, int keepFd = -1) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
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

  // Xvfb picks a free display number and writes it to the pipe.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  Child xvfb({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
             dir / "xvfb.out", dir / "xvfb.err", pipeFds[1]);
  ::close(pipeFds[1]);
  std::string number;
  char c;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(pipeFds[0]);
  ASSERT_FALSE(number.empty()) << readText(dir / "xvfb.err");
  const std::string display = "DISPLAY=:" + number;

  Child app({program.string(), "--data-dir", (dir / "data").string()},
            {display, "WAYLAND_DISPLAY=", "TRADEVANE_TOKEN=" + std::string(64, 't')},
            dir / "app.out", dir / "app.err");
  Child finder({probe.string(), kTitle, "30000"}, {display}, dir / "probe.out", dir / "probe.err");
  ASSERT_EQ(finder.wait(45s), 0) << readText(dir / "probe.out") << readText(dir / "app.err");
  EXPECT_NE(readText(dir / "probe.out").find("resizable=no"), std::string::npos) << readText(dir / "probe.out");
  EXPECT_EQ(app.wait(20s), 0) << "closing the window must end the program\n" << readText(dir / "app.err");
}

}  // namespace
