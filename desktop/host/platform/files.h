#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// File reads and folder listings that say why they failed, for callers that must show it, and
// the careful file operations behind paths that arrive in requests: resolved once, then used
// through open handles that do not follow a link swapped in later.
namespace host::platform {

// Reads a regular file (links followed) through a cap: at most maxBytes + 1 bytes, so callers
// can tell content over the cap whatever size the listing showed. Never blocks on a FIFO or
// device and never reads one: those fail with kInvalidInput "not a regular file: <path>".
// Other failures carry the system's reason, as in "open /x/y: permission denied".
Result<std::string> readRegularFileUpTo(const std::string& path, std::uint64_t maxBytes);
// The same into `into`: what it held is replaced and its room kept, for a caller that reads file
// after file. A fresh block the size of each file would cost the system a mapping, a page fault
// per page and an unmapping, file after file. On failure `into` holds nothing usable.
Status readRegularFileInto(const std::string& path, std::uint64_t maxBytes, std::string& into);

// Names in one folder ("." and ".." left out), in no particular order. Reads no metadata, so
// a large folder lists fast. Fails with the system's reason.
Result<std::vector<std::string>> listFolderNames(const std::string& path);

// Which file or folder an open handle or a path names on this machine: device and inode on
// POSIX, volume serial and file index on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A path named in a request, checked and resolved once.
struct ResolvedPath {
  std::string path;    // the real path: links in every element resolved, as far as it exists
  std::string folder;  // the real folder holding it
  std::string name;    // the last element
  bool exists = false;
};

// Checks a path from a request and resolves it to its real path. Refused with kInvalidInput
// and a message naming the fault: an empty path, a NUL byte ("path contains a NUL byte"), a
// relative path ("path must be absolute: <path>"), or a ".." element ("path must not contain
// '..': <path>"). When the path does not exist, its folder is resolved as far as it exists and
// the last element kept as named.
Result<ResolvedPath> resolveUserPath(std::string_view path);

// True when `path` is `folder` or lies below it. Both must be resolved paths; the comparison
// is by elements (and case-insensitive on Windows), so "/a/bc" is not inside "/a/b".
bool isPathInside(std::string_view path, std::string_view folder);

// What readRegularFileNoFollow read: the content and the identity of the file it came from.
struct FileRead {
  std::string content;
  FileIdentity identity;
};

// Like readRegularFileUpTo, but refuses a link in the last element instead of following it
// ("not a regular file: <path>"), and reports the identity of the file it read through the
// same open handle, so a later step can make sure it acts on that very file.
Result<FileRead> readRegularFileNoFollow(const std::string& path, std::uint64_t maxBytes);

// The identity of the folder at path (links followed); fails when it is not a folder.
Result<FileIdentity> folderIdentity(const std::string& path);

// Deletes the file at path only while it is still the file with that identity: not when a
// link or another file has been put in its place since it was read.
Status removeFileIfSame(const std::string& path, const FileIdentity& identity);

enum class PlaceOutcome { kPlaced, kNameTaken };

// Puts data into folder/name as a new file (mode 0600) without ever replacing what is there:
// the data goes to a temporary file in stagingFolder first, is flushed, and is then moved to
// its name (copied and flushed instead when the two folders lie on different volumes). The
// folder must still be the one with the identity given, else kInvalidInput "folder changed
// since the file was taken: <folder>". kNameTaken when the name holds anything already. No
// temporary file is ever left in `folder`.
Result<PlaceOutcome> placeNewFile(const std::string& folder, const FileIdentity& expectedFolder,
                                  const std::string& name, std::string_view data, const std::string& stagingFolder);

// An exclusive lock on one file (created owner-only when missing), held until the object is
// destroyed or the process ends, whichever comes first. Never waits.
class FileLock {
 public:
  // nullptr when another process (or another handle in this one) holds the lock, or the file
  // cannot be opened.
  static std::unique_ptr<FileLock> tryAcquire(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// Keeps a socket or file handle of this process out of every program it starts later
// (close-on-exec; not inheritable on Windows).
void keepFromChildren(std::uintptr_t nativeHandle);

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

// The metadata of what the path names, a link in its last element not followed (a kLink).
Result<FolderEntry> statNoFollow(const std::string& path);

}  // namespace host::platform
