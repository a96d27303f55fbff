// Analysis throughput on files that are not containers: format, entropy, rule matching and
// scoring (the hashes, common to every engine, are left out). Built twice: against the engine
// in this tree and, as engine_throughput_landed, against the engine at a fixed earlier commit
// (see CMakeLists.txt). Given the landed build with --reference, it runs it on the same files
// in the same run and prints the ratios, overall and per kind of file (text, PE, PDF, other).
//
//   engine_throughput --files LIST [--rounds N] [--reference path/to/engine_throughput_landed]
//
// Times are the thread's CPU time, so other work on a busy machine counts for little; the two
// engines take turns round by round (the reference in a child process), so whatever does
// change on the machine meets both alike. Each figure is the median over the rounds.
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "scan/analysis.h"
#include "scan/rule_matcher.h"
#include "scan/scan.h"
#ifndef CV_LANDED_ENGINE
#include "scan/format.h"
#endif

namespace {

struct File {
  std::string name, data;
};

constexpr std::array<const char*, 4> kKinds = {"text", "PE", "PDF", "other"};
using Times = std::array<double, kKinds.size()>;  // CPU milliseconds per kind

// The same split in both builds, by the first bytes alone.
std::size_t kindOf(const std::string& d) {
  if (d.rfind("MZ", 0) == 0) return 1;
  if (d.rfind("%PDF-", 0) == 0) return 2;
  const std::size_t probe = std::min<std::size_t>(d.size(), 8192);
  return std::memchr(d.data(), '\0', probe) == nullptr ? 0 : 3;
}

// Containers are opened by the newer engine only, so they would compare unlike work.
bool isContainer(const std::string& d) {
  return d.rfind("PK\x03\x04", 0) == 0 || d.rfind("\x1F\x8B", 0) == 0 || d.rfind("\xD0\xCF\x11\xE0", 0) == 0;
}

double cpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One file's analysis as analyzeBuffer runs it, with the pack's matcher built once.
std::size_t analyse(const host::core::RulePack& pack, const host::scan::RuleMatcher& matcher, const File& f) {
  using namespace host::scan;
  const double entropy = computeEntropy(f.data);
#ifdef CV_LANDED_ENGINE
  const std::string_view label = detectFormat(f.name, f.data);
  return scoreContent(pack, matchPackRules(matcher, f.name, f.data), f.name, f.data.size(), label, entropy).hits.size();
#else
  const FormatKind kind = detectFormatKind(f.name, f.data);
  return scoreFindings(pack, collectFindings(pack, matcher, f.name, f.data, kind), f.name, f.data.size(),
                       formatLabel(kind), entropy)
      .hits.size();
#endif
}

// `files` grouped by kind, `starts[k]` where kind k begins.
Times runOnce(const host::core::RulePack& pack, const std::vector<File>& files,
              const std::array<std::size_t, kKinds.size() + 1>& starts, long& hits) {
  const host::scan::RuleMatcher matcher(pack);
  Times t{};
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const double t0 = cpuMillis();
    for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) hits += static_cast<long>(analyse(pack, matcher, files[i]));
    t[k] = cpuMillis() - t0;
  }
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string list, reference;
  int rounds = 5;
  bool child = false;  // one round for a parent that compares: figures only, on one line
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--one-round") child = true;
    if (i + 1 >= argc) continue;
    if (a == "--files") list = argv[++i];
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    if (a == "--reference") reference = argv[++i];
  }
  if (list.empty()) {
    std::fprintf(stderr, "usage: engine_throughput --files LIST [--rounds N] [--reference BINARY]\n");
    return 2;
  }
  std::array<std::vector<File>, kKinds.size()> byKind;
  std::array<double, kKinds.size()> bytes{};
  std::ifstream in(list);
  for (std::string path; std::getline(in, path);) {
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), {});
    if (!f.good() && !f.eof()) continue;
    if (data.size() > host::scan::kMaxScanBytes || isContainer(data)) continue;
    const std::size_t k = kindOf(data);
    bytes[k] += static_cast<double>(data.size());
    byKind[k].push_back({path.substr(path.find_last_of('/') + 1), std::move(data)});
  }
  std::vector<File> files;
  std::array<std::size_t, kKinds.size() + 1> starts{};
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    starts[k] = files.size();
    for (File& f : byKind[k]) files.push_back(std::move(f));
  }
  starts[kKinds.size()] = files.size();

  const auto pack = host::core::decodeRulePack(host::core::embeddedRulePackText()).value_or(host::core::RulePack{});
  long hits = 0;
  {  // warm the code and the tables on a slice of every kind
    std::vector<File> slice;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      for (std::size_t i = starts[k]; i < std::min(starts[k + 1], starts[k] + 50); ++i) slice.push_back(files[i]);
    }
    const std::array<std::size_t, kKinds.size() + 1> all{0, slice.size(), slice.size(), slice.size(), slice.size()};
    (void)runOnce(pack, slice, all, hits);
  }
  if (child) {
    const Times t = runOnce(pack, files, starts, hits);
    std::printf("round");
    for (double v : t) std::printf(" %.3f", v);
    std::printf("\n");
    return 0;
  }

  std::array<std::vector<double>, kKinds.size() + 1> own, landed;  // the last slot: all kinds
  const std::string command = reference + " --one-round --files '" + list + "'";
  for (int r = 0; r < rounds; ++r) {
    const Times t = runOnce(pack, files, starts, hits);
    double sum = 0;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      own[k].push_back(t[k]);
      sum += t[k];
    }
    own[kKinds.size()].push_back(sum);
    if (reference.empty()) continue;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 1;
    char line[512];
    Times lt{};
    bool got = false;
    while (std::fgets(line, sizeof line, pipe)) {
      got = got || std::sscanf(line, "round %lf %lf %lf %lf", &lt[0], &lt[1], &lt[2], &lt[3]) == 4;
    }
    pclose(pipe);
    if (!got) {
      std::fprintf(stderr, "the reference printed no figures: %s\n", command.c_str());
      return 1;
    }
    sum = 0;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      landed[k].push_back(lt[k]);
      sum += lt[k];
    }
    landed[kKinds.size()].push_back(sum);
  }

  std::printf("CPU ms, median of %d rounds%s\n", rounds, reference.empty() ? "" : "; ratio = this engine / landed");
  std::printf("%-6s %6s %9s %11s %11s %7s\n", "kind", "files", "MB", "this", "landed", "ratio");
  for (std::size_t k = 0; k <= kKinds.size(); ++k) {
    const bool total = k == kKinds.size();
    const std::size_t count = total ? files.size() : starts[k + 1] - starts[k];
    double mb = 0;
    for (std::size_t j = 0; j < kKinds.size(); ++j) mb += (total || j == k) ? bytes[j] / 1e6 : 0;
    const double mine = median(own[k]);
    std::printf("%-6s %6zu %9.1f %11.1f", total ? "all" : kKinds[k], count, mb, mine);
    if (reference.empty() || count == 0) {
      std::printf("\n");
      continue;
    }
    const double theirs = median(landed[k]);
    std::printf(" %11.1f %7.2f\n", theirs, theirs > 0 ? mine / theirs : 0.0);
  }
  if (!reference.empty()) std::printf("target: every ratio <= 1.00\n");
  return hits < 0;  // keeps the work from being optimised away
}
