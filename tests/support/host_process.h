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
#include "tests/support/temp_dir.h"

namespace host::testing {

struct IsolatedHome {
  TempDir tmp{"cv-home"};
  std::filesystem::path root = fsPath(tmp.path);  // holds home/ and stubs/
  IsolatedHome() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(stubs());
    // Every program the host may start records its arguments instead of opening a window.
    for (const char* name : {"chromium", "xdg-open"}) {
      std::ofstream(stubs() / name) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> \""
                                    << (root / "started.log").string() << "\"\n";
      std::filesystem::permissions(stubs() / name, std::filesystem::perms::owner_all);
    }
  }
  std::filesystem::path home() const { return root / "home"; }
  std::filesystem::path stubs() const { return root / "stubs"; }
  std::filesystem::path dataDir() const { return home() / ".config" / "CorvaneVardel"; }
  std::string startedLog() const {
    std::ifstream in(root / "started.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The address of the last window opened on that port (with its one-time "#token=" value),
  // waiting for the stub's record up to the limit; empty when none came. `notThis`: an address
  // seen before, to wait for the next window.
  std::string windowUrl(std::uint16_t port, std::chrono::milliseconds limit, const std::string& notThis = "") const {
    const std::string prefix = "--app=http://127.0.0.1:" + std::to_string(port) + "/#token=";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string log = startedLog();
      if (const auto at = log.rfind(prefix); at != std::string::npos) {
        std::string url = log.substr(at + 6, log.find('\n', at) - at - 6);
        if (url != notThis) return url;
      }
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
  HostProcess(const std::string& binary, const IsolatedHome& home, std::vector<std::string> args = {}) {
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("HOME", home.home().c_str(), 1);
      ::unsetenv("XDG_CONFIG_HOME");
      ::setenv("PATH", home.stubs().c_str(), 1);
      ::execv(binary.c_str(), argv.data());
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

// The launch token, got the way the page gets it: the window address's one-time value shown to
// the ping. Empty when the ping gives none.
inline std::string exchangeForToken(std::uint16_t port, const std::string& windowUrl) {
  const auto at = windowUrl.find("#token=");
  if (at == std::string::npos) return {};
  const auto reply = rawRequest(port, "GET", "/api/local/ping", {{"X-Vardel-Token", windowUrl.substr(at + 7)}}).body;
  const std::string key = "\"launchToken\":\"";
  const auto k = reply.find(key);
  if (k == std::string::npos) return {};
  return reply.substr(k + key.size(), 48);
}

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
