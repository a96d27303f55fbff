#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan/regions.h"

namespace host::scan {
namespace {

constexpr std::size_t kMaxNames = 20'000;

std::uint32_t le32(std::string_view d, std::size_t at) {
  if (at > d.size() || d.size() - at < 4) return 0;
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24);
}

std::uint64_t le64(std::string_view d, std::size_t at) {
  return le32(d, at) | (static_cast<std::uint64_t>(le32(d, at + 4)) << 32);
}

std::uint16_t le16(std::string_view d, std::size_t at) {
  if (at > d.size() || d.size() - at < 2) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}

struct Section {
  std::uint32_t va, span, raw, rawSize;
};

class PeImage {
 public:
  explicit PeImage(std::string_view d) : d_(d) {
    const std::uint32_t pe = le32(d, 0x3C);
    if (le32(d, pe) != 0x00004550) return;  // "PE\0\0"
    const std::size_t coff = pe + 4;
    const std::uint16_t sections = le16(d, coff + 2);
    const std::uint16_t optSize = le16(d, coff + 16);
    const std::size_t opt = coff + 20;
    const std::uint16_t magic = le16(d, opt);
    if (magic != 0x10B && magic != 0x20B) return;
    wide_ = magic == 0x20B;
    dirs_ = opt + (wide_ ? 112 : 96);
    dirCount_ = le32(d, opt + (wide_ ? 108 : 92));
    for (std::size_t i = 0, at = opt + optSize; i < sections && i < 96; ++i, at += 40) {
      if (at + 40 > d.size()) break;
      sections_.push_back(
          {le32(d, at + 12), std::max(le32(d, at + 8), le32(d, at + 16)), le32(d, at + 20), le32(d, at + 16)});
    }
    valid_ = true;
  }

  bool valid() const { return valid_; }
  bool wide() const { return wide_; }

  // The file offset of an address, npos when no section holds it.
  std::size_t offsetOf(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      if (rva >= s.va && rva - s.va < s.span && rva - s.va < s.rawSize) return s.raw + (rva - s.va);
    }
    return std::string_view::npos;
  }

  std::uint32_t directory(std::uint32_t index) const { return index < dirCount_ ? le32(d_, dirs_ + 8 * index) : 0; }

  // The NUL-terminated ASCII text at an address, cut at 256 bytes.
  std::string_view textAt(std::uint32_t rva) const {
    const std::size_t at = offsetOf(rva);
    if (at >= d_.size()) return {};
    const std::string_view rest = d_.substr(at, 256);
    return rest.substr(0, rest.find('\0'));
  }

  std::string_view data() const { return d_; }

 private:
  std::string_view d_;
  bool valid_ = false;
  bool wide_ = false;
  std::size_t dirs_ = 0;
  std::uint32_t dirCount_ = 0;
  std::vector<Section> sections_;
};

// The names in the export directory: count at +24, the table of name addresses at +32.
std::vector<std::string_view> exportedNames(const PeImage& pe) {
  std::vector<std::string_view> names;
  const std::size_t dir = pe.offsetOf(pe.directory(0));
  if (dir == std::string_view::npos) return names;
  const std::uint32_t count = le32(pe.data(), dir + 24);
  const std::size_t table = pe.offsetOf(le32(pe.data(), dir + 32));
  for (std::uint32_t i = 0; table != std::string_view::npos && i < count && i < kMaxNames; ++i) {
    const std::string_view name = pe.textAt(le32(pe.data(), table + 4 * std::size_t{i}));
    if (!name.empty()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Appends the names of one import lookup table (an array of thunks ending in zero), leaving
// out those in `exported`.
void appendThunkNames(const PeImage& pe, std::uint32_t tableRva, const std::vector<std::string_view>& exported,
                      std::string& out, std::size_t& names) {
  std::size_t at = pe.offsetOf(tableRva);
  const std::size_t step = pe.wide() ? 8 : 4;
  for (; at != std::string_view::npos && at + step <= pe.data().size() && names < kMaxNames; at += step) {
    const std::uint64_t thunk = pe.wide() ? le64(pe.data(), at) : le32(pe.data(), at);
    if (thunk == 0) break;
    const bool byOrdinal = pe.wide() ? (thunk >> 63) != 0 : (thunk >> 31) != 0;
    if (byOrdinal) continue;
    const std::string_view name = pe.textAt(static_cast<std::uint32_t>(thunk) + 2);  // after the hint
    // A DLL that passes on a function it exports under the same name wraps it for others.
    if (name.empty() || std::binary_search(exported.begin(), exported.end(), name)) continue;
    out.append(name);
    out.push_back('\n');
    ++names;
  }
}

}  // namespace

std::optional<std::string> peImportedNames(std::string_view data) {
  std::string out;
  const PeImage pe(data);
  if (!pe.valid()) return std::nullopt;
  std::size_t names = 0;
  const std::vector<std::string_view> exported = exportedNames(pe);
  // Import descriptors: 20 bytes each, names of the lookup table (or, failing that, of the
  // address table, which holds the same before binding).
  if (std::size_t at = pe.offsetOf(pe.directory(1)); at != std::string_view::npos) {
    for (std::size_t i = 0; i < 4096 && at + 20 <= data.size() && names < kMaxNames; ++i, at += 20) {
      const std::uint32_t lookup = le32(data, at), nameRva = le32(data, at + 12), address = le32(data, at + 16);
      if (lookup == 0 && nameRva == 0 && address == 0) break;
      out.append(pe.textAt(nameRva));
      out.push_back('\n');
      appendThunkNames(pe, lookup != 0 ? lookup : address, exported, out, names);
    }
  }
  // Delay-load descriptors: 32 bytes each, the name table at +16.
  if (std::size_t at = pe.offsetOf(pe.directory(13)); at != std::string_view::npos) {
    for (std::size_t i = 0; i < 4096 && at + 32 <= data.size() && names < kMaxNames; ++i, at += 32) {
      const std::uint32_t nameRva = le32(data, at + 4), table = le32(data, at + 16);
      if (nameRva == 0 && table == 0) break;
      out.append(pe.textAt(nameRva));
      out.push_back('\n');
      appendThunkNames(pe, table, exported, out, names);
    }
  }
  return out;
}

}  // namespace host::scan
