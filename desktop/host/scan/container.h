#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The members of containers: ZIP archives (OOXML, OpenDocument and JAR files among them),
// gzip streams, and the VBA modules kept in an OLE2 compound file. Members are inflated with
// limits shared by a whole walk, so no archive can make the engine read without end.
namespace host::scan {

// Limits and tallies of one walk over a file and everything nested in it.
struct WalkBudget {
  std::size_t membersLeft = 0;
  std::size_t bytesLeft = 0;       // expanded bytes still allowed
  std::size_t memberMaxBytes = 0;  // the most kept of any one member
  int encrypted = 0;               // members that could not be read for want of a password
  std::string bombMember;          // the first member that expanded past the ratio limit
  bool limitReached = false;       // some member was cut short or left out by the limits
};

// Expansion ratio at which a member counts as a likely decompression bomb and is dropped,
// once it has expanded past kBombFloorBytes.
inline constexpr std::size_t kBombRatio = 100;
inline constexpr std::size_t kBombFloorBytes = 1 << 20;

// Called with each member's name (its path inside the container) and content.
using MemberSink = std::function<void(const std::string& name, std::string_view data)>;

// The stored and deflated members of a ZIP archive, in central directory order (or in file
// order when the directory is missing). Directories are passed over; encrypted members and
// those of other methods are counted in `budget` rather than passed on.
void forEachZipMember(std::string_view data, WalkBudget& budget, const MemberSink& sink);

// Each member of a gzip file, named by its stored file name or, without one, by the file's
// own name less ".gz" (".tgz" becomes ".tar").
void forEachGzipMember(std::string_view name, std::string_view data, WalkBudget& budget, const MemberSink& sink);

// The decompressed source of each VBA module in an OLE2 compound file, named
// "VBA/<module stream>". Nothing when the file holds no VBA project or cannot be read.
void forEachVbaModule(std::string_view data, WalkBudget& budget, const MemberSink& sink);

// Decompresses an MS-OVBA compressed container (the form of VBA sources and of the VBA
// project's "dir" stream); what came out before a fault when it is damaged.
std::string decompressVba(std::string_view data, std::size_t maxOutput);

}  // namespace host::scan
