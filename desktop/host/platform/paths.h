#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// File system and well-known folders. Paths are UTF-8 text; the Windows side converts.
namespace host::platform {

// The user configuration folder (XDG_CONFIG_HOME, else ~/.config; on Windows the roaming
// application-data folder). Empty when it cannot be found.
std::string userConfigDir();
// The user's home folder, empty when unknown.
std::string homeDir();
// The system temporary folder; never empty.
std::string tempDir();

std::string joinPath(std::string_view a, std::string_view b);

// True for an absolute path of this system: "/..." on POSIX; "C:\..." or "\\server\share..."
// on Windows.
bool isAbsolutePath(std::string_view path);
// The path written plainly, without touching the disk: repeated separators, "." and ".."
// resolved (never above the root), no trailing separator; on Windows every "/" becomes "\".
std::string normalizePath(std::string_view path);
// True when `path` is `folder` or lies below it, both normalized first and compared element by
// element (letter case ignored on Windows). Lexical: links are not resolved.
bool pathIsWithin(std::string_view path, std::string_view folder);

// Creates the folder and its missing parents with the given mode. True when it exists after.
bool makeDirs(const std::string& path, unsigned mode = 0700);
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);

// Whole-file read. The error names the file and the system's reason ("read <path>: ...").
Result<std::string> readFile(const std::string& path);
// Like readFile, but reads at most maxBytes + 1 bytes so callers can tell "over the cap".
Result<std::string> readFileUpTo(const std::string& path, std::uint64_t maxBytes);
// Replaces the file's content in place (truncate and write), creating it with the mode.
Status writeFile(const std::string& path, std::string_view data, unsigned mode = 0600);
// Writes a temporary file beside the target, flushes it to disk and renames it over the
// target, so a reader or a crash never sees a half-written file.
Status writeFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0600);
bool removeFile(const std::string& path);
// Renames a file; fails, and changes nothing, when the new name is taken already.
bool renameNoReplace(const std::string& from, const std::string& to);

// Moves a file to a new name on the same volume; refuses (false) when the target exists on
// Windows, replaces it on POSIX.
bool renamePath(const std::string& from, const std::string& to);

struct DirEntry {
  std::string name;
  std::string path;
  bool isRegularFile = false;
  bool isDirectory = false;
  std::int64_t size = 0;
  std::int64_t modifiedUnixNanos = 0;
};
// Entries of one folder (no recursion), in no particular order; nullopt when unreadable.
std::optional<std::vector<DirEntry>> listDirectory(const std::string& path);
// Metadata of one path, following symlinks; nullopt when it does not exist.
std::optional<DirEntry> statPath(const std::string& path);
// True when both paths exist and name one file or folder, under two spellings or through a
// link; false otherwise.
bool sameFileObject(const std::string& a, const std::string& b);

}  // namespace host::platform
