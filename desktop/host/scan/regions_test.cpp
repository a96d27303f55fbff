/*
 * Tests both readers in regions.h. pdfAutoActions runs over a table of small PDF bodies, each
 * prefixed with the same header, and each case names a piece the output must contain or requires
 * empty output. peImportedNames runs over a hand-built PE32+ image, with and without an export
 * directory, then over stubs and truncated copies of that image.
 */
#include "scan/regions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scan/inflate.h"

namespace host::scan {
namespace {

using namespace std::string_literals;

TEST(PdfAutoActions, OnlyActionsThePdfRunsByItself) {
  const std::string head = "%PDF-1.7\n";
  // An object stream: a zlib stream (two-byte header, raw deflate) holding object 2.
  const std::string inner = "2 0 << /Type /Catalog /OpenAction << /S /JavaScript /JS (go()) >> >>";
  const std::string packed = "\x78\x9C"s + deflateStream(inner, false);
  // /N 1 declares one object, and /First 4 puts its body after the 4-byte header "2 0 " in the
  // inflated data.
  const std::string objStm = "5 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                             std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  // The table drives every PDF case through the same loop below.
  const struct {
    const char* what;
    std::string pdf;
    std::string want;  // a piece the actions must hold; empty: no action at all
  } kCases[] = {
      {"open action that sets the view",
       "1 0 obj << /OpenAction [3 0 R /FitH null] >> endobj\n3 0 obj << /Type /Page /JS (not an action) >> endobj", ""},
      {"inline script", "1 0 obj << /OpenAction << /S /JavaScript /JS (a()) >> >> endobj", "/S /JavaScript"},
      {"script by reference", "1 0 obj << /OpenAction 7 0 R >> endobj\n7 0 obj\n<< /S /JavaScript /JS 8 0 R >>\nendobj",
       "/S /JavaScript"},
      {"page additional action", "3 0 obj << /Type /Page /AA << /O 9 0 R >> >> endobj\n9 0 obj << /S /Launch >> endobj",
       "/S /Launch"},
      {"launch at the end of a chain",
       "1 0 obj << /OpenAction << /S /GoTo /D [3 0 R /Fit] /Next [4 0 R] >> >> endobj\n"
       "4 0 obj << /S /Named /N /Print /Next 6 0 R >> endobj\n6 0 obj << /S /Launch /F (x.exe) >> endobj",
       "/S /Launch"},
      {"escaped name", "1 0 obj << /OpenAction << /S /J#61vaScript /JS (a()) >> >> endobj", "/S /JavaScript"},
      {"catalog inside an object stream", objStm, "/S /JavaScript"},
      {"a chain that loops", "1 0 obj << /OpenAction 4 0 R >> endobj\n4 0 obj << /S /GoTo /Next 4 0 R >> endobj",
       "/S /GoTo"},
      {"a link the user clicks", "4 0 obj << /Type /Annot /A << /S /JavaScript /JS (a()) >> >> endobj", ""},
      {"a longer name that starts alike", "1 0 obj << /AAPL:Keywords [(x)] /S /JavaScript >> endobj", ""},
      {"strings may hold brackets", "1 0 obj << /OpenAction << /S /JavaScript /JS (a(\">>\")) >> >> endobj",
       "/JS (a(\">>\"))"},
      {"cut off", "1 0 obj << /OpenAction << /S /JavaScript /JS (", "/S /JavaScript"},
      {"nested past all reason", "1 0 obj << /OpenAction " + std::string(200'000, '[') + " >> endobj", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Every case gets the same "%PDF-1.7" header in front.
    const std::string got = pdfAutoActions(head + c.pdf);
    if (c.want.empty()) {
      // An empty want means no output at all may come back.
      EXPECT_EQ(got, "");
    } else {
      EXPECT_NE(got.find(c.want), std::string::npos) << got;
    }
  }
  // This input has no header; only the absence of JavaScript text is checked, for a lone GoTo
  // action.
  EXPECT_EQ(pdfAutoActions("1 0 obj << /OpenAction << /S /GoTo >> >> endobj").find("/JavaScript"), std::string::npos);
}

// These little-endian writers mirror the le16, le32 and le64 readers.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}
void put64(std::string& s, std::size_t at, std::uint64_t v) {
  put32(s, at, static_cast<std::uint32_t>(v));
  put32(s, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// A PE32+ image with one section (.rdata at RVA 0x1000, file offset 0x200) holding an import
// directory for KERNEL32.dll (three names and one ordinal) and, when asked, an export
// directory that exports one of the imported names again.
std::string peImage(bool exportsOne) {
  // The buffer is zero-filled, so unwritten bytes end the thunk arrays and the descriptor list.
  std::string pe(0x600, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  // Offset 0x3C points at 0x40, where the "PE\0\0" signature goes.
  put32(pe, 0x3C, 0x40);
  pe.replace(0x40, 4, "PE\0\0"s);
  const std::size_t coff = 0x44, opt = coff + 20;
  put16(pe, coff, 0x8664);
  put16(pe, coff + 2, 1);     // sections
  // 112 bytes before the directories plus 16 × 8 bytes of directories make 240, so the section
  // table begins at opt + 240.
  put16(pe, coff + 16, 240);  // optional header size
  put16(pe, opt, 0x20B);      // PE32+
  put32(pe, opt + 108, 16);   // data directories
  const std::size_t dirs = opt + 112, section = opt + 240;
  pe.replace(section, 6, ".rdata");
  // The span is max(0x400, 0x400) = 0x400, so RVAs 0x1000–0x13FF map to file offsets 0x200–0x5FF,
  // ending exactly at the buffer's end.
  put32(pe, section + 8, 0x400);    // virtual size
  put32(pe, section + 12, 0x1000);  // virtual address
  put32(pe, section + 16, 0x400);   // raw size
  put32(pe, section + 20, 0x200);   // raw offset
  // For example, 0x1080 maps to 0x280.
  const auto at = [](std::uint32_t rva) { return rva - 0x1000 + 0x200; };

  // Directory 1 is at dirs + 8; the reader doesn't read the size.
  put32(pe, dirs + 8, 0x1000);  // import directory
  put32(pe, dirs + 12, 40);
  // A single descriptor; the zero bytes after it end the descriptor list.
  put32(pe, at(0x1000), 0x1040);       // lookup table
  put32(pe, at(0x1000) + 12, 0x1080);  // DLL name
  pe.replace(at(0x1080), 12, "KERNEL32.dll");
  const char* names[] = {"VirtualAllocEx", "WriteProcessMemory", "CreateRemoteThread"};
  for (int i = 0; i < 3; ++i) {
    // The names sit at 0x10A0, 0x10C0 and 0x10E0, each after a zero 2-byte hint, hence the + 2.
    const std::uint32_t rva = 0x10A0 + 0x20 * i;
    put64(pe, at(0x1040) + 8 * i, rva);
    pe.replace(at(rva) + 2, std::string(names[i]).size(), names[i]);
  }
  // The top bit is set, so this thunk is skipped, and the zero thunk after it ends the table.
  put64(pe, at(0x1040) + 24, 0x8000000000000010ull);  // by ordinal: no name
  if (exportsOne) {
    // Directory 0 points at the export directory.
    put32(pe, dirs, 0x1200);  // export directory
    put32(pe, dirs + 4, 40);
    // The count of 1 is at +24, and the name table at +32 holds one RVA, 0x1260.
    put32(pe, at(0x1200) + 24, 1);
    put32(pe, at(0x1200) + 32, 0x1240);
    put32(pe, at(0x1240), 0x1260);
    pe.replace(at(0x1260), 18, "CreateRemoteThread");
  }
  return pe;
}

TEST(PeImports, ImportedNamesWithoutExportedOnes) {
  // The DLL name comes first, then the names in table order.
  EXPECT_EQ(peImportedNames(peImage(false)), "KERNEL32.dll\nVirtualAllocEx\nWriteProcessMemory\nCreateRemoteThread\n");
  EXPECT_EQ(peImportedNames(peImage(true)), "KERNEL32.dll\nVirtualAllocEx\nWriteProcessMemory\n");
  // Two bytes are too few for any read, so le32 returns 0, the signature check fails and the
  // result is nullopt.
  EXPECT_EQ(peImportedNames("MZ"), std::nullopt);
  // The offset read at 0x3C is 0xFFFFFFFF, past the end, so the signature reads as 0.
  EXPECT_EQ(peImportedNames(std::string("MZ") + std::string(100, '\xFF')), std::nullopt);
  // A cut-off image yields what it still holds, never reads past the end.
  for (std::size_t cut : {0x100u, 0x210u, 0x2A0u, 0x300u}) {
    SCOPED_TRACE(cut);
    (void)peImportedNames(peImage(true).substr(0, cut));
  }
}

}  // namespace
}  // namespace host::scan
