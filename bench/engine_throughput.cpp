// Analysis throughput on files that are not containers: format, entropy, rule matching and
// scoring (the hashes, common to every engine, are left out). Built twice: against the engine
// in this tree and, as engine_throughput_landed, against the engine at a fixed earlier commit
// (see CMakeLists.txt). Given the landed build with --reference, it runs it on the same files
// in the same run and prints the ratio.
//
//   engine_throughput --files LIST [--rounds N] [--reference path/to/engine_throughput_landed]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Containers are opened by the newer engine only, so they would compare unlike work.
bool isContainer(const std::string& d) {
  return d.rfind("PK\x03\x04", 0) == 0 || d.rfind("\x1F\x8B", 0) == 0 || d.rfind("\xD0\xCF\x11\xE0", 0) == 0;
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

double runOnce(const host::core::RulePack& pack, const std::vector<File>& files, long& hits) {
  const host::scan::RuleMatcher matcher(pack);
  const auto t0 = std::chrono::steady_clock::now();
  for (const File& f : files) hits += static_cast<long>(analyse(pack, matcher, f));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string list, reference;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--files") list = argv[++i];
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    if (a == "--reference") reference = argv[++i];
  }
  if (list.empty()) {
    std::fprintf(stderr, "usage: engine_throughput --files LIST [--rounds N] [--reference BINARY]\n");
    return 2;
  }
  std::vector<File> files;
  std::size_t bytes = 0;
  std::ifstream in(list);
  for (std::string path; std::getline(in, path);) {
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), {});
    if (!f.good() && !f.eof()) continue;
    if (data.size() > host::scan::kMaxScanBytes || isContainer(data)) continue;
    bytes += data.size();
    files.push_back({path.substr(path.find_last_of('/') + 1), std::move(data)});
  }
  const auto pack = host::core::decodeRulePack(host::core::embeddedRulePackText()).value_or(host::core::RulePack{});
  long hits = 0;
  (void)runOnce(pack, files, hits);  // warm caches
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) times.push_back(runOnce(pack, files, hits));
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("engine median %.1f ms over %zu files, %.1f MB (median of %d)\n", median, files.size(), bytes / 1e6,
              rounds);
  if (reference.empty()) return 0;
  const std::string command = reference + " --files '" + list + "' --rounds " + std::to_string(rounds);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return 1;
  char line[256];
  double landed = 0;
  while (std::fgets(line, sizeof line, child)) {
    std::printf("landed: %s", line);
    std::sscanf(line, "engine median %lf", &landed);
  }
  pclose(child);
  if (landed > 0) std::printf("ratio this engine / landed engine   %.2f   (target <= 1.00)\n", median / landed);
  return 0;
}
