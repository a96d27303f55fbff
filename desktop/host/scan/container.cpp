/*
 * Walks the members of three container formats and hands each one's content to a caller's sink,
 * charging one shared WalkBudget. ZIP members come from the central directory, or from a forward
 * scan of local headers when none is found, and each stored or deflated member goes through
 * expand. Gzip data is split into its concatenated members, each inflated in turn. For compound
 * files, CompoundFile parses the sector tables and directory, vbaModules reads module names and
 * offsets from a VBA storage's dir stream, and decompressVba recovers each module's source. Every
 * walk checks membersLeft and bytesLeft before each member and subtracts what it kept.
 */
#include "scan/container.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "scan/inflate.h"

namespace host::scan {
namespace {

// Any read running past the end returns 0, so a truncated header never matches a nonzero
// signature.
std::uint16_t le16(std::string_view d, std::size_t at) {
  if (at + 2 > d.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}

std::uint32_t le32(std::string_view d, std::size_t at) {
  if (at + 4 > d.size()) return 0;
  return static_cast<std::uint32_t>(le16(d, at)) | (static_cast<std::uint32_t>(le16(d, at + 2)) << 16);
}

// Inherits the zero rule per half, so a read straddling the end keeps only its in-range low word.
std::uint64_t le64(std::string_view d, std::size_t at) {
  return static_cast<std::uint64_t>(le32(d, at)) | (static_cast<std::uint64_t>(le32(d, at + 4)) << 32);
}

// Takes a member's content out of its stored or deflated bytes within the budget; false when
// the budget left nothing to take.
bool expand(std::string_view name, std::string_view packed, bool deflated, std::size_t declaredSize, WalkBudget& budget,
            const MemberSink& sink) {
  // This is the only false return, and forEachZipMember then stops the whole walk; later branches
  // return true even when they keep nothing.
  if (budget.membersLeft == 0 || budget.bytesLeft == 0) {
    budget.limitReached = true;
    return false;
  }
  --budget.membersLeft;
  // Example: with bytesLeft 1000, memberMaxBytes 4096 and a 3000-byte stored member, 1000 bytes
  // are kept, limitReached is set and bytesLeft drops to 0, so the next member ends the walk.
  const std::size_t cap = std::min(budget.bytesLeft, budget.memberMaxBytes);
  if (!deflated) {
    const std::string_view content = packed.substr(0, std::min(packed.size(), declaredSize));
    if (content.size() > cap) budget.limitReached = true;
    const std::string_view kept = content.substr(0, std::min(content.size(), cap));
    budget.bytesLeft -= kept.size();
    sink(std::string(name), kept);
    return true;
  }
  Inflated out = inflateStream(packed, false, {cap, kBombRatio, kBombFloorBytes});
  // Bytes produced are charged even when the member proves to be a bomb and is not passed on.
  budget.bytesLeft -= out.data.size();
  if (out.stop == Inflated::Stop::kRatio) {
    if (budget.bombMember.empty()) budget.bombMember = std::string(name);
    return true;  // a bomb's content is not worth reading
  }
  if (out.stop == Inflated::Stop::kOutputLimit) budget.limitReached = true;
  sink(std::string(name), out.data);
  return true;
}

// One member as a central or local header describes it; the 64-bit fields hold the 32-bit values
// or their ZIP64 replacements.
struct ZipEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint64_t packedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
};

// ZIP64 sizes and offset stand in the extra field when the 32-bit fields are all ones.
void applyZip64(std::string_view extra, ZipEntry& e) {
  // Each extra block is a 2-byte id and a 2-byte length followed by its data; only the first ZIP64
  // block (id 1) is used.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = le16(extra, at), len = le16(extra, at + 2);
    if (id == 0x0001) {
      std::size_t p = at + 4;
      const std::size_t end = std::min(extra.size(), p + len);
      // Only fields saturated at 0xFFFFFFFF appear in the block, in this order, so p moves past
      // just those present. With only the offset saturated, its 8 bytes start the block.
      if (e.size == 0xFFFFFFFF && p + 8 <= end) e.size = le64(extra, p), p += 8;
      if (e.packedSize == 0xFFFFFFFF && p + 8 <= end) e.packedSize = le64(extra, p), p += 8;
      if (e.localOffset == 0xFFFFFFFF && p + 8 <= end) e.localOffset = le64(extra, p);
      return;
    }
    at += 4 + len;
  }
}

std::vector<ZipEntry> centralDirectory(std::string_view d) {
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  std::vector<ZipEntry> entries;
  if (d.size() < 22) return entries;
  // The comment is at most 65535 bytes, so the signature lies within the last 22 + 65535 bytes.
  // The scan runs backward to lowest inclusive; a 100-byte file is checked at 78 down to 0.
  const std::size_t lowest = d.size() > 22 + 65535 ? d.size() - 22 - 65535 : 0;
  std::size_t eocd = std::string_view::npos;
  for (std::size_t at = d.size() - 22 + 1; at-- > lowest;) {
    if (le32(d, at) == 0x06054b50) {
      eocd = at;
      break;
    }
  }
  if (eocd == std::string_view::npos) return entries;
  std::uint64_t count = le16(d, eocd + 10);
  std::uint64_t offset = le32(d, eocd + 16);
  if (eocd >= 20 && le32(d, eocd - 20) == 0x07064b50) {  // ZIP64 end record locator
    // The locator sits 20 bytes before the end record and holds the ZIP64 record's position at its
    // offset 8. That record must fit 56 bytes and carry its signature before its count (offset 32)
    // and directory offset (48) replace the 32-bit ones.
    const std::uint64_t z64 = le64(d, eocd - 20 + 8);
    if (z64 + 56 <= d.size() && le32(d, z64) == 0x06064b50) {
      count = le64(d, z64 + 32);
      offset = le64(d, z64 + 48);
    }
  }
  std::size_t at = offset;
  // Stops at the count, at a header that would not fit, or at a missing signature, so a bad count
  // or offset yields only the entries actually found.
  for (std::uint64_t i = 0; i < count && at + 46 <= d.size() && le32(d, at) == 0x02014b50; ++i) {
    ZipEntry e;
    e.flags = le16(d, at + 8);
    e.method = le16(d, at + 10);
    e.packedSize = le32(d, at + 20);
    e.size = le32(d, at + 24);
    const std::size_t nameLen = le16(d, at + 28), extraLen = le16(d, at + 30), commentLen = le16(d, at + 32);
    e.localOffset = le32(d, at + 42);
    // A name or extra field cut off by the file's end ends the list instead of giving a partial
    // entry.
    if (at + 46 + nameLen + extraLen > d.size()) break;
    e.name = std::string(d.substr(at + 46, nameLen));
    applyZip64(d.substr(at + 46 + nameLen, extraLen), e);
    entries.push_back(std::move(e));
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

// Without a central directory (a cut-off download, say), the local headers in file order.
std::vector<ZipEntry> localHeaders(std::string_view d) {
  std::vector<ZipEntry> entries;
  std::size_t at = 0;
  // The 100000-entry cap bounds the list for a file packed with tiny headers.
  while (at + 30 <= d.size() && le32(d, at) == 0x04034b50 && entries.size() < 100'000) {
    ZipEntry e;
    e.flags = le16(d, at + 6);
    e.method = le16(d, at + 8);
    e.packedSize = le32(d, at + 18);
    e.size = le32(d, at + 22);
    const std::size_t nameLen = le16(d, at + 26), extraLen = le16(d, at + 28);
    e.localOffset = at;
    // std::min keeps substr from throwing when lengths reach past the file; the name or extra
    // field then comes out short or empty.
    e.name = std::string(d.substr(std::min(d.size(), at + 30), nameLen));
    applyZip64(d.substr(std::min(d.size(), at + 30 + nameLen), extraLen), e);
    // A size written after the data (flag 3) is not known here; deflate finds its own end,
    // but the next header cannot be found, so the walk stops after this member.
    const bool sizeKnown = !(e.flags & 0x08);
    entries.push_back(std::move(e));
    if (!sizeKnown) break;
    // A wrong size lands on something other than a signature, and the loop ends.
    at += 30 + nameLen + extraLen + entries.back().packedSize;
  }
  return entries;
}

}  // namespace

void forEachZipMember(std::string_view d, WalkBudget& budget, const MemberSink& sink) {
  std::vector<ZipEntry> entries = centralDirectory(d);
  if (entries.empty()) entries = localHeaders(d);
  for (const ZipEntry& e : entries) {
    if (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\')) continue;  // a folder
    if (e.flags & 0x01) {  // encrypted (traditional or strong encryption)
      ++budget.encrypted;
      continue;
    }
    if (e.method != 0 && e.method != 8) continue;  // another compression method: not read
    // The local header is re-read because its name and extra lengths can differ from the central
    // copy, and the data follows the local ones.
    if (e.localOffset + 30 > d.size() || le32(d, e.localOffset) != 0x04034b50) continue;
    const std::size_t dataAt = e.localOffset + 30 + le16(d, e.localOffset + 26) + le16(d, e.localOffset + 28);
    if (dataAt > d.size()) continue;
    // Deflate finds its own end, so a wrong or unknown packed size only bounds the input.
    std::string_view packed = d.substr(dataAt);
    // Neither 0 nor all-ones is trusted as a size; all-ones remains when no ZIP64 block replaced
    // it.
    if (e.packedSize != 0 && e.packedSize != 0xFFFFFFFF) packed = packed.substr(0, e.packedSize);
    // Stored content is the size, or the whole packed view when the size is 0, never more than the
    // packed bytes; size 0 with 500 packed bytes gives 500. Deflated members pass 0, which expand
    // ignores.
    const std::size_t declared =
        e.method == 0
            ? static_cast<std::size_t>(std::min<std::uint64_t>(e.size != 0 ? e.size : packed.size(), packed.size()))
            : 0;
    if (!expand(e.name, packed, e.method == 8, declared, budget, sink)) return;
  }
}

void forEachGzipMember(std::string_view name, std::string_view data, WalkBudget& budget, const MemberSink& sink) {
  std::string fallback(name);
  // Only the name's characters are lowered, so tails are given in lower case; the name must be
  // longer than the tail. "Logs.TGZ" becomes "Logs.tar" and "a.gz" becomes "a", but a bare ".gz"
  // is kept.
  const auto endsWith = [&](std::string_view tail) {
    return fallback.size() > tail.size() &&
           std::equal(tail.begin(), tail.end(), fallback.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
  };
  if (endsWith(".tgz")) {
    fallback.replace(fallback.size() - 4, 4, ".tar");
  } else if (endsWith(".gz")) {
    fallback.resize(fallback.size() - 3);
  }
  std::size_t at = 0;
  // Concatenated gzip members form one stream (as gzip -d reads them); each is a member here.
  while (at + 18 <= data.size() && data[at] == '\x1F' && data[at + 1] == '\x8B') {
    std::string memberName = fallback;
    const unsigned flags = static_cast<unsigned char>(data[at + 3]);
    std::size_t p = at + 10;
    if (flags & 0x04) p += 2 + le16(data, p);  // extra field
    if ((flags & 0x08) && p < data.size()) {   // stored file name
      const std::size_t end = data.find('\0', p);
      // A name with no terminator, or an empty one, keeps the fallback.
      if (end != std::string_view::npos && end > p) memberName = std::string(data.substr(p, end - p));
    }
    if (budget.membersLeft == 0 || budget.bytesLeft == 0) {
      budget.limitReached = true;
      return;
    }
    --budget.membersLeft;
    // Inflation starts at the member's own header; p served only to find the name.
    Inflated out = inflateStream(data.substr(at), true,
                                 {std::min(budget.bytesLeft, budget.memberMaxBytes), kBombRatio, kBombFloorBytes});
    budget.bytesLeft -= out.data.size();
    if (out.stop == Inflated::Stop::kRatio) {
      if (budget.bombMember.empty()) budget.bombMember = memberName;
      // A bomb ends the walk, so later concatenated members are not read.
      return;
    }
    if (out.stop == Inflated::Stop::kOutputLimit) budget.limitReached = true;
    sink(memberName, out.data);
    // Only a clean end that consumed input moves on; consumed == 0 would otherwise repeat the same
    // member forever.
    if (out.stop != Inflated::Stop::kEnd || out.consumed == 0) return;
    at += out.consumed;
  }
}

std::string decompressVba(std::string_view data, std::size_t maxOutput) {
  std::string out;
  // A container must start with the signature byte 1; otherwise the output is empty.
  if (data.empty() || data[0] != '\x01') return out;
  std::size_t at = 1;
  while (at + 2 <= data.size() && out.size() < maxOutput) {
    const std::uint16_t header = le16(data, at);
    // The low 12 bits are the chunk's size less 3, counting its 2-byte header; bit 15 marks
    // compression. Header 0xB012 is compressed and spans 21 bytes from the header.
    const std::size_t chunkEnd = std::min(data.size(), at + (header & 0x0FFF) + 3);
    at += 2;
    // Copy offsets reach only into this chunk's output, so its start is kept.
    const std::size_t chunkStart = out.size();
    if (!(header & 0x8000)) {  // a raw chunk: 4096 bytes as they are
      // A raw chunk is taken as 4096 bytes, or what remains, whatever its header's size.
      const std::size_t n = std::min<std::size_t>(4096, data.size() - at);
      out.append(data.substr(at, n));
      at += n;
      continue;
    }
    while (at < chunkEnd && out.size() < maxOutput) {
      // Each flag byte governs up to eight items, lowest bit first: 0 is a literal byte, 1 a
      // 2-byte copy token.
      const unsigned flags = static_cast<unsigned char>(data[at++]);
      for (int bitIndex = 0; bitIndex < 8 && at < chunkEnd; ++bitIndex) {
        if (!(flags & (1u << bitIndex))) {
          out.push_back(data[at++]);
          continue;
        }
        if (at + 2 > chunkEnd) return out;
        const std::uint16_t token = le16(data, at);
        at += 2;
        // The split between offset and length bits widens as the chunk's output grows.
        const std::size_t done = out.size() - chunkStart;
        unsigned bitCount = 4;
        while ((std::size_t{1} << bitCount) < done) ++bitCount;
        const std::uint16_t lengthMask = static_cast<std::uint16_t>(0xFFFF >> bitCount);
        const std::size_t length = (token & lengthMask) + 3u;
        const std::size_t offset = (static_cast<std::size_t>(token) >> (16 - bitCount)) + 1;
        if (offset > done) return out;  // points before the chunk: damaged
        // Copying one byte at a time lets a copy overlap its own output; offset 1 repeats a single
        // byte length times.
        for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - offset]);
      }
    }
    at = chunkEnd;
  }
  // Limits are checked only between items, so a last token or raw chunk can run past maxOutput;
  // the trim restores the bound.
  if (out.size() > maxOutput) out.resize(maxOutput);
  return out;
}

namespace {

// A compound file (MS-CFB) read far enough to list its streams and read them.
class CompoundFile {
 public:
  // Parses the FAT, directory and mini stream up front; a failed signature or sector-size check
  // leaves entries_ empty, so count() is 0.
  explicit CompoundFile(std::string_view d) : d_(d) {
    if (d.size() < 512 || le32(d, 0) != 0xE011CFD0u) return;
    const unsigned shift = le16(d, 30);
    if (shift != 9 && shift != 12) return;
    sectorSize_ = std::size_t{1} << shift;
    miniCutoff_ = le32(d, 56);
    // The FAT's sectors: 109 listed in the header, the rest in a chain of DIFAT sectors.
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
      const std::uint32_t s = le32(d, 76 + 4 * i);
      // Values from 0xFFFFFFFA up are reserved markers, not sector numbers.
      if (s < 0xFFFFFFFA) fatSectors.push_back(s);
    }
    std::uint32_t difat = le32(d, 68);
    // The guard bounds a looping DIFAT chain to 1000 sectors. Each DIFAT sector's last 4 bytes
    // link to the next, hence k + 1 < sectorSize_ / 4.
    for (std::size_t guard = 0; difat < 0xFFFFFFFA && guard < 1000; ++guard) {
      const std::size_t at = sectorOffset(difat);
      if (at + sectorSize_ > d.size()) break;
      for (std::size_t k = 0; k + 1 < sectorSize_ / 4; ++k) {
        const std::uint32_t s = le32(d, at + 4 * k);
        if (s < 0xFFFFFFFA) fatSectors.push_back(s);
      }
      difat = le32(d, at + sectorSize_ - 4);
    }
    for (std::uint32_t s : fatSectors) {
      const std::size_t at = sectorOffset(s);
      if (at + sectorSize_ > d.size()) continue;
      for (std::size_t k = 0; k < sectorSize_ / 4; ++k) fat_.push_back(le32(d, at + 4 * k));
    }
    const std::string dir = chain(le32(d, 48), fat_, false, SIZE_MAX);
    for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
      Entry e;
      // The length counts UTF-16 bytes, capped at the 64-byte field; characters at or above 0x80
      // become '?'.
      const std::size_t nameBytes = std::min<std::size_t>(le16(dir, at + 64), 64);
      for (std::size_t k = 0; k + 2 <= nameBytes; k += 2) {
        const std::uint16_t ch = le16(dir, at + k);
        if (ch == 0) break;
        e.name.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
      }
      e.type = static_cast<unsigned char>(dir[at + 66]);
      e.left = le32(dir, at + 68);
      e.right = le32(dir, at + 72);
      e.child = le32(dir, at + 76);
      e.start = le32(dir, at + 116);
      e.size = le32(dir, at + 120);  // the high half is meaningless in version 3 files
      entries_.push_back(std::move(e));
    }
    if (entries_.empty()) return;
    // Entry 0's start and size locate the mini stream; it must be read before any mini chain,
    // since chain() takes mini sectors from miniStream_.
    miniStream_ = chain(entries_[0].start, fat_, false, entries_[0].size);
    miniFat_ = [&] {
      std::vector<std::uint32_t> table;
      const std::string raw = chain(le32(d, 60), fat_, false, SIZE_MAX);
      for (std::size_t k = 0; k + 4 <= raw.size(); k += 4) table.push_back(le32(raw, k));
      return table;
    }();
  }

  // The streams directly inside the storage entry `storage`, by upper-cased name.
  std::map<std::string, std::size_t> children(std::size_t storage) const {
    std::map<std::string, std::size_t> out;
    if (storage >= entries_.size()) return out;
    // Siblings hang from the storage's child through left and right; visited flags stop a looping
    // or shared link from being walked twice.
    std::vector<std::uint32_t> stack{entries_[storage].child};
    std::vector<char> visited(entries_.size(), 0);
    while (!stack.empty()) {
      const std::uint32_t id = stack.back();
      stack.pop_back();
      if (id >= entries_.size() || visited[id]) continue;
      visited[id] = 1;
      std::string upper = entries_[id].name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // When two names collide once upper-cased, emplace keeps the first.
      out.emplace(upper, id);
      stack.push_back(entries_[id].left);
      stack.push_back(entries_[id].right);
    }
    return out;
  }

  const std::string& name(std::size_t id) const { return entries_[id].name; }
  std::size_t count() const { return entries_.size(); }
  bool isStorage(std::size_t id) const { return entries_[id].type == 1 || entries_[id].type == 5; }

  std::string read(std::size_t id, std::size_t maxBytes) const {
    const Entry& e = entries_[id];
    const std::size_t want = std::min<std::size_t>(e.size, maxBytes);
    // A 3000-byte stream under a 4096 cutoff is read in 64-byte mini sectors.
    if (e.size < miniCutoff_) return chain(e.start, miniFat_, true, want);
    return chain(e.start, fat_, false, want);
  }

 private:
  struct Entry {
    std::string name;
    unsigned type = 0;
    std::uint32_t left = 0, right = 0, child = 0, start = 0;
    std::uint64_t size = 0;
  };

  // The header takes the slot before sector 0, so with 512-byte sectors, sector 0 starts at 512.
  std::size_t sectorOffset(std::uint32_t s) const { return (static_cast<std::size_t>(s) + 1) * sectorSize_; }

  // Follows a sector chain in the FAT (or mini sectors in the mini FAT), never round a loop.
  std::string chain(std::uint32_t start, const std::vector<std::uint32_t>& table, bool mini, std::size_t want) const {
    std::string out;
    const std::size_t unit = mini ? 64 : sectorSize_;
    const std::string_view source = mini ? std::string_view(miniStream_) : d_;
    std::uint32_t s = start;
    // Reserved markers exceed table.size() and end the chain; the step count holds a looping chain
    // to table.size() + 1 sectors.
    for (std::size_t steps = 0; s < table.size() && out.size() < want && steps <= table.size(); ++steps) {
      const std::size_t at = mini ? static_cast<std::size_t>(s) * 64 : sectorOffset(s);
      if (at >= source.size()) break;
      out.append(source.substr(at, std::min(unit, want - out.size())));
      s = table[s];
    }
    return out;
  }

  // A view only: the caller's data must outlive the object.
  std::string_view d_;
  std::size_t sectorSize_ = 512;
  std::size_t miniCutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::string miniStream_;
  std::vector<Entry> entries_;
};

struct VbaModule {
  std::string stream;
  std::uint32_t offset = 0;
};

// The module records of a decompressed "dir" stream: each module's stream name and where its
// compressed source starts in that stream.
std::vector<VbaModule> vbaModules(std::string_view dir) {
  std::vector<VbaModule> modules;
  VbaModule current;
  std::size_t at = 0;
  // Each record is a 2-byte id and a 4-byte size before its body; one running past the stream ends
  // the parse with the modules found so far.
  while (at + 6 <= dir.size()) {
    const std::uint16_t id = le16(dir, at);
    std::size_t size = le32(dir, at + 2);
    if (id == 0x0009) size = 6;  // PROJECTVERSION states 4 but holds 6 bytes
    const std::size_t body = at + 6;
    if (body + size > dir.size()) break;
    // 0x001A gives the stream name and 0x0031 the source offset; at 0x002B a module without a
    // stream name is dropped.
    if (id == 0x001A) current.stream = std::string(dir.substr(body, size));
    if (id == 0x0031 && size >= 4) current.offset = le32(dir, body);
    if (id == 0x002B) {  // end of one module's records
      if (!current.stream.empty()) modules.push_back(current);
      current = VbaModule{};
    }
    at = body + size;
  }
  return modules;
}

}  // namespace

void forEachVbaModule(std::string_view data, WalkBudget& budget, const MemberSink& sink) {
  const CompoundFile cf(data);
  // Every storage named VBA that holds a "dir" stream (Word keeps it under Macros/, Excel
  // under _VBA_PROJECT_CUR/, vbaProject.bin at its root).
  for (std::size_t storage = 0; storage < cf.count(); ++storage) {
    if (!cf.isStorage(storage)) continue;
    std::string upper = cf.name(storage);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "VBA") continue;
    const auto streams = cf.children(storage);
    const auto dirIt = streams.find("DIR");
    if (dirIt == streams.end()) continue;
    // The dir stream's read is capped per member but never charged to the budget; its output is
    // held to 1 MiB.
    const std::string dir = decompressVba(cf.read(dirIt->second, budget.memberMaxBytes), 1 << 20);
    for (const VbaModule& m : vbaModules(dir)) {
      std::string key = m.stream;
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const auto it = streams.find(key);
      if (it == streams.end()) continue;
      if (budget.membersLeft == 0 || budget.bytesLeft == 0) {
        budget.limitReached = true;
        return;
      }
      // The member is charged before reading, so one whose offset falls past its stream still uses
      // up a member.
      --budget.membersLeft;
      const std::string raw = cf.read(it->second, budget.memberMaxBytes);
      if (m.offset >= raw.size()) continue;
      const std::string source =
          decompressVba(std::string_view(raw).substr(m.offset), std::min(budget.bytesLeft, budget.memberMaxBytes));
      // The output can run past its bound, so the charge is clamped to keep bytesLeft from
      // wrapping.
      budget.bytesLeft -= std::min(budget.bytesLeft, source.size());
      sink("VBA/" + m.stream, source);
    }
  }
}

}  // namespace host::scan
