/*
 * Holds the scan exclusions and the allow list. isExcluded tests a path against excluded folders
 * and file-name endings. The two change functions check and normalise user input, write it to the
 * store, and return the whole updated list. Extensions are stored lowercased with a leading dot,
 * the form isExcluded compares against a lowercased file name.
 */
#include <algorithm>

#include "platform/clock.h"
#include "platform/paths.h"
#include "scan/scan.h"
#include "scan/text_fold.h"

namespace host::scan {
namespace {

// Checked after the leading dot is added, so the dot counts toward it.
constexpr std::size_t kMaxExtensionBytes = 32;

bool isHexDigest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

platform::Error badOp() {
  return platform::makeError(platform::ErrorCode::kInvalidInput, R"(op must be "add" or "remove")");
}

}  // namespace

// Folders are tested first. The suffix test needs a name strictly longer than the extension, so a
// file called ".log" is not excluded by ".log", while "a.log" is.
bool isExcluded(const store::Exclusions& exclusions, std::string_view path) {
  for (const std::string& folder : exclusions.folders) {
    if (platform::pathIsWithin(path, folder)) return true;
  }
  if (exclusions.extensions.empty()) return false;
  const std::string name = lowerUtf8(platform::lastPathElementOrRoot(path));
  return std::any_of(exclusions.extensions.begin(), exclusions.extensions.end(), [&](const std::string& ext) {
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  });
}

bool isExcluded(const core::DesktopCore& core, std::string_view path) {
  return isExcluded(*core.store().exclusions(), path);
}

std::optional<store::AllowEntry> allowedContent(const core::DesktopCore& core, const std::string& sha256) {
  return core.store().allowEntry(sha256);
}

platform::Result<store::Exclusions> changeExclusions(core::DesktopCore& core, std::string_view op,
                                                     std::string_view folder, std::string_view extension,
                                                     const std::string& homeDir) {
  if (op != "add" && op != "remove") return badOp();
  // Home expansion runs before the absolute-path test, so that test sees the expanded form.
  std::string dir = expandHome(platform::trimUnicodeSpace(folder), homeDir);
  std::string ext = lowerUtf8(platform::trimUnicodeSpace(extension));
  if (dir.empty() && ext.empty()) {
    return platform::makeError(platform::ErrorCode::kInvalidInput, "folder or extension is required");
  }
  if (!dir.empty()) {
    if (!platform::isAbsolutePath(dir)) {
      return platform::makeError(platform::ErrorCode::kInvalidInput,
                                 "excluded folder must be an absolute path: " + dir);
    }
    dir = platform::normalizePath(dir);
  }
  if (!ext.empty()) {
    if (ext.front() != '.') ext.insert(ext.begin(), '.');
    // A lone "." and any extension with a path separator are refused; the message shows the
    // extension as it was given.
    if (ext.size() < 2 || ext.size() > kMaxExtensionBytes || ext.find_first_of("/\\") != std::string::npos) {
      return platform::makeError(platform::ErrorCode::kInvalidInput, "invalid extension: " + std::string(extension));
    }
  }
  store::Store& db = core.store();
  const bool add = op == "add";
  // Folder first, then extension. A store failure returns at once, so an already changed folder
  // stays changed when the extension fails.
  for (const auto& [isFolder, value] : {std::pair<bool, const std::string&>{true, dir}, {false, ext}}) {
    if (value.empty()) continue;
    auto done = add ? db.addExclusion(isFolder, value) : db.removeExclusion(isFolder, value);
    if (!done) return done.error();
  }
  // Returns the list as stored after the change, not the inputs.
  return *db.exclusions();
}

platform::Result<std::vector<store::AllowEntry>> changeAllowList(core::DesktopCore& core, std::string_view op,
                                                                 std::string_view sha256, std::string_view filename) {
  if (op != "add" && op != "remove") return badOp();
  const std::string_view hash = platform::trimUnicodeSpace(sha256);
  if (!isHexDigest(hash)) {
    return platform::makeError(platform::ErrorCode::kInvalidInput, "sha256 must be 64 hexadecimal digits");
  }
  store::Store& db = core.store();
  if (op == "add") {
    const std::string_view name = platform::trimUnicodeSpace(filename);
    // Only the last path element of the given file name is kept, and a blank name is stored empty;
    // the entry is stamped with the current time and store::kAllowedFromResult.
    auto done = db.allow({std::string(hash), name.empty() ? std::string() : platform::lastPathElementOrRoot(name),
                          platform::formatRFC3339(platform::nowUnixSeconds()), std::string(store::kAllowedFromResult)});
    if (!done) return done.error();
  } else {
    // Removal needs only the hash; any file name is ignored.
    auto done = db.disallow(std::string(hash));
    if (!done) return done.error();
  }
  return db.allowList();
}

}  // namespace host::scan
