#pragma once

// Starts the real host binary with an isolated home and a PATH of stub programs, so a test
// exercises the whole start sequence without opening any real browser window.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_http.h"

namespace host::testing {

struct IsolatedHome {
  std::filesystem::path root;  // holds home/ and stubs/
  IsolatedHome() {
    char tmpl[] = "/tmp/cv-home-XXXXXX";
    root = ::mkdtemp(tmpl);
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(stubs());
    // Every program the host may start records its arguments instead of opening a window.
    for (const char* name : {"chromium", "xdg-open"}) {
      std::ofstream(stubs() / name) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> \""
                                    << (root / "started.log").string() << "\"\n";
      std::filesystem::permissions(stubs() / name, std::filesystem::perms::owner_all);
    }
  }
  ~IsolatedHome() { std::filesystem::remove_all(root); }
  std::filesystem::path home() const { return root / "home"; }
  std::filesystem::path stubs() const { return root / "stubs"; }
  std::filesystem::path dataDir() const { return home() / ".config" / "CorvaneVardel"; }
  std::string startedLog() const {
    std::ifstream in(root / "started.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Stubs run detached, so their record may lag behind the host's answers.
  bool waitStarted(const std::string& needle, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (startedLog().find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
};

class HostProcess {
 public:
  HostProcess(const std::string& binary, const IsolatedHome& home) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("HOME", home.home().c_str(), 1);
      ::unsetenv("XDG_CONFIG_HOME");
      ::setenv("PATH", home.stubs().c_str(), 1);
      ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~HostProcess() { stop(); }

  pid_t pid() const { return pid_; }

  // Exit status once the process has ended by itself within the time given.
  std::optional<int> waitExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// The first fixed port whose ping answers 200, polling up to the limit.
inline std::optional<std::uint16_t> findServingPort(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {  // at least one pass, so a zero limit asks once
    for (std::uint16_t port = 17420; port <= 17425; ++port) {
      if (rawRequest(port, "GET", "/api/local/ping").status == 200) return port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace host::testing
