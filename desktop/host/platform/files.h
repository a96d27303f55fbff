#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// File reads and folder listings that say why they failed, for callers that must show it.
namespace host::platform {

// Reads a regular file (links followed) through a cap: at most maxBytes + 1 bytes, so callers
// can tell content over the cap whatever size the listing showed. Never blocks on a FIFO or
// device and never reads one: those fail with kInvalidInput "not a regular file: <path>".
// Other failures carry the system's reason, as in "open /x/y: permission denied".
Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes);

// Names in one folder ("." and ".." left out), in no particular order. Reads no metadata, so
// a large folder lists fast. Fails with the system's reason.
Result<std::vector<std::string>> listFolderNames(const std::string& path);

// What a folder entry is, links not followed: a symbolic link (or, on Windows, a junction or
// another name-surrogate reparse point) is a kLink whatever it points at. kOther covers FIFOs,
// sockets and devices; kGone an entry that vanished between listing and looking.
enum class EntryKind { kRegular, kDirectory, kLink, kOther, kGone };

// One entry of a folder with the metadata a tree walk needs. device and fileId together name
// the file object (device and inode; volume serial and file index on Windows).
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kGone;
  std::uint64_t device = 0;
  std::uint64_t fileId = 0;
  std::int64_t size = 0;
  std::int64_t modifiedUnixNanos = 0;
};

// The entries of one folder ("." and ".." left out) with their metadata, in no particular
// order, links never followed. Fails with the system's reason when the folder cannot be
// opened or read ("open /x: permission denied").
Result<std::vector<FolderEntry>> listFolderEntries(const std::string& path);

// The metadata of what the path names, links followed (as for a folder the user chose).
Result<FolderEntry> statFollowing(const std::string& path);

}  // namespace host::platform
