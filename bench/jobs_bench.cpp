// Scan job and store figures, each measured beside its reference in the same run:
//   1. a recursive job over a copy of a system folder (default /usr/include, 20,000+ files)
//      against `yara -r` with the rule pack's patterns written as YARA rules, and against
//      sha256sum + md5sum over the same files; then the same job again over the unchanged tree;
//   2. a small upload on a fresh store against the same upload after 100,000 stored results;
//   3. with --launch: a 24 MiB upload through the JSON route of a host started here, against
//      sha256sum + md5sum of the file, with the host's peak memory and its memory a few
//      seconds after a burst of such uploads.
// yara is a benchmark-only tool: `apt-get install yara`; without it that reference is skipped.
// Figures are printed, never asserted.
//
//   jobs_bench [--tree /usr/include] [--rounds 3] [--launch path/to/corvane-vardel] [--job-only | --upload-only]
// --job-only stops after the first part, and --upload-only runs the third alone, for profiling
// either on its own. The first part runs --rounds times, each on a fresh store.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/handlers.h"
#include "core/desktop_core.h"
#include "core/embedded.h"
#include "core/json_codec.h"
#include "platform/crypto.h"
#include "scan/scan.h"
#include "tests/support/host_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

using host::testing::TempDir;

// Runs a program to its end with its output thrown away; the wall time in ms, -1 if it did not start.
double runMs(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return msSince(t0);
}

bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The regular files of a copied tree (links left out, as the job leaves them out).
std::size_t copyTree(const std::string& from, const std::string& to, std::uintmax_t& bytes) {
  std::size_t files = 0;
  bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path rel = fs::relative(it->path(), from, ec);
    if (it->is_symlink(ec)) continue;
    if (it->is_directory(ec)) {
      fs::create_directories(fs::path(to) / rel, ec);
    } else if (it->is_regular_file(ec) && it->file_size(ec) <= host::scan::kMaxScanBytes) {
      fs::copy_file(it->path(), fs::path(to) / rel, ec);
      if (!ec) {
        ++files;
        bytes += it->file_size(ec);
      }
    }
  }
  return files;
}

std::string yaraRules(const host::core::RulePack& pack) {
  std::string out;
  for (const auto& rule : pack.Rules) {
    if (!rule.Patterns || rule.Patterns->empty()) continue;
    out += "rule " + rule.ID + " {\n  strings:\n";
    int n = 0;
    for (const auto& p : *rule.Patterns) {
      if (p.empty()) continue;
      std::string escaped;
      for (char c : p) {
        if (c == '"' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
      }
      out += "    $p" + std::to_string(n++) + " = \"" + escaped + "\" nocase\n";
    }
    out += "  condition:\n    any of them\n}\n";
  }
  return out;
}

host::scan::JobSnapshot runJob(host::scan::ScanJobs& jobs, const std::string& tree, bool fullRescan) {
  auto id = jobs.start({{tree}, true, fullRescan});
  for (;;) {
    auto s = jobs.snapshot(id.value());
    if (s->state != host::scan::JobState::kRunning) return *s;
    std::this_thread::sleep_for(5ms);
  }
}

// The median of the per-round ratios, with their range: rounds take turns, so a machine that
// slows down for a while meets the job and its references alike. Without an aim, the figure is
// only there for scale.
void printRatio(const char* label, const std::vector<double>& num, const std::vector<double>& den, const char* aim) {
  std::vector<double> r;
  for (std::size_t i = 0; i < num.size() && i < den.size(); ++i) r.push_back(num[i] / den[i]);
  std::sort(r.begin(), r.end());
  std::printf("   %-30s%8.3f   (rounds %.3f-%.3f%s%s)\n", label, median(r), r.front(), r.back(), aim ? "; aim " : "",
              aim ? aim : "");
}

void benchJob(const std::string& source, int rounds) {
  TempDir copy;
  const std::string tree = copy.path + "/tree";
  std::uintmax_t bytes = 0;
  const std::size_t files = copyTree(source, tree, bytes);
  std::printf(
      "1. recursive scan job over a copy of %s: %zu files, %.1f MiB (median of %d rounds, each on a fresh store)\n",
      source.c_str(), files, static_cast<double>(bytes) / (1 << 20), rounds);

  const std::string list = copy.path + "/files.txt";
  (void)runMs({"sh", "-c", "find '" + tree + "' -type f -print0 > '" + list + "'"});
  const auto coreutils = [&] {
    return runMs({"sh", "-c", "xargs -0 sha256sum < '" + list + "'"}) +
           runMs({"sh", "-c", "xargs -0 md5sum < '" + list + "'"});
  };
  const bool yara = haveProgram("yara");
  const std::string rules = copy.path + "/rules.yar";
  (void)coreutils();  // warm the page cache for everyone
  std::vector<double> sums, jobMs, againMs, yaraMs, listMs;
  host::scan::JobSnapshot first, second;
  for (int round = 0; round < rounds; ++round) {
    TempDir data;
    host::core::DesktopCore core(data.path, host::core::embeddedRulePackText());
    host::scan::ScanJobs jobs(core);
    if (round == 0 && yara) std::ofstream(rules) << yaraRules(*core.rulePack());
    sums.push_back(coreutils());
    const auto t0 = Clock::now();
    first = runJob(jobs, tree, true);
    jobMs.push_back(msSince(t0));
    const auto t1 = Clock::now();
    second = runJob(jobs, tree, false);
    againMs.push_back(msSince(t1));
    // What any tool pays to learn that nothing changed: one look at every file's size and time.
    listMs.push_back(runMs({"sh", "-c", "find '" + tree + "' -printf '%i %s %T@\\n' > /dev/null"}));
    if (yara) yaraMs.push_back(runMs({"yara", "-r", rules, tree}));
  }

  std::printf(
      "   job                           %8.0f ms  (%lld files analysed, %lld findings, %lld skipped as not regular)\n",
      median(jobMs), static_cast<long long>(first.filesDone - first.skipped.unchanged),
      static_cast<long long>(first.findingCount), static_cast<long long>(first.skipped.notRegular));
  std::printf("   sha256sum + md5sum            %8.0f ms\n", median(sums));
  printRatio("ratio job / coreutils", jobMs, sums, "<= 0.50");
  if (yara) {
    std::printf("   yara -r, the same patterns    %8.0f ms\n", median(yaraMs));
    printRatio("ratio job / yara", jobMs, yaraMs, "< 1");
  } else {
    std::printf("   yara -r                       skipped: yara is not installed (apt-get install yara)\n");
  }
  std::printf("   second job, unchanged tree    %8.0f ms  (%lld of %lld skipped as unchanged)\n", median(againMs),
              static_cast<long long>(second.skipped.unchanged), static_cast<long long>(second.filesFound));
  printRatio("ratio second / first", againMs, jobMs, "<= 0.05");
  std::printf("   find -printf size and time    %8.0f ms  (one look at every file, one thread)\n", median(listMs));
  printRatio("ratio second / find", againMs, listMs, nullptr);
  std::printf("\n");
}

// --- 2. upload cost against the number of stored results -------------------------------------

double uploadMedian(host::api::RouteContext& ctx, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    host::api::Request r;
    r.method = "POST";
    r.target = "/api/local/scan-upload?name=note" + std::to_string(i) + ".txt";
    r.body = "a small note number " + std::to_string(i) + " of forty bytes";
    host::api::Response w;
    const auto t0 = Clock::now();
    host::api::handleScanUpload(ctx, w, r);
    ms.push_back(msSince(t0));
  }
  return median(ms);
}

void benchStoreGrowth() {
  TempDir data;
  host::core::DesktopCore core(data.path, host::core::embeddedRulePackText());
  host::api::RouteContext ctx{core, "https://cloud.example", nullptr, [] { return std::string(); }};
  (void)uploadMedian(ctx, 20);
  const double fresh = uploadMedian(ctx, 200);
  constexpr int kStored = 100'000;
  const std::string json = host::core::encodeReply(host::core::toJson(host::core::LocalAvScanResult{}));
  for (int done = 0; done < kStored;) {
    host::store::ScanBatchWrite w;
    for (int i = 0; i < 1000; ++i, ++done) {
      const std::string sha = host::platform::sha256Hex(std::to_string(done));
      w.results.push_back({sha, "f" + std::to_string(done), "/x", "CLEAN", 0, "2026-01-01T00:00:00Z", json});
      w.clean.emplace_back(sha, "2026-01-01T00:00:00Z");
    }
    (void)core.store().commitScans(w);
  }
  const double full = uploadMedian(ctx, 200);
  std::printf("2. small upload (40 bytes) through the raw upload route, median of 200\n");
  std::printf("   fresh store                   %8.2f ms\n", fresh);
  std::printf("   after %d stored results  %8.2f ms  (%lld results, %lld clean hashes in the database)\n", kStored,
              full, static_cast<long long>(core.store().resultCount()), static_cast<long long>(core.cleanCacheCount()));
  std::printf("   ratio                         %8.2f   (aim <= 1.2)\n\n", full / fresh);
}

// --- 3. the JSON upload through a real host ----------------------------------------------------

long statusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

std::string base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i < bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out += {k[v >> 18], k[(v >> 12) & 63], i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=', '='};
  }
  return out;
}

// One POST whose body goes out from the caller's own buffer, as a browser streams a file: the
// figure is the host's time, not this client's copy of the body.
int postFromBuffer(std::uint16_t port, const std::string& target, const std::string& token, const std::string& type,
                   const std::string& body) {
  namespace http = boost::beast::http;
  try {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    const std::string head = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nX-Vardel-Token: " + token + "\r\nContent-Type: " + type +
                             "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const std::array<boost::asio::const_buffer, 2> out{boost::asio::buffer(head), boost::asio::buffer(body)};
    boost::asio::write(socket, out);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return static_cast<int>(res.result_int());
  } catch (...) {
    return 0;
  }
}

void benchJsonUpload(const std::string& binary) {
  if (host::testing::findServingPort(0ms)) {
    std::printf("3. skipped: a host already answers on 127.0.0.1:17420-17425\n");
    return;
  }
  host::testing::IsolatedHome home;
  host::testing::HostProcess hostProcess(binary, home);
  const auto port = host::testing::findServingPort(10s);
  if (!port) {
    std::printf("3. skipped: the host started here never answered\n");
    return;
  }
  // The token the page's way: the one-time value of the window the host opened.
  const std::string token = host::testing::exchangeForToken(*port, home.windowUrl(*port, 10s));
  if (token.empty()) {
    std::printf("3. skipped: the host started here handed out no token\n");
    return;
  }
  TempDir dir;
  std::mt19937_64 rng(7);
  std::string file(24u << 20, '\0');
  for (auto& c : file) c = static_cast<char>(rng());
  const std::string path = dir.path + "/upload.bin";
  std::ofstream(path, std::ios::binary) << file;
  const std::string body = R"({"filename":"upload.bin","base64":")" + base64(file) + "\"}";
  const long idleBefore = statusKb(hostProcess.pid(), "VmRSS:");

  std::vector<double> upload, sums, raw;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    const int status = postFromBuffer(*port, "/api/local/scan-file", token, "application/json", body);
    upload.push_back(msSince(t0));
    if (status != 200) std::printf("   !! upload answered %d\n", status);
    sums.push_back(runMs({"sha256sum", path}) + runMs({"md5sum", path}));
    const auto t1 = Clock::now();
    const int rawStatus =
        postFromBuffer(*port, "/api/local/scan-upload?name=upload.bin", token, "application/octet-stream", file);
    raw.push_back(msSince(t1));
    if (rawStatus != 200) std::printf("   !! raw upload answered %d\n", rawStatus);
  }
  const long peakKb = statusKb(hostProcess.pid(), "VmHWM:");
  std::this_thread::sleep_for(4s);
  const long idleAfter = statusKb(hostProcess.pid(), "VmRSS:");

  // The same body through the handler in this process: what the transport adds is the rest.
  std::vector<double> handler;
  {
    TempDir data;
    host::core::DesktopCore core(data.path, host::core::embeddedRulePackText());
    host::api::RouteContext ctx{core, "https://cloud.example", nullptr, [] { return std::string(); }};
    for (int i = 0; i < 5; ++i) {
      host::api::Request r;
      r.method = "POST";
      r.body = body;
      host::api::Response w;
      const auto t0 = Clock::now();
      host::api::handleScanFile(ctx, w, r);
      handler.push_back(msSince(t0));
    }
  }
  std::printf("3. 24 MiB file through the JSON upload route of a host started here (median of 5)\n");
  std::printf("   upload to verdict             %8.0f ms\n", median(upload));
  std::printf("   raw upload route, same file   %8.0f ms\n", median(raw));
  std::printf("   of which the handler          %8.0f ms  (the same body handled in process)\n", median(handler));
  std::printf("   sha256sum + md5sum            %8.0f ms\n", median(sums));
  std::printf("   ratio                         %8.2f   (aim <= 2)\n", median(upload) / median(sums));
  std::printf("   host peak memory              %8.1f MiB = %.2f x the file (aim <= 3)\n", peakKb / 1024.0,
              peakKb / 1024.0 / 24.0);
  std::printf("   host memory idle before       %8.1f MiB; 4 s after the burst %.1f MiB (aim < 40)\n",
              idleBefore / 1024.0, idleAfter / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tree = "/usr/include", launch;
  bool jobOnly = false, uploadOnly = false;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tree" && i + 1 < argc) tree = argv[++i];
    if (a == "--launch" && i + 1 < argc) launch = argv[++i];
    if (a == "--job-only") jobOnly = true;
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (a == "--upload-only") uploadOnly = true;
  }
  std::printf("machine: %u hardware threads\n\n", std::thread::hardware_concurrency());
  if (!uploadOnly) {
    benchJob(tree, rounds);
    if (jobOnly) return 0;
    benchStoreGrowth();
  }
  if (launch.empty()) {
    std::printf("3. skipped: pass --launch path/to/corvane-vardel\n");
  } else {
    benchJsonUpload(launch);
  }
  return 0;
}
