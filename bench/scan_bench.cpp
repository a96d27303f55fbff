// Scan engine figures, each measured side by side with its reference in the same run:
//   1. analyzeBuffer on a 32 MiB random buffer against bare SHA-256 + MD5 of it (OpenSSL);
//   2. scan-path through a running host over 20 files of 1 MiB against sha256sum + md5sum;
//   3. ping latency while 32 MiB scans run back to back on the host.
// Figures 2 and 3 need a host that this program starts with --launch <binary> (with HOME pointed
// at a temporary folder, and stopped at the end): a running host gives its token only to its
// own window. Figures are printed, never asserted.
//
//   scan_bench [--rounds N] [--launch path/to/corvane-vardel]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "core/json_codec.h"
#include "platform/crypto.h"
#include "scan/scan.h"
#include "tests/support/host_process.h"

// Declared here for runMs, which hands this process's environment to sha256sum and md5sum through
// posix_spawnp.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using host::scan::analyzeBuffer;

// Uses the steady clock, so wall-clock adjustments cannot skew a figure, and returns fractional
// milliseconds.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of the whole process (all threads), in ms.
double cpuMs() {
  // Zero-initialised, so the result is 0 ms if clock_gettime fails, since its return value is not
  // checked.
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Seconds and nanoseconds are joined into ms; for example, 2 s and 500000000 ns give 2500 ms.
  // With two threads busy, this can exceed the wall time of the same span.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The wall-clock ratios depend on a free second core; the load average says whether there was one.
void printMachine() {
  // Reads only the first line of /proc/loadavg; where that file cannot be read, the load prints as
  // an empty string.
  std::ifstream in("/proc/loadavg");
  std::string load;
  std::getline(in, load);
  std::printf("machine: %u hardware threads, load average %s\n\n", std::thread::hardware_concurrency(), load.c_str());
}

// Takes the vector by value, so the caller's samples keep their order.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count this picks the upper middle without averaging; 4 values give index 2. An
  // empty vector gives 0.
  return v.empty() ? 0 : v[v.size() / 2];
}

// Nearest-rank percentile with rounding over the sorted copy; an empty vector gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With 20 samples and p = 0.99, 0.99 × 19 + 0.5 = 19.31 truncates to 19, the largest sample;
  // with 100 samples it gives index 98.
  const auto idx = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  // The clamp keeps a p above 1 from indexing past the end.
  return v[std::min(idx, v.size() - 1)];
}

// Fixed-seed mt19937_64, so every run of the benchmark hashes the same bytes for the same seed.
std::string randomBytes(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  // Writes 8 bytes per draw; any trailing n % 8 bytes stay zero. The sizes used here (32 MiB, 1
  // MiB) are multiples of 8.
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    // Copies the 64-bit value in host byte order.
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// Text-like filler from a fixed word list, seeded for repeatable content.
std::string textBytes(std::size_t n, std::uint64_t seed) {
  static const char* kWords[] = {"Lorem",         "ipsum",     "dolor",  "sit",        "amet,", "Invoice",
                                 "Document_Open", "Quarterly", "report", "PowerShell", "the",   "of",
                                 "and",           "Übersicht", "naïve"};
  std::mt19937_64 rng(seed);
  std::string s;
  // The loop stops once size reaches n, so it overshoots by at most one word plus its separator;
  // the longest entry, "Document_Open", is 13 bytes, and one more for the separator stays within
  // the 16 reserved.
  s.reserve(n + 16);
  while (s.size() < n) {
    // Each word costs two draws: one picks the word, the next picks the separator.
    s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    // About one separator in 12 is a newline, so the text has lines of around a dozen words.
    s += (rng() % 12 == 0) ? "\n" : " ";
  }
  // Truncates the last word to hit exactly n bytes, which can cut a multi-byte character in two.
  s.resize(n);
  return s;
}

using host::testing::TempDir;

// The temporary stream is flushed and closed at the end of the statement; write errors are not
// reported. Binary mode keeps bytes unchanged.
void writeFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// --- 1. In process -------------------------------------------------------------------------

void benchInProcess(int rounds) {
  TempDir dir;
  host::core::DesktopCore core(dir.path, host::core::embeddedRulePackText());
  // 32u << 20 is 33554432 bytes, which is 32 MiB, seeded with 1.
  const std::string big = randomBytes(32u << 20, 1);

  std::vector<double> analyze, bare, sha, md5, entropy, analyzeCpu, bareCpu;
  (void)analyzeBuffer(core, "random.bin", "", big, false);  // warm caches and the allocator
  for (int r = 0; r < rounds; ++r) {
    // The bare reference is SHA-256 then MD5 back to back, timed as one figure in both wall and
    // CPU time.
    auto t0 = Clock::now();
    double c0 = cpuMs();
    const std::string s = host::platform::sha256Hex(big);
    const std::string m = host::platform::md5Hex(big);
    bare.push_back(msSince(t0));
    bareCpu.push_back(cpuMs() - c0);
    t0 = Clock::now();
    c0 = cpuMs();
    // Same buffer and arguments as the warm-up call, so each round does identical work.
    const auto res = analyzeBuffer(core, "random.bin", "", big, false);
    analyze.push_back(msSince(t0));
    analyzeCpu.push_back(cpuMs() - c0);
    // A mismatch is only reported; the round's timings are still kept.
    if (res.SHA256 != s || res.MD5 != m) std::printf("  !! digests differ from the reference\n");
    // The three separate timings below feed the breakdown in the printed lines, not the ratio.
    t0 = Clock::now();
    (void)host::platform::sha256Hex(big);
    sha.push_back(msSince(t0));
    t0 = Clock::now();
    (void)host::platform::md5Hex(big);
    md5.push_back(msSince(t0));
    t0 = Clock::now();
    (void)host::scan::computeEntropy(big);
    entropy.push_back(msSince(t0));
  }
  const double a = median(analyze), b = median(bare);
  std::printf("1. analyzeBuffer, 32 MiB random buffer (median of %d)\n", rounds);
  std::printf("   analyzeBuffer                 %8.1f ms  (%.2f GB/s; CPU time, both threads: %.1f ms)\n", a,
              32.0 * 1.048576 / a, median(analyzeCpu));
  std::printf("   OpenSSL SHA-256 then MD5      %8.1f ms  (SHA-256 %.1f ms, MD5 %.1f ms; CPU time %.1f ms)\n", b,
              median(sha), median(md5), median(bareCpu));
  std::printf("   entropy alone                 %8.1f ms\n", median(entropy));
  std::printf("   ratio analyzeBuffer / bare    %8.2f   (target <= 1.10)\n", a / b);

  // Each recorded scan ends with a store write under the core mutex; a ping arriving then waits.
  std::vector<double> saves;
  // Each sample covers waiting for the lock plus the write. With 20 samples, the p99 below is the
  // slowest one.
  for (int r = 0; r < 20; ++r) {
    const auto t0 = Clock::now();
    auto lock = core.lock();
    core.saveStateLocked();
    // Released before taking the time, so the next iteration starts from an unlocked core.
    lock.unlock();
    saves.push_back(msSince(t0));
  }
  std::printf("   store write under the mutex   %8.1f ms median, %.1f ms p99 (of 20)\n\n", median(saves),
              percentile(saves, 0.99));
}

// The folder of figure 2: 20 files of 1 MiB, text and random bytes in turn.
std::vector<std::string> makeFolder(const std::string& dir) {
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) {
    char name[32];
    // Produces names such as "/file07.bin"; the leading slash joins the name to dir. Even indexes
    // are text and odd ones random bytes, each with its own seed 200 + i.
    std::snprintf(name, sizeof name, "/file%02d.%s", i, i % 2 ? "bin" : "txt");
    files.push_back(dir + name);
    writeFile(files.back(), i % 2 ? randomBytes(1u << 20, 200 + i) : textBytes(1u << 20, 200 + i));
  }
  return files;
}

// Declared ahead because coreutilsMs needs it before its definition further down.
double runMs(std::vector<std::string> argv);

// Times one sha256sum and one md5sum, each over all 20 files, so the reference includes two
// process starts.
double coreutilsMs(const std::vector<std::string>& files) {
  std::vector<std::string> sha{"sha256sum"}, md5{"md5sum"};
  sha.insert(sha.end(), files.begin(), files.end());
  md5.insert(md5.end(), files.begin(), files.end());
  const auto t0 = Clock::now();
  (void)runMs(sha);
  (void)runMs(md5);
  return msSince(t0);
}

// Figure 2 without HTTP: the folder scan called in process, against the same coreutils run.
void benchFolderInProcess(int rounds) {
  // The core's data lives apart from the scanned folder, so the folder holds only the 20 files the
  // size check expects.
  TempDir dir, data;
  host::core::DesktopCore core(data.path, host::core::embeddedRulePackText());
  const std::vector<std::string> files = makeFolder(dir.path);
  (void)host::scan::scanCustomPath(core, dir.path, "");  // warm the page cache
  std::vector<double> scan, ref;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    // The scan and the reference alternate within each round, so both see similar cache and load
    // conditions.
    const auto results = host::scan::scanCustomPath(core, dir.path, "");
    scan.push_back(msSince(t0));
    if (!results.ok() || results.value().size() != 20) std::printf("  !! folder scan did not scan 20 files\n");
    ref.push_back(coreutilsMs(files));
  }
  std::printf("2a. folder scan of 20 files of 1 MiB, in process (median of %d)\n", rounds);
  std::printf("   scanCustomPath                %8.1f ms\n", median(scan));
  std::printf("   sha256sum then md5sum         %8.1f ms\n", median(ref));
  std::printf("   ratio                         %8.2f\n\n", median(scan) / median(ref));
}

// --- Loopback HTTP -------------------------------------------------------------------------

struct HttpReply {
  // Stays 0 when the socket, connect or status parse fails.
  int status = 0;
  std::string body;
};

// One request per connection. It always sends Connection: close, and reads until Content-Length is
// satisfied or the peer closes.
HttpReply httpCall(int port, const std::string& method, const std::string& path, const std::string& token,
                   const std::string& body) {
  HttpReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return reply;
  // A 120 s receive timeout ends the read loop through a failing recv, instead of hanging on a
  // stuck host.
  timeval tv{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Disables Nagle, so the small request goes out at once; this matters for the millisecond ping
  // figures.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return reply;
  }
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\nContent-Type: application/json\r\n";
  // Pings go without a token; scan-path requests carry it.
  if (!token.empty()) req += "X-Vardel-Token: " + token + "\r\n";
  // Content-Length is always sent, as 0 for an empty body.
  req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t off = 0; off < req.size();) {
    // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE killing the benchmark.
    const ssize_t n = ::send(fd, req.data() + off, req.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  std::string in;
  char buf[65536];
  std::size_t headerEnd = std::string::npos, want = std::string::npos;
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    // The header end is searched for only until it is first found. want is the total byte count;
    // for example, a header ending at 100 with Content-Length 50 gives 100 + 4 + 50 = 154.
    if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
      std::string head = in.substr(0, headerEnd);
      // Lowercases a copy, so the Content-Length match ignores case.
      for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (auto p = head.find("content-length:"); p != std::string::npos) {
        // 15 is the length of "content-length:"; strtoull skips the spaces after it.
        want = headerEnd + 4 + std::strtoull(head.c_str() + p + 15, nullptr, 10);
      }
    }
    // Without Content-Length, reading continues until the host closes the connection.
    if (want != std::string::npos && in.size() >= want) break;
  }
  ::close(fd);
  // In "HTTP/1.1 200 OK", the status code starts at offset 9.
  if (in.size() > 12 && in.compare(0, 5, "HTTP/") == 0) reply.status = std::atoi(in.c_str() + 9);
  // If the header end never arrived, the body stays empty.
  if (headerEnd != std::string::npos) reply.body = in.substr(headerEnd + 4);
  return reply;
}

// A port of 0 means no usable host, and main skips figures 2b and 3.
struct Host {
  int port = 0;
  std::string token;
};

// Takes argv by value so data() yields the mutable char* that posix_spawnp wants; the time spans
// spawn through exit.
double runMs(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sends the tools' stdout to /dev/null so their checksum lines do not mix with the figures;
  // stderr stays visible.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  // posix_spawnp searches PATH for the program. The exit status is never checked, only the elapsed
  // time.
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return msSince(t0);
}

// --- 2. scan-path through the host --------------------------------------------------------------

void benchScanPath(const Host& h, int rounds) {
  TempDir dir;
  const std::vector<std::string> files = makeFolder(dir.path);
  const std::string body = "{\"path\":\"" + dir.path + "\"}";
  std::vector<double> host, coreutils;
  (void)httpCall(h.port, "POST", "/api/local/scan-path", h.token, body);  // warm the page cache
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    const HttpReply reply = httpCall(h.port, "POST", "/api/local/scan-path", h.token, body);
    host.push_back(msSince(t0));
    // The first non-200 ends figure 2b with the first 200 characters of the reply and prints no
    // figures.
    if (reply.status != 200) {
      std::printf("   scan-path answered %d: %s\n", reply.status, reply.body.substr(0, 200).c_str());
      return;
    }
    coreutils.push_back(coreutilsMs(files));
  }
  const double a = median(host), b = median(coreutils);
  std::printf("2b. scan-path over 20 files of 1 MiB through the host on port %d (median of %d)\n", h.port, rounds);
  std::printf("   scan-path request             %8.1f ms\n", a);
  std::printf("   sha256sum then md5sum         %8.1f ms\n", b);
  std::printf("   ratio scan-path / coreutils   %8.2f   (target <= 0.50)\n\n", a / b);
}

// --- 3. Ping latency under load ------------------------------------------------------------------

void benchPingUnderLoad(const Host& h, int scans) {
  TempDir dir;
  const std::string bigPath = dir.path + "/big.bin";
  // A 32 MiB file with seed 3, scanned whole by every request below.
  writeFile(bigPath, randomBytes(32u << 20, 3));
  const std::string body = "{\"path\":\"" + bigPath + "\"}";

  // Records only pings answered with 200, pausing 2 ms between them, until stop is set.
  auto pingLoop = [&](std::atomic<bool>& stop, std::vector<double>& out) {
    while (!stop.load()) {
      const auto t0 = Clock::now();
      const HttpReply r = httpCall(h.port, "GET", "/api/local/ping", "", "");
      if (r.status == 200) out.push_back(msSince(t0));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };

  std::vector<double> idle, loaded, scanMs;
  {
    std::atomic<bool> stop{false};
    // One second of pings on an otherwise idle host gives the baseline.
    std::thread t(pingLoop, std::ref(stop), std::ref(idle));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    t.join();
  }
  {
    std::atomic<bool> stop{false};
    std::thread t(pingLoop, std::ref(stop), std::ref(loaded));
    // The scans run back to back on this thread while the ping thread samples.
    for (int i = 0; i < scans; ++i) {
      const auto t0 = Clock::now();
      const HttpReply r = httpCall(h.port, "POST", "/api/local/scan-path", h.token, body);
      if (r.status != 200) std::printf("   scan-path answered %d\n", r.status);
      // Failed scans still add their time to the scan median.
      scanMs.push_back(msSince(t0));
    }
    stop = true;
    t.join();
  }
  std::printf("3. ping latency while %d scans of a 32 MiB file run back to back (scan median %.1f ms)\n", scans,
              median(scanMs));
  std::printf("   idle:   %zu pings, p50 %.2f ms, p99 %.2f ms\n", idle.size(), percentile(idle, 0.5),
              percentile(idle, 0.99));
  std::printf("   loaded: %zu pings, p50 %.2f ms, p99 %.2f ms, max %.2f ms   (target p99 < 10 ms)\n", loaded.size(),
              percentile(loaded, 0.5), percentile(loaded, 0.99),
              loaded.empty() ? 0 : *std::max_element(loaded.begin(), loaded.end()));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string launch;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A non-numeric count parses as 0 and is raised to 1. Unknown arguments are ignored.
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (a == "--launch" && i + 1 < argc) launch = argv[++i];
  }

  printMachine();
  // The in-process figures run whether or not a host is launched.
  benchInProcess(rounds);
  benchFolderInProcess(rounds);

  // Only a host started here is measured: hosts already running belong to someone else, and
  // they hand their token only to the window they opened.
  std::optional<host::testing::IsolatedHome> launchHome;
  // Declared after launchHome, so the host process is destroyed before its home folder.
  std::optional<host::testing::HostProcess> launched;
  Host h;
  // A zero-wait probe: the host is launched only when nothing already answers a ping.
  if (!launch.empty() && !host::testing::findServingPort(std::chrono::milliseconds(0))) {
    launchHome.emplace();
    launched.emplace(launch, *launchHome);
    if (const auto port = host::testing::findServingPort(std::chrono::seconds(10))) {
      // The token comes from exchanging the window URL that the isolated home yields within 10 s.
      h = {*port, host::testing::exchangeForToken(*port, launchHome->windowUrl(*port, std::chrono::seconds(10)))};
      // Without a token the scan-path calls could not authenticate, so h is cleared and the host
      // figures are skipped.
      if (h.token.empty()) h = {};
    }
  }
  if (h.port == 0 && !launch.empty()) {
    std::printf(
        "2b./3. skipped: the host started here never answered on 127.0.0.1:17420-17425 (a host already\n"
        "       running there makes a new one hand over to it and exit)\n");
  } else if (h.port == 0) {
    std::printf("2b./3. skipped: pass --launch path/to/corvane-vardel (a host already running keeps its token)\n");
  } else {
    benchScanPath(h, rounds);
    // At least 8 scans, so the loaded phase lasts long enough to collect pings.
    benchPingUnderLoad(h, std::max(rounds, 8));
  }
  return 0;
}
