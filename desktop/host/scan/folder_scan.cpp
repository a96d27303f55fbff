#include "scan/scan.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "scan/analysis.h"
#include "scan/text_fold.h"

namespace host::scan {
namespace {

constexpr std::size_t kDownloadsLimit = 12;
constexpr std::size_t kFolderLimit = 20;

struct Candidate {
  std::string path;
  std::string name;
  std::int64_t modTime = 0;
  std::int64_t size = 0;
};

bool isQuarantineContainer(std::string_view name) {
  const std::string lower = lowerUtf8(name);
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".cvq") == 0;
}

// The folder entry's metadata when it is a file a folder sweep takes: a regular file (links
// followed) of 1 byte to 32 MiB that is not a quarantine container and not excluded by the
// user. FIFOs, sockets and devices are never taken: reading one could block or never end.
std::optional<platform::DirEntry> eligibleEntry(const store::Exclusions& exclusions, const std::string& folder,
                                                const std::string& name) {
  if (isQuarantineContainer(name)) return std::nullopt;
  if (isExcluded(exclusions, platform::joinPath(folder, name))) return std::nullopt;
  auto info = platform::statPath(platform::joinPath(folder, name));
  if (!info || !info->isRegularFile || info->size <= 0 || info->size > static_cast<std::int64_t>(kMaxScanBytes)) {
    return std::nullopt;
  }
  return info;
}

// Sorted names of a folder; empty when it cannot be listed.
std::vector<std::string> sortedNames(const std::string& folder) {
  auto names = platform::listFolderNames(folder);
  if (!names) return {};
  std::sort(names.value().begin(), names.value().end());
  return std::move(names).value();
}

// Reads a file for analysis through the scan cap into `into`, a buffer kept from file to file;
// false when it cannot be read or has grown past the cap since it was listed.
bool readForScan(const std::string& path, std::string& into) {
  return platform::readRegularFileInto(path, kMaxScanBytes, into).ok() && into.size() <= kMaxScanBytes;
}

// Reads and analyses the files on as many threads as there are cores, without the clean
// cache; nothing is recorded. nullopt where a file could not be read or has grown past the cap.
std::vector<std::optional<Analysis>> analyzeInParallel(core::DesktopCore& core, const std::vector<Candidate>& files) {
  std::vector<std::optional<Analysis>> out(files.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    std::string content;  // one buffer per thread, file after file
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      if (!readForScan(files[i].path, content)) continue;  // gone, unreadable or grown past the cap
      // Files already run side by side, so none takes a second thread of its own.
      out[i] = analyzeContent(core, files[i].name, files[i].path, content, false, false);
    }
  };
  const std::size_t threads = std::min<std::size_t>(files.size(), std::max(1, platform::logicalCpuCount()));
  std::vector<std::future<void>> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.push_back(std::async(std::launch::async, work));
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the rest
    }
  }
  work();
  for (auto& h : helpers) h.get();
  return out;
}

// One folder under two spellings, or reached through a link.
bool sameFolder(const std::string& a, const std::string& b) {
  return platform::normalizePath(a) == platform::normalizePath(b) || platform::sameFileObject(a, b);
}

}  // namespace

std::optional<std::vector<core::LocalAvScanResult>> scanUserDownloads(core::DesktopCore& core,
                                                                      const std::string& homeDir) {
  if (homeDir.empty()) return std::nullopt;
  const auto exclusions = core.store().exclusions();
  std::vector<Candidate> candidates;
  for (const char* sub : {"Downloads", "Desktop"}) {
    const std::string folder = platform::joinPath(homeDir, sub);
    if (sameFolder(folder, core.vaultDir())) continue;  // never sweep the vault's own containers
    for (const std::string& name : sortedNames(folder)) {
      auto info = eligibleEntry(*exclusions, folder, name);
      if (!info) continue;
      candidates.push_back({info->path, name, info->modifiedUnixNanos, info->size});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.modTime > b.modTime; });
  if (candidates.size() > kDownloadsLimit) candidates.resize(kDownloadsLimit);

  ScanBatch batch(core);
  std::string content;
  for (const Candidate& c : candidates) {
    if (!readForScan(c.path, content)) continue;  // gone, unreadable or grown past the cap since the listing
    batch.add(c.name, c.path, content, /*useCleanCache=*/true);
  }
  return batch.commit();
}

platform::Result<std::vector<core::LocalAvScanResult>> scanCustomPath(core::DesktopCore& core, std::string_view path,
                                                                      const std::string& homeDir) {
  // The system's calls stop at a NUL byte: the path would name another file than the one shown.
  if (path.find('\0') != std::string_view::npos) {
    return platform::makeError(platform::ErrorCode::kInvalidInput, "path contains a NUL byte");
  }
  std::string target(platform::trimUnicodeSpace(path));
  if (target.size() >= 2 && target.compare(0, 2, "~/") == 0 && !homeDir.empty()) {
    target = platform::normalizePath(expandHome(target, homeDir));
  }

  auto info = platform::statPath(target);
  if (!info) return platform::makeError(platform::ErrorCode::kNotFound, "path not found: " + target);
  const auto exclusions = core.store().exclusions();
  if (isExcluded(*exclusions, target)) {
    return platform::makeError(platform::ErrorCode::kInvalidInput, "excluded from scans: " + target);
  }
  // The user chose this place: its findings may be taken out of it into the vault.
  core.rememberScanRoot(target);

  if (info->isDirectory) {
    auto names = platform::listFolderNames(target);
    if (!names) return names.error();
    std::sort(names.value().begin(), names.value().end());
    ScanBatch batch(core);
    std::size_t scanned = 0;
    // The first kFolderLimit files that can be read, in name order: each round analyses as
    // many candidates as are still missing, side by side, and the next round replaces those
    // that could not be read.
    auto name = names.value().begin();
    while (scanned < kFolderLimit && name != names.value().end()) {
      std::vector<Candidate> round;
      for (; name != names.value().end() && round.size() < kFolderLimit - scanned; ++name) {
        if (auto entry = eligibleEntry(*exclusions, target, *name)) round.push_back({entry->path, *name, 0, 0});
      }
      for (auto& analysis : analyzeInParallel(core, round)) {
        if (!analysis) continue;
        batch.add(std::move(*analysis));
        ++scanned;
      }
    }
    return batch.commit();
  }

  if (!info->isRegularFile) {
    return platform::makeError(platform::ErrorCode::kInvalidInput, "not a regular file: " + target);
  }
  const platform::Error tooLarge{platform::ErrorCode::kInvalidInput, "file exceeds 32 MB local scan limit"};
  if (info->size > static_cast<std::int64_t>(kMaxScanBytes)) return tooLarge;
  auto content = platform::readRegularFileUpTo(target, kMaxScanBytes);
  if (!content) return content.error();
  if (content.value().size() > kMaxScanBytes) return tooLarge;  // it grew after the look-up
  return std::vector<core::LocalAvScanResult>{
      analyzeBuffer(core, platform::lastPathElementOrRoot(target), target, content.value(), /*useCleanCache=*/false)};
}

}  // namespace host::scan
