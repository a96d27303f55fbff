// Detection rates on real data: the share of files the engine does not find CLEAN, and the
// share of links the pre-check flags, printed per group; nothing is asserted.
//
//   detection_eval --files LIST   LIST names one file per line (a benign sample, say)
//   detection_eval --links LIST   LIST holds one link per line
//   [--show N]                    list up to N files or links that were not CLEAN (default 40)
//
// Files are grouped by their ending (Windows images under .dll/.exe/... as they stand), links
// by the first word of a line when the line is "group<TAB>link".
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "scan/analysis.h"
#include "scan/scan.h"
#include "threats/url_precheck.h"

namespace {

// Reads a list of file paths or links and runs each one through either the embedded rule pack's
// content evaluation or the URL pre-check. Both evaluators get their lines from readLines and
// count results per group in a map of Tally: how many were seen, how many were not CLEAN and how
// many were MALICIOUS. printTallies prints one row per group in key order, then a total row. Up to
// show flagged entries follow, in list order. main collects every job first, then runs them in the
// order given.
struct Tally {
  int total = 0;
  int notClean = 0;
  int malicious = 0;
};

// A trailing CR is dropped so that CRLF lists read the same, and blank lines are skipped. A list
// that cannot be opened yields no lines.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Gives the lower-cased ending, dot included: "dir/Setup.EXE" gives ".exe", "a.tar.gz" gives
// ".gz", and no dot gives "(none)". Endings longer than six characters, or with a digit right
// after the dot ("lib.so.1" gives ".1"), go to "(other)".
std::string groupOfPath(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "(none)" : name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext.size() > 6 || ext.find_first_of("0123456789") == 1) ext = "(other)";
  return ext;
}

// Every group's total is at least 1, because an entry is only created together with its first
// increment, so the per-group divisions never divide by zero.
void printTallies(const std::map<std::string, Tally>& groups, const char* what) {
  Tally all;
  std::printf("%-12s %7s %9s %7s %9s %7s\n", "group", what, "not CLEAN", "%", "MALICIOUS", "%");
  for (const auto& [name, t] : groups) {
    std::printf("%-12s %7d %9d %6.2f%% %9d %6.2f%%\n", name.c_str(), t.total, t.notClean, 100.0 * t.notClean / t.total,
                t.malicious, 100.0 * t.malicious / t.total);
    all.total += t.total;
    all.notClean += t.notClean;
    all.malicious += t.malicious;
  }
  // With no groups there is no total row, since it would divide by zero.
  if (all.total == 0) return;
  std::printf("%-12s %7d %9d %6.2f%% %9d %6.2f%%\n", "all", all.total, all.notClean, 100.0 * all.notClean / all.total,
              all.malicious, 100.0 * all.malicious / all.total);
}

void evaluateFiles(const std::string& listPath, int show) {
  // If the embedded pack fails to decode, the files are evaluated against an empty RulePack
  // instead of stopping.
  const auto pack = host::core::decodeRulePack(host::core::embeddedRulePackText()).value_or(host::core::RulePack{});
  std::map<std::string, Tally> groups;
  std::vector<std::string> flagged;
  int skipped = 0;
  for (const std::string& path : readLines(listPath)) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    // A path that fails to open leaves the stream failed without end of file, so it is counted as
    // skipped rather than scanned as empty.
    if (!in.good() && !in.eof()) {
      ++skipped;
      continue;
    }
    // Oversized files are skipped whole, not truncated; the summary line calls this limit 32 MiB.
    if (data.size() > host::scan::kMaxScanBytes) {
      ++skipped;
      continue;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const auto ev = host::scan::evaluateContent(pack, name, data, host::scan::detectFormat(name, data),
                                                host::scan::computeEntropy(data));
    Tally& t = groups[groupOfPath(path)];
    ++t.total;
    if (ev.verdict == "CLEAN") continue;
    ++t.notClean;
    // The comparison adds 1 for MALICIOUS and 0 for any other non-CLEAN verdict.
    t.malicious += ev.verdict == "MALICIOUS";
    std::ostringstream line;
    line << std::string(ev.verdict) << " " << ev.riskScore << " " << path << " ["
         << host::scan::detectFormat(name, data) << "]";
    for (const auto& h : ev.hits) line << "\n      " << h.RuleID << ": " << h.Description.substr(0, 110);
    flagged.push_back(line.str());
  }
  std::printf("Files from %s (%d skipped: unreadable or over 32 MiB)\n", listPath.c_str(), skipped);
  printTallies(groups, "files");
  for (int i = 0; i < std::min<int>(show, static_cast<int>(flagged.size())); ++i)
    std::printf("  %s\n", flagged[i].c_str());
  std::printf("\n");
}

void evaluateLinks(const std::string& listPath, int show) {
  std::map<std::string, Tally> groups;
  std::vector<std::string> flagged;
  for (const std::string& line : readLines(listPath)) {
    const auto tab = line.find('\t');
    const std::string group = tab == std::string::npos ? "links" : line.substr(0, tab);
    const std::string link = tab == std::string::npos ? line : line.substr(tab + 1);
    const auto v = host::threats::evaluateURLPrecheck(link);
    Tally& t = groups[group];
    ++t.total;
    if (v.Verdict == "CLEAN") continue;
    ++t.notClean;
    t.malicious += v.Verdict == "MALICIOUS";
    flagged.push_back(group + " " + v.Verdict + " " + std::to_string(v.RiskScore) + " " + link + "\n      " +
                      v.Findings.front().substr(0, 110));
  }
  std::printf("Links from %s\n", listPath.c_str());
  printTallies(groups, "links");
  for (int i = 0; i < std::min<int>(show, static_cast<int>(flagged.size())); ++i)
    std::printf("  %s\n", flagged[i].c_str());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int show = 40;
  std::vector<std::pair<std::string, std::string>> jobs;
  // The loop stops before the last argument, so a flag left without a value there is ignored;
  // unknown words are passed over. A --show that atoi reads as 0 or less lists no entries.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--show")
      show = std::atoi(argv[++i]);
    else if (a == "--files" || a == "--links")
      jobs.emplace_back(a, argv[++i]);
  }
  // With no --files or --links job, the usage line is printed and the exit code is 2.
  if (jobs.empty()) {
    std::fprintf(stderr, "usage: detection_eval [--show N] --files LIST | --links LIST ...\n");
    return 2;
  }
  for (const auto& [kind, path] : jobs) {
    if (kind == "--files")
      evaluateFiles(path, show);
    else
      evaluateLinks(path, show);
  }
  return 0;
}
