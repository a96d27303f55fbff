/*
 * Tests the archive walkers, and the content analysis over them, on inputs built byte by byte.
 * zipOf writes ZIP archives from little-endian put16/put32 fields. literalCompress and vbaProject
 * build an MS-OVBA compressed stream inside a compound file, and deflateStream supplies deflate or
 * gzip data. Each walker test collects what forEachZipMember, forEachGzipMember or
 * forEachVbaModule hands its callback as name/data pairs, then checks the WalkBudget left behind.
 * The last test runs whole files through evaluateContent with the embedded rule pack and checks
 * rule IDs, verdicts and the member path each finding names.
 */
#include "scan/container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scan/analysis.h"
#include "scan/inflate.h"
#include "scan/scan.h"
#include "scan/test_support.h"

namespace host::scan {
namespace {

using namespace std::string_literals;

// Appends the low 16 bits of v, least significant byte first, as ZIP and compound-file fields are
// stored; with put32 on top, put32(0x12345678) appends 78 56 34 12.
void put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, then the high half, which gives one 32-bit little-endian field.
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// One member for zipOf; flags goes into both headers unchanged, so 0x01 marks a member as
// encrypted without encrypting anything.
struct ZipInput {
  std::string name, data;
  std::uint16_t method = 8;  // 0 stored, 8 deflated, others written as stored bytes
  std::uint16_t flags = 0;
};

// A ZIP archive as zip tools write it: local headers and data, then the central directory.
std::string zipOf(const std::vector<ZipInput>& members, bool withDirectory = true) {
  // out collects local headers with their data; dir collects the matching central entries,
  // appended after all members so each entry can carry its local header's offset.
  std::string out, dir;
  for (const ZipInput& m : members) {
    const std::string packed = m.method == 8 ? deflateStream(m.data, false) : m.data;
    // Offset of this member's local header, stored in its central entry so the data can be found
    // from the directory.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    out += "PK\x03\x04"s;
    put16(out, 20);
    put16(out, m.flags);
    put16(out, m.method);
    put32(out, 0);  // time and date
    put32(out, 0);  // CRC, not checked
    // Packed size, then original size: the packed size marks where this member's data ends and the
    // next local header begins.
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(m.data.size()));
    put16(out, static_cast<std::uint32_t>(m.name.size()));
    put16(out, 0);
    out += m.name + packed;
    dir += "PK\x01\x02"s;
    put16(dir, 20);
    put16(dir, 20);
    put16(dir, m.flags);
    put16(dir, m.method);
    put32(dir, 0);
    put32(dir, 0);
    put32(dir, static_cast<std::uint32_t>(packed.size()));
    put32(dir, static_cast<std::uint32_t>(m.data.size()));
    put16(dir, static_cast<std::uint32_t>(m.name.size()));
    put32(dir, 0);  // extra and comment lengths
    put32(dir, 0);  // disk number, internal attributes
    put32(dir, 0);  // external attributes
    put32(dir, offset);
    dir += m.name;
  }
  // Without the directory the bytes end after the last member's data, as in a download cut short.
  if (!withDirectory) return out;
  // End record: zero disk fields, the member count twice, the directory's size and offset, and an
  // empty comment.
  const std::uint32_t dirAt = static_cast<std::uint32_t>(out.size());
  out += dir + "PK\x05\x06"s;
  put32(out, 0);
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, static_cast<std::uint32_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(dir.size()));
  put32(out, dirAt);
  put16(out, 0);
  return out;
}

// A budget with the package's own caps and nothing counted yet; tests lower single fields from
// here.
WalkBudget wideBudget() { return WalkBudget{kMaxMembers, kMaxExpandedBytes, kMaxScanBytes, 0, "", false}; }

// Copies each view into a string, so the collected pairs do not depend on the walker's buffers
// once the walk ends.
std::vector<std::pair<std::string, std::string>> zipMembers(std::string_view zip, WalkBudget& budget) {
  std::vector<std::pair<std::string, std::string>> got;
  forEachZipMember(zip, budget, [&](const std::string& n, std::string_view d) { got.emplace_back(n, std::string(d)); });
  return got;
}

using Members = std::vector<std::pair<std::string, std::string>>;

TEST(ZipWalk, MembersByMethodFlagAndKind) {
  const std::string text(5000, 'q');
  // Only three of these six come out. The directory entry, the flagged member and the method-12
  // member are left out, and the backslash in the last name is kept as written.
  const std::string zip = zipOf({{"dir/", "", 0},
                                 {"stored.txt", "plain", 0},
                                 {"deflated.txt", text, 8},
                                 {"secret.txt", "xxxx", 0, 0x01},
                                 {"bzip2.bin", "BZh9", 12},
                                 {"sub\\win.txt", "w", 8}});
  WalkBudget budget = wideBudget();
  EXPECT_EQ(zipMembers(zip, budget), (Members{{"stored.txt", "plain"}, {"deflated.txt", text}, {"sub\\win.txt", "w"}}));
  // The flagged member is counted, not yielded.
  EXPECT_EQ(budget.encrypted, 1);
  EXPECT_FALSE(budget.limitReached);
  EXPECT_TRUE(budget.bombMember.empty());

  // A download cut off before its central directory still shows its members.
  WalkBudget cut = wideBudget();
  EXPECT_EQ(zipMembers(zipOf({{"a.txt", "one", 8}, {"b.txt", "two", 0}}, false), cut),
            (Members{{"a.txt", "one"}, {"b.txt", "two"}}));
  // Damage reads as nothing rather than as a fault.
  for (std::string junk : {"PK\x03\x04"s, "PK\x05\x06"s + std::string(18, '\xFF'), zip.substr(0, zip.size() / 2)}) {
    // Only survival is checked. A bare local signature, an end record filled with 0xFF and half an
    // archive must each end the walk without a crash.
    WalkBudget b = wideBudget();
    (void)zipMembers(junk, b);
  }
}

TEST(ZipWalk, LimitsOnMembersBytesAndRatio) {
  std::vector<ZipInput> many;
  // 1,001 one-byte stored members, one past the member cap, so the walk stops after 1,000 and sets
  // limitReached.
  for (int i = 0; i < 1'001; ++i) many.push_back({"m" + std::to_string(i), "x", 0});
  WalkBudget budget = wideBudget();
  EXPECT_EQ(zipMembers(zipOf(many), budget).size(), 1'000u);
  EXPECT_TRUE(budget.limitReached);

  // Expanded bytes: the member that crosses the budget is cut, the next is left out.
  const std::string text(3000, 't');
  WalkBudget small = wideBudget();
  // With 4,000 bytes left, a takes 3,000, b is cut to the remaining 1,000, and c gets nothing.
  small.bytesLeft = 4000;
  const Members got = zipMembers(zipOf({{"a", text, 8}, {"b", text, 8}, {"c", text, 8}}), small);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].second.size(), 1000u);
  EXPECT_TRUE(small.limitReached);

  // Two mebibytes of zeros deflate about a thousand-fold: a likely bomb, not passed on.
  WalkBudget bomb = wideBudget();
  const Members afterBomb =
      zipMembers(zipOf({{"zeros.bin", std::string(2 << 20, '\0'), 8}, {"ok.txt", "ok", 8}}), bomb);
  EXPECT_EQ(afterBomb, (Members{{"ok.txt", "ok"}}));
  EXPECT_EQ(bomb.bombMember, "zeros.bin");
  // Well-packed text below the floor is no bomb.
  WalkBudget fine = wideBudget();
  // 64 << 10 is 64 KiB of zeros. It packs just as well, but a high ratio alone does not make a
  // bomb here: the member is passed on and bombMember stays empty.
  EXPECT_EQ(zipMembers(zipOf({{"zeros.bin", std::string(64 << 10, '\0'), 8}}), fine).size(), 1u);
  EXPECT_TRUE(fine.bombMember.empty());
}

TEST(GzipWalk, NamesAndConcatenatedMembers) {
  const struct {
    std::string fileName, data;
    Members want;
  } kCases[] = {
      {"notes.txt.gz", deflateStream("hello", true), {{"notes.txt", "hello"}}},
      {"pkg.TGZ", deflateStream("tar", true), {{"pkg.tar", "tar"}}},
      {"two.gz", deflateStream("one ", true) + deflateStream("two", true), {{"two", "one "}, {"two", "two"}}},
      {"cut.gz", deflateStream("hello world", true).substr(0, 12), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fileName);
    // A fresh budget per case, so no count carries over.
    WalkBudget budget = wideBudget();
    Members got;
    // The member name comes from the file name: .gz is dropped and .TGZ, whatever its case,
    // becomes .tar. Concatenated gzip members each come out under the same name.
    forEachGzipMember(c.fileName, c.data, budget,
                      [&](const std::string& n, std::string_view d) { got.emplace_back(n, std::string(d)); });
    // The cut case keeps only 12 bytes, so at most one member may appear, and its data must be a
    // prefix of the text; rfind(x, 0) == 0 tests exactly that.
    if (c.want.empty()) {
      ASSERT_LE(got.size(), 1u);  // whatever came out before the cut, nothing made up
      if (!got.empty()) {
        EXPECT_EQ(std::string("hello world").rfind(got[0].second, 0), 0u);
      }
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
  // The name stored in the header (FNAME) wins over the file's own name.
  std::string named = deflateStream("inside", true);
  // Byte 3 of a gzip header is its flag byte, and 0x08 announces a name. The name follows the
  // 10-byte fixed header as a zero-terminated string, hence the insert at 10.
  named[3] = 0x08;
  named.insert(10, "real.txt\0"s);
  WalkBudget budget = wideBudget();
  Members got;
  forEachGzipMember("x.gz", named, budget,
                    [&](const std::string& n, std::string_view d) { got.emplace_back(n, std::string(d)); });
  EXPECT_EQ(got, (Members{{"real.txt", "inside"}}));
}

// Known answers: the first is the uncompressed example of the MS-OVBA specification
// (section 3.2.1); the second was worked out by hand from its token layout: three literals,
// then a copy token of offset 3 and length 9, whose 16 bits split 4/12 this early in a chunk.
TEST(VbaCompression, KnownAnswers) {
  EXPECT_EQ(decompressVba("\x01\x19\xB0\x00"
                          "abcdefgh\x00"
                          "ijklmnop\x00"
                          "qrstuv."s,
                          1 << 20),
            "abcdefghijklmnopqrstuv.");
  EXPECT_EQ(decompressVba("\x01\x05\xB0\x08"
                          "abc\x06\x20"s,
                          1 << 20),
            "abcabcabcabc");
  // The same stream under an output cap of 5: the copy is cut midway, and the result stops at five
  // bytes.
  EXPECT_EQ(decompressVba("\x01\x05\xB0\x08"
                          "abc\x06\x20"s,
                          5),
            "abcab");
  EXPECT_EQ(decompressVba("\x02\x05\xB0", 100), "");  // wrong signature
  EXPECT_EQ(decompressVba("\x01\x05\xB0\x02"
                          "a\x06\x70"s,
                          100),
            "a");  // copy from before the chunk
}

// MS-OVBA compression with literal tokens only (valid, if not small): fits sources of up to
// 3,640 bytes in one chunk.
std::string literalCompress(std::string_view text) {
  // Each group of up to eight bytes gets a zero flag byte, marking all its tokens as literals.
  std::string body;
  for (std::size_t i = 0; i < text.size(); i += 8) {
    body.push_back('\0');
    body.append(text.substr(i, 8));
  }
  std::string out = "\x01"s;
  // The low 12 bits hold the chunk size minus 3, where the size counts the two header bytes. For
  // "abc" the body is 4 bytes, giving 0xB003. At 3,640 bytes the body is 455 × 9 = 4,095 bytes and
  // the field 4,094; 3,641 bytes would make it 4,096 and spill past 12 bits.
  put16(out, 0xB000u | static_cast<std::uint32_t>(body.size() + 2 - 3));
  return out + body;
}

// A VBA project in a compound file with 512-byte sectors: FAT in sector 0, the directory in
// sector 1, then the "dir" stream and one module stream, both at least 4,096 bytes long so
// that they sit in ordinary sectors.
std::string vbaProject(const std::string& moduleSource) {
  // A dir-stream record is a 16-bit id, a 32-bit length and the body; record writes that layout.
  std::string dir;
  const auto record = [&](std::uint16_t id, std::string_view body) {
    put16(dir, id);
    put32(dir, static_cast<std::uint32_t>(body.size()));
    dir.append(body);
  };
  put16(dir, 0x0009);  // PROJECTVERSION: states 4, holds 6
  put32(dir, 4);
  // Six bytes follow a stated length of 4, so this test passes only if the walker steps over all
  // six before reading the next id.
  dir.append("\x01\x00\x00\x00\x02\x00"s);
  // The module's name, its stream name and the same name in UTF-16LE; the stream name matches the
  // compound-file entry "Module1" written below.
  record(0x0019, "Module1");
  record(0x001A, "Module1");
  record(0x0032, "M\0o\0d\0u\0l\0e\0001\0"s);
  std::string offset;
  // The module's source begins 4,096 bytes into its stream, which is why the module stream starts
  // with 4,096 filler bytes before its compressed text.
  put32(offset, 4096);
  record(0x0031, offset);
  record(0x002B, "");
  record(0x0010, "");
  std::string dirStream = literalCompress(dir);
  // The padding lies after the one compressed chunk, whose own size field bounds the compressed
  // data.
  dirStream.resize(4096, '\0');
  const std::string module = std::string(4096, '\xCC') + literalCompress(moduleSource);

  // Rounds up to whole 512-byte sectors. 4,096 bytes take 8, so the dir stream fills sectors 2 to
  // 9 and the module starts at sector 10.
  const auto sectors = [](std::size_t bytes) { return (bytes + 511) / 512; };
  const std::uint32_t dirStart = 2, dirCount = static_cast<std::uint32_t>(sectors(dirStream.size()));
  const std::uint32_t modStart = dirStart + dirCount, modCount = static_cast<std::uint32_t>(sectors(module.size()));

  // The compound-file signature, then 16 zero bytes before the fields that follow.
  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(16, '\0');
  put16(header, 0x3E);
  put16(header, 3);
  put16(header, 0xFFFE);
  put16(header, 9);
  put16(header, 6);
  header.append(10, '\0');
  put32(header, 1);  // FAT sectors
  put32(header, 1);  // first directory sector
  put32(header, 0);
  put32(header, 4096);  // mini stream cutoff
  put32(header, 0xFFFFFFFE);
  put32(header, 0);
  put32(header, 0xFFFFFFFE);
  put32(header, 0);
  put32(header, 0);  // the FAT is sector 0
  while (header.size() < 512) put32(header, 0xFFFFFFFF);

  // Entry n of the FAT names the sector after sector n. Sector 1 (the directory) and the last
  // sector of each stream carry 0xFFFFFFFE; every other stream sector points to the next.
  std::string fat;
  put32(fat, 0xFFFFFFFD);
  put32(fat, 0xFFFFFFFE);
  for (std::uint32_t s = 0; s < dirCount; ++s) put32(fat, s + 1 == dirCount ? 0xFFFFFFFE : dirStart + s + 1);
  for (std::uint32_t s = 0; s < modCount; ++s) put32(fat, s + 1 == modCount ? 0xFFFFFFFE : modStart + s + 1);
  while (fat.size() < 512) put32(fat, 0xFFFFFFFF);

  // Each directory entry is 128 bytes (64 of name, fields up to 116, then start, size and a zero
  // high size), so these four fill sector 1 exactly.
  std::string entries;
  const auto entry = [&](std::string_view name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                         std::uint32_t start, std::uint32_t size) {
    std::string e;
    // The name is widened byte by byte to UTF-16LE; its stored length counts the terminator, so
    // "VBA" is stored as 8.
    for (char c : name) put16(e, static_cast<unsigned char>(c));
    e.resize(64, '\0');
    put16(e, static_cast<std::uint32_t>(2 * (name.size() + 1)));
    e.push_back(static_cast<char>(type));
    e.push_back('\x01');
    put32(e, 0xFFFFFFFF);
    put32(e, right);
    put32(e, child);
    e.resize(116, '\0');
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    entries += e;
  };
  // Root's child is VBA, whose child is dir, whose right sibling is Module1, so both streams sit
  // under VBA.
  entry("Root Entry", 5, 0xFFFFFFFF, 1, 0xFFFFFFFE, 0);
  entry("VBA", 1, 0xFFFFFFFF, 2, 0, 0);
  entry("dir", 2, 3, 0xFFFFFFFF, dirStart, static_cast<std::uint32_t>(dirStream.size()));
  entry("Module1", 2, 0xFFFFFFFF, 0xFFFFFFFF, modStart, static_cast<std::uint32_t>(module.size()));

  std::string out = header + fat + entries + dirStream + module;
  // Pads to whole sectors: the header plus modStart + modCount sectors.
  out.resize(512 * (1 + modStart + modCount), '\0');
  return out;
}

TEST(VbaWalk, ModulesComeOutDecompressed) {
  const std::string source = "Attribute VB_Name = \"Module1\"\r\nSub Auto_Open()\r\n  MsgBox \"hi\"\r\nEnd Sub\r\n";
  WalkBudget budget = wideBudget();
  Members got;
  forEachVbaModule(vbaProject(source), budget,
                   [&](const std::string& n, std::string_view d) { got.emplace_back(n, std::string(d)); });
  // Module names come prefixed with their storage, and the data is the decompressed text found
  // after the 4,096-byte offset.
  EXPECT_EQ(got, (Members{{"VBA/Module1", source}}));
  // Not a compound file, or one without a VBA project: nothing.
  for (const std::string& other : {"plain text"s, vbaProject(source).substr(0, 700)}) {
    Members none;
    forEachVbaModule(other, budget, [&](const std::string& n, std::string_view d) { none.emplace_back(n, d); });
    EXPECT_TRUE(none.empty());
  }
}

// Rule IDs in hit order, so the comparisons below check order too.
std::vector<std::string> hitIds(const Evaluation& ev) {
  std::vector<std::string> ids;
  for (const auto& h : ev.hits) ids.push_back(h.RuleID);
  return ids;
}

// Runs the analysis as a whole file gets it: format from name and bytes, entropy over all bytes,
// and the embedded rule pack.
Evaluation evaluateFile(std::string_view name, std::string_view data) {
  return evaluateContent(testing_support::embeddedPack(), name, data, detectFormat(name, data), computeEntropy(data));
}

// Whole files through the analysis: what each finding says and where it was found.
TEST(ContainerAnalysis, FindingsNameTheMember) {
  const std::string eicar = testing_support::kEicar;
  const std::string zip = zipOf({{"readme.txt", "hello", 8}, {"eicar.com", eicar, 8}});
  const std::string deepest = zipOf({{"eicar.com", eicar, 8}});
  // depth3 wraps EICAR in three ZIP levels (d.zip, l1.zip, l2.zip); depth4 adds l3.zip, one level
  // more than the analysis opens.
  const std::string depth3 = zipOf({{"l1.zip", zipOf({{"l2.zip", deepest, 8}}), 8}});
  const std::string depth4 = zipOf({{"l1.zip", zipOf({{"l2.zip", zipOf({{"l3.zip", deepest, 8}}), 8}}), 8}});
  const std::string macro = vbaProject("Sub Workbook_Open()\r\n  Shell \"calc\"\r\nEnd Sub\r\n");
  const std::string plainMacro = vbaProject("Sub Report()\r\nEnd Sub\r\n");
  // MZ followed by zeros, which is enough for the format check to report a PE file.
  const std::string exe = "MZ" + std::string(200, '\0');
  const struct {
    const char* what;
    std::string name, data;
    std::vector<std::string> want;
    std::string description;  // of the first hit
    std::string verdict;
  } kCases[] = {
      {"EICAR deflated in a zip",
       "files.zip",
       zip,
       {"CV_YARA_EICAR_TEST_SIGNATURE"},
       "In 'eicar.com': Matched standard EICAR antivirus verification test signature.",
       "MALICIOUS"},
      {"EICAR in a zip in a zip",
       "outer.zip",
       zipOf({{"inner.zip", zip, 8}}),
       {"CV_YARA_EICAR_TEST_SIGNATURE"},
       "In 'inner.zip > eicar.com': Matched standard EICAR antivirus verification test signature.",
       "MALICIOUS"},
      {"EICAR gzipped",
       "eicar.com.gz",
       deflateStream(eicar, true),
       {"CV_YARA_EICAR_TEST_SIGNATURE"},
       "In 'eicar.com': Matched standard EICAR antivirus verification test signature.",
       "MALICIOUS"},
      {"EICAR three containers deep",
       "d.zip",
       depth3,
       {"CV_YARA_EICAR_TEST_SIGNATURE"},
       "In 'l1.zip > l2.zip > eicar.com': Matched standard EICAR antivirus verification test signature.",
       "MALICIOUS"},
      {"EICAR four containers deep is not reached", "d.zip", depth4, {}, "", "CLEAN"},
      {"auto-run macro in a workbook",
       "book.xlsm",
       zipOf({{"xl/vbaProject.bin", macro, 8}}),
       {"CV_YARA_OFFICE_AUTOOPEN_MACRO"},
       "In 'xl/vbaProject.bin > VBA/Module1': Embedded VBA macro stream (vbaProject.bin) with automatic execution "
       "trigger (AutoOpen / Document_Open / Workbook_Open).",
       "MALICIOUS"},
      {"macro without an automatic start", "book.xlsm", zipOf({{"xl/vbaProject.bin", plainMacro, 8}}), {}, "", "CLEAN"},
      {"executable named as a document in a zip",
       "mail.zip",
       zipOf({{"invoice.pdf", exe, 8}}),
       {"CV_YARA_MAGIC_EXT_MISMATCH_PE"},
       "In 'invoice.pdf': File extension claims to be a document/image, but magic bytes are a native executable "
       "(MZ/PE).",
       "MALICIOUS"},
      {"double extension in a zip",
       "mail.zip",
       zipOf({{"scan.pdf.exe", exe, 8}}),
       {"CV_YARA_DOUBLE_EXT_OR_RTLO_TRAP"},
       "In 'scan.pdf.exe': Disguised double file extension (.pdf.exe, .docx.exe, .xlsx.scr) or Unicode Right-to-Left "
       "Override (U+202E).",
       "MALICIOUS"},
      {"encrypted member",
       "locked.zip",
       zipOf({{"a.txt", "x", 0}, {"invoice.js", "x", 0, 0x01}}),
       {"CV_YARA_ARCHIVE_ENCRYPTED_MEMBER"},
       "Archive holds 1 password-protected member(s) that could not be inspected.",
       "SUSPICIOUS"},
      {"decompression bomb",
       "bomb.zip",
       zipOf({{"zeros.bin", std::string(2 << 20, '\0'), 8}}),
       {"CV_YARA_ARCHIVE_DECOMPRESSION_BOMB"},
       "Archive member 'zeros.bin' expands more than 100-fold, typical of a decompression bomb; it was not analysed.",
       "SUSPICIOUS"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Evaluation ev = evaluateFile(c.name, c.data);
    EXPECT_EQ(hitIds(ev), c.want);
    EXPECT_EQ(ev.verdict, c.verdict);
    if (ev.hits.empty()) continue;
    EXPECT_EQ(ev.hits[0].Description, c.description);
    // For the extension mismatch, the indicator's detail differs from the description; it is
    // checked on its own below.
    if (c.want[0] != "CV_YARA_MAGIC_EXT_MISMATCH_PE") {
      EXPECT_EQ(ev.indicators[0].Detail, c.description);
    }
  }
  const Evaluation spoof = evaluateFile("mail.zip", zipOf({{"invoice.pdf", exe, 8}}));
  EXPECT_EQ(spoof.indicators[0].Detail,
            "In 'invoice.pdf': File 'invoice.pdf' has header '" + std::string(kFormatPe) + "'.");

  // Past 1,000 members the rest is not inspected, and the result says so without scoring it.
  std::vector<ZipInput> many;
  for (int i = 0; i < 1'000; ++i) many.push_back({"m" + std::to_string(i) + ".txt", "x", 0});
  // EICAR is the 1,001st member, past the member cap, so the walk never yields it.
  many.push_back({"last.com", eicar, 0});
  const std::string big = zipOf(many);
  const Evaluation limited = evaluateFile("big.zip", big);
  EXPECT_EQ(hitIds(limited),
            (std::vector<std::string>{"CV_YARA_EICAR_TEST_SIGNATURE",
                                      "CV_YARA_ARCHIVE_INSPECTION_LIMIT"}));  // stored plainly: the raw bytes show it
  EXPECT_EQ(limited.indicators[1].RiskWeight, 0);
}

}  // namespace
}  // namespace host::scan
