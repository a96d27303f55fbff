// Start-up and idle footprint of the real host binary, each beside a reference measured in
// the same run: spawning a trivial program (the floor any process start pays) and the
// resident memory of an idle `sleep`.
//
// Usage: startup_bench [path-to-corvane-vardel]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Averages the two middle values for an even count; with kRuns = 10 that is the mean of sorted
// indexes 4 and 5. It needs a non-empty vector.
double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Returns VmRSS in kB from /proc/<pid>/status; stol skips the leading spaces and stops at " kB".
// Returns -1 if no such line can be read.
long residentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The child exits with 127 if exec fails. A null arg ends the argument list, so the program runs
// with no arguments. A failed fork returns -1.
pid_t spawn(const char* program, const char* arg) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program, program, arg, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  // Falls back to the binary path fixed at build time in CV_HOST_BINARY.
  const std::string binary = argc > 1 ? argv[1] : CV_HOST_BINARY;
  constexpr int kRuns = 10;

  if (auto busy = host::testing::findServingPort(0ms)) {
    std::fprintf(stderr, "port %u already serves a ping: stop the running instance first\n", *busy);
    return 1;
  }

  std::vector<double> hostMs, spawnMs;
  long hostRss = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    // The process-start floor is measured in every run, beside each host start.
    pid_t t = spawn("/bin/true", nullptr);
    ::waitpid(t, nullptr, 0);
    spawnMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    // The timing below runs from constructing the host to its first answered ping, polled for up
    // to 10 s.
    host::testing::IsolatedHome home;  // a fresh data directory every run
    const auto start = Clock::now();
    host::testing::HostProcess host(binary, home);
    auto port = host::testing::findServingPort(10s);
    if (!port) {
      std::fprintf(stderr, "run %d: the host never answered\n", i);
      return 1;
    }
    hostMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // An immediate exit means a ping came from some other instance, so the start time would be
    // meaningless.
    if (host.waitExit(0ms)) {
      std::fprintf(stderr, "run %d: the host ended at once; another instance answered\n", i);
      return 1;
    }
    // Memory is read once, on the last run, after 2 s of settling.
    if (i == kRuns - 1) {
      std::this_thread::sleep_for(2s);  // let the start-up settle into its idle state
      hostRss = residentKiB(host.pid());
    }
  }

  pid_t sleeper = spawn("/bin/sleep", "5");
  // Gives sleep 300 ms to finish exec before its resident memory is read.
  std::this_thread::sleep_for(300ms);
  const long sleepRss = residentKiB(sleeper);
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);

  const double host = medianMs(hostMs), floor = medianMs(spawnMs);
  std::printf("start to first ping 200, median of %d: %.1f ms (target <= 100 ms)\n", kRuns, host);
  std::printf("spawn of /bin/true, median: %.2f ms; ratio host/spawn: %.0fx\n", floor, host / floor);
  std::printf("idle host resident memory: %.1f MB (target <= 20 MB)\n", hostRss / 1024.0);
  std::printf("idle sleep resident memory: %.1f MB; ratio host/sleep: %.1fx\n", sleepRss / 1024.0,
              static_cast<double>(hostRss) / sleepRss);
  return 0;
}
