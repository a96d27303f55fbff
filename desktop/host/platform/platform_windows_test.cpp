// The Windows side of the platform layer, run under Wine in CI and on Windows itself.
#include <windows.h>
// windows.h first: the security and shell headers need its types.
#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/app_window.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/login_start.h"
#include "platform/https.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

using namespace std::chrono_literals;

// A folder of its own under the temporary folder, with a name that is not ASCII, as a user
// folder named after a user called Zoë or 用户 would be.
struct TempDir {
  std::string path;
  TempDir() {
    // The random suffix keeps this folder apart from those of other runs, and from leftovers of
    // runs that could not clean up. The non-ASCII letters check that every call below converts
    // names between UTF-8 and UTF-16 correctly.
    path = joinPath(tempDir(), "cv-platform-Zoë-用户-" + toHex(randomBytes(6)));
    // EXPECT rather than ASSERT: a failure is recorded, and the test goes on to fail at its first
    // real use of the folder.
    EXPECT_TRUE(makeDirs(path));
  }
  // The whole tree is deleted through the shell's file operation, which removes folders with their
  // contents in one call. Its result is ignored, so cleanup never fails a test.
  ~TempDir() {
    std::wstring from = win::widen(path);
    // pFrom is a list of names in which each name ends in a NUL and the list ends in one more. The
    // string's own terminator plus this pushed NUL give that final pair.
    from.push_back(L'\0');  // the operation takes a list ending in an empty name
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // Without FOF_NO_UI the shell could show confirmation, progress or error dialogs and leave an
    // unattended run waiting.
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
  }
};

// The resolved form of an existing path, as resolveUserPath gives it.
std::string realPathOf(const std::string& path) {
  // If resolution fails, the input comes back unchanged, so the caller always gets a path it can
  // compare against.
  auto r = resolveUserPath(path);
  return r.ok() ? r.value().path : path;
}

// Each argument becomes one hex line, which is the form the tests expect argv_probe to print or
// write. Blanks, quotes, newlines and non-ASCII bytes then compare exactly, with no quoting to
// undo.
std::string hexLines(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += toHex(a) + "\n";
  return out;
}

std::string exeDir() {
  wchar_t self[MAX_PATH];
  // n is the number of characters written without the terminator, so the view below holds exactly
  // the path.
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string path = win::narrow(std::wstring_view(self, n));
  // The folder is everything before the last backslash, e.g. "C:\\t\\tests.exe" gives "C:\\t".
  return path.substr(0, path.find_last_of('\\'));
}

// The helper program is expected in the same folder as the running test executable.
std::string probe() { return joinPath(exeDir(), "argv_probe.exe"); }

// The DACL of a file or folder: whether it is protected from inheritance, and the SIDs and
// rights of its allowing entries.
struct Acl {
  // Stays false when no descriptor or no DACL could be read, so a failed read never looks like an
  // empty, all-denying DACL.
  bool ok = false;
  bool isProtected = false;
  // One SID string per allowing entry whose SID could be converted. masks below gets an entry for
  // every allowing entry, so the two line up only when every conversion succeeds.
  std::vector<std::string> allowed;
  std::vector<ACCESS_MASK> masks;
};

// Declared here because aclOf needs it, and the definition sits beside the ACL tests further down.
Acl aclOfDescriptor(PSECURITY_DESCRIPTOR sd);

Acl aclOf(const std::string& path) {
  const std::wstring wpath = win::widen(path);
  // The first call passes no buffer and only reports the size the descriptor needs. The second
  // call below fills a buffer of that size.
  DWORD size = 0;
  ::GetFileSecurityW(wpath.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  // A size of zero means even the size query failed, for example on a missing path, so an Acl with
  // ok false is returned.
  if (size == 0) return {};
  std::vector<unsigned char> buf(size);
  if (!::GetFileSecurityW(wpath.c_str(), DACL_SECURITY_INFORMATION, buf.data(), size, &size)) return {};
  return aclOfDescriptor(buf.data());
}

// Reads the user SID from this process's token and returns it in the "S-1-..." string form. It
// returns an empty string when any step fails, and callers assert that it is not empty.
std::string currentUserSid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  unsigned char buf[256];
  DWORD size = 0;
  std::string out;
  if (::GetTokenInformation(token, TokenUser, buf, sizeof buf, &size)) {
    wchar_t* text = nullptr;
    // The string is allocated by the system, so it is released with LocalFree and not with delete.
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text)) {
      out = win::narrow(text);
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return out;
}

// Answers from `printf abc | sha256sum` and `printf abc | md5sum`.
TEST(Crypto, DigestsMatchKnownAnswers) {
  const struct {
    std::string in, sha256, md5;
  } kCases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "900150983cd24fb0d6963f7d28e17f72"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "d41d8cd98f00b204e9800998ecf8427e"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : kCases) {
    // The trace carries the input's size and not the input itself, since the million-byte case
    // would flood the log.
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(sha256Hex(c.in), c.sha256);
    EXPECT_EQ(md5Hex(c.in), c.md5);
  }
}

TEST(Crypto, GcmRoundTripAndTampering) {
  const std::string key = randomBytes(32), nonce = randomBytes(12);
  // Lengths 0, 1 and 100000 cover an empty message, a part block and many blocks.
  for (std::string plain : {std::string(), std::string("x"), std::string(100000, 'q')}) {
    SCOPED_TRACE(plain.size());
    auto sealed = aesGcmSeal(key, nonce, plain, "entry-1");
    ASSERT_TRUE(sealed.ok()) << sealed.error().message;
    // GCM output is as long as the input, followed by the tag: a 1-byte plaintext seals to 1 +
    // kGcmTagBytes bytes.
    EXPECT_EQ(sealed.value().size(), plain.size() + kGcmTagBytes);
    auto opened = aesGcmOpen(key, nonce, sealed.value(), "entry-1");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened.value(), plain);
    // The associated data is bound into the tag, so opening with a different label must fail even
    // with the right key and nonce.
    EXPECT_FALSE(aesGcmOpen(key, nonce, sealed.value(), "entry-2").ok());
    EXPECT_FALSE(aesGcmOpen(key, randomBytes(12), sealed.value(), "entry-1").ok());
    std::string flipped = sealed.value();
    // Flips the low bit of the middle byte. For the empty plaintext, the middle byte lies inside
    // the tag, so tag corruption is covered as well as ciphertext corruption.
    flipped[flipped.size() / 2] ^= 1;
    auto bad = aesGcmOpen(key, nonce, flipped, "entry-1");
    ASSERT_FALSE(bad.ok());
    // Callers see this exact text, so the wording is checked and not only the failure.
    EXPECT_EQ(bad.error().message, "cipher: message authentication failed");
  }
  // A 16-byte key is refused as invalid input and not used. Here the seal takes the 32-byte keys
  // used above.
  EXPECT_EQ(aesGcmSeal(std::string(16, 'k'), nonce, "x", "").error().code, ErrorCode::kInvalidInput);
  // Five bytes are too few to hold a tag, so this is invalid input and not an authentication
  // failure.
  EXPECT_EQ(aesGcmOpen(key, nonce, "short", "").error().code, ErrorCode::kInvalidInput);
}

// NIST GCM test cases 13 and 14 (256-bit zero key, zero nonce), and case 16 with associated data.
TEST(Crypto, GcmKnownAnswers) {
  // Turns each pair of hex digits into one byte. The i + 1 < size bound drops a trailing odd
  // digit.
  auto unhex = [](std::string_view h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
      out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
  };
  const struct {
    std::string key, nonce, plain, aad, want;
  } kCases[] = {
      {std::string(32, '\0'), std::string(12, '\0'), "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {std::string(32, '\0'), std::string(12, '\0'), std::string(16, '\0'), "",
       "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
      {unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), unhex("cafebabefacedbaddecaf888"),
       unhex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5a"
             "a0de657ba637b39"),
       unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0"
       "abcc9f662"
       "76fc6ece0f4e1768cddf8853bb2d551b"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    auto sealed = aesGcmSeal(c.key, c.nonce, c.plain, c.aad);
    ASSERT_TRUE(sealed.ok());
    // The expected hex is the ciphertext followed by the tag. For the first case the plaintext is
    // empty, so it is the tag alone, 32 hex digits.
    EXPECT_EQ(toHex(sealed.value()), c.want);
    auto opened = aesGcmOpen(c.key, c.nonce, sealed.value(), c.aad);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value(), c.plain);
  }
}

TEST(Crypto, RandomBytesDifferAndEqualityIsExact) {
  EXPECT_EQ(randomBytes(48).size(), 48u);
  // Two independent 32-byte draws match with negligible chance, so inequality here shows the
  // source is not constant.
  EXPECT_NE(randomBytes(32), randomBytes(32));
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_TRUE(constantTimeEquals("", ""));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  // Inputs of different lengths compare unequal. The shorter input is not treated as a prefix
  // match.
  EXPECT_FALSE(constantTimeEquals("abc", "ab"));
}

TEST(Paths, WellKnownFoldersExistAndJoinWithBackslashes) {
  for (const std::string& dir : {userConfigDir(), homeDir(), tempDir()}) {
    SCOPED_TRACE(dir);
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(isDirectory(dir));
    // The well-known folders come without a trailing separator, so joinPath adds exactly one.
    EXPECT_NE(dir.back(), '\\');
  }
  // The roaming application-data folder lies inside the user's profile.
  EXPECT_EQ(userConfigDir().rfind(homeDir(), 0), 0u) << userConfigDir() << " vs " << homeDir();
  const struct {
    std::string a, b, want;
  } kJoins[] = {{"C:\\Users\\zoë", "AppData", "C:\\Users\\zoë\\AppData"},
                {"C:\\", "Windows", "C:\\Windows"},
                {"C:\\a\\", "\\b", "C:\\a\\b"},
                {"C:/a", "b", "C:/a\\b"},
                {"", "Microsoft", "Microsoft"}};
  // joinPath puts exactly one backslash between the parts, adds none after a root like "C:\\", and
  // merges separators at the seam ("C:\\a\\" + "\\b"). It leaves forward slashes already inside a
  // part, and an empty left part yields the right part alone.
  for (const auto& j : kJoins) EXPECT_EQ(joinPath(j.a, j.b), j.want);
}

TEST(Paths, NonAsciiNamesRoundTripThroughEveryCall) {
  TempDir dir;
  // The second part mixes backslash and slash. makeDirs must treat both as separators and create
  // each missing level.
  const std::string deep = joinPath(dir.path, "Åström\\données/文件");
  ASSERT_TRUE(makeDirs(deep));
  EXPECT_TRUE(isDirectory(deep));
  const std::string file = joinPath(deep, "résumé ☃.txt");
  // The three letters take 4 bytes in UTF-8 because ë needs two, which is why the sizes below are
  // 4.
  ASSERT_TRUE(writeFile(file, "zoë"));
  EXPECT_TRUE(pathExists(file));
  EXPECT_FALSE(isDirectory(file));
  EXPECT_EQ(readFile(file).value(), "zoë");

  auto listed = listDirectory(deep);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "résumé ☃.txt");
  // The listing's path equals joinPath of the folder and the name, so listDirectory builds paths
  // the same way.
  EXPECT_EQ(listed->front().path, file);
  EXPECT_TRUE(listed->front().isRegularFile);
  EXPECT_EQ(listed->front().size, 4);

  auto info = statPath(file);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->name, "résumé ☃.txt");
  EXPECT_TRUE(info->isRegularFile);
  EXPECT_EQ(info->size, 4);
  // Written just now: the modification time is within a minute of the clock.
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  // modifiedUnixNanos counts nanoseconds since the Unix epoch, and 60'000'000'000 ns is 60
  // seconds.
  EXPECT_LT(std::llabs(info->modifiedUnixNanos - now.count()), 60'000'000'000LL);
  auto folder = statPath(deep);
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->isDirectory);
  EXPECT_FALSE(folder->isRegularFile);

  auto names = listFolderNames(deep);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(names.value(), std::vector<std::string>{"résumé ☃.txt"});
  // A cap above the file's size returns the whole file, with no extra byte.
  auto capped = readRegularFileUpTo(file, 100);
  ASSERT_TRUE(capped.ok());
  EXPECT_EQ(capped.value(), "zoë");

  EXPECT_TRUE(removeFile(file));
  EXPECT_FALSE(pathExists(file));
  EXPECT_FALSE(statPath(file).has_value());
  // Removing a file that no longer exists reports failure, not success.
  EXPECT_FALSE(removeFile(file));
}

// sameFileObject compares the file objects the paths lead to, not their spelling. Redundant "."
// and ".." steps, mixed separators and a trailing separator still match, and a missing path gives
// false instead of an error.
TEST(Paths, SameFileObjectReadsNamesBeyondAscii) {
  TempDir dir;
  const std::string folder = joinPath(dir.path, "Åström vault");
  const std::string sibling = joinPath(dir.path, "Åström");
  ASSERT_TRUE(makeDirs(folder) && makeDirs(sibling));
  const struct {
    std::string a, b;
    bool same;
  } kCases[] = {
      {folder, folder, true},
      {folder, dir.path + "/./Åström/../Åström vault\\", true},
      {folder, sibling, false},
      {folder, joinPath(dir.path, "missing"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(sameFileObject(c.a, c.b), c.same);
  }
}

TEST(Paths, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string file = joinPath(dir.path, "local_store.json");
  // The first write is 5000 bytes and the second 5 bytes. Reading back exactly "short" shows the
  // replacement leaves no tail of the older, longer content.
  ASSERT_TRUE(writeFileAtomic(file, std::string(5000, 'a')));
  ASSERT_TRUE(writeFileAtomic(file, "short"));
  EXPECT_EQ(readFile(file).value(), "short");
  auto entries = listDirectory(dir.path);
  ASSERT_TRUE(entries.has_value());
  // A single entry means the temporary used for the replacement was removed or renamed into place.
  EXPECT_EQ(entries->size(), 1u);
  // A target that is a folder cannot be replaced; the temporary still goes.
  const std::string folder = joinPath(dir.path, "folder");
  ASSERT_TRUE(makeDirs(folder));
  EXPECT_FALSE(writeFileAtomic(folder, "x"));
  // Two entries are the file and the folder. The failed replacement left no temporary behind.
  EXPECT_EQ(listDirectory(dir.path)->size(), 2u);
}

TEST(Paths, ReadUpToStopsOneBytePastTheCap) {
  TempDir dir;
  const std::string file = joinPath(dir.path, "f");
  ASSERT_TRUE(writeFile(file, std::string(100, 'z')));
  // At most cap + 1 bytes come back, so a caller can tell "fits" from "too long". A 100-byte file
  // read with cap 10 gives 11 bytes, and with cap 100 it gives all 100.
  EXPECT_EQ(readFileUpTo(file, 10)->size(), 11u);
  EXPECT_EQ(readFileUpTo(file, 100)->size(), 100u);
  EXPECT_EQ(readRegularFileUpTo(file, 10).value().size(), 11u);
  EXPECT_FALSE(readFile(joinPath(dir.path, "missing")).has_value());
  // A folder is not readable as a file, so it gives no value, just as a missing path does.
  EXPECT_FALSE(readFile(dir.path).has_value());
}

Acl aclOfDescriptor(PSECURITY_DESCRIPTOR sd) {
  Acl out;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // Both the absence of a DACL and a null DACL, which grants everyone access, leave ok false.
  // Neither can pass as owner-only.
  if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl) return out;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(sd, &control, &revision);
  out.ok = true;
  // SE_DACL_PROTECTED means the entries of the parent folder are not inherited into this DACL.
  out.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    // Only ACCESS_ALLOWED entries are collected. Deny entries and other entry types are skipped,
    // and a failed GetAce skips its entry too.
    if (!::GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* text = nullptr;
    // In an allowing entry the SID starts at SidStart, so its address is the SID itself.
    if (::ConvertSidToStringSidW(&allowed->SidStart, &text)) {
      out.allowed.push_back(win::narrow(text));
      ::LocalFree(text);
    }
    out.masks.push_back(allowed->Mask);
  }
  return out;
}

// Owner-only means a protected DACL with exactly one allowing entry, for the given user, whose
// mask holds every FILE_ALL_ACCESS bit. Extra bits are tolerated because only those bits are
// compared.
void expectOwnerOnly(const Acl& acl, const std::string& user) {
  ASSERT_TRUE(acl.ok);
  EXPECT_TRUE(acl.isProtected);
  EXPECT_EQ(acl.allowed, std::vector<std::string>{user});
  ASSERT_EQ(acl.masks.size(), 1u);
  // FILE_ALL_ACCESS spans several bits, so a plain nonzero test would not do; every one of those
  // bits must be set.
  EXPECT_EQ(acl.masks[0] & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
}

// The descriptor given to every folder and file the system creates: a protected DACL with one
// entry, full control for the current user; nobody else, not even through an entry inherited
// from the parent.
TEST(Paths, OwnerOnlyDescriptorGrantsTheUserAlone) {
  const std::string user = currentUserSid();
  ASSERT_FALSE(user.empty());
  // The descriptor is checked straight from the structure, so this test works even on file systems
  // that drop descriptors.
  SECURITY_ATTRIBUTES* sa = win::ownerOnlySecurity();
  ASSERT_NE(sa, nullptr);
  expectOwnerOnly(aclOfDescriptor(sa->lpSecurityDescriptor), user);
}

// The stored descriptors of the data folder, the vault folder, a key file and a store replaced
// twice. Needs a file system that keeps descriptors (NTFS does; Wine's host folders may not).
TEST(Paths, CreatedFoldersAndFilesAreOwnerOnly) {
  TempDir dir;
  const std::string user = currentUserSid();
  ASSERT_FALSE(user.empty());
  // makeDirs creates two levels here. Both the intermediate folder and the leaf are checked below.
  const std::string folder = joinPath(dir.path, "CorvaneVardel\\Quarantine");
  ASSERT_TRUE(makeDirs(folder));
  const std::string plain = joinPath(folder, "vault.key");
  ASSERT_TRUE(writeFile(plain, std::string(32, 'k')));
  const std::string atomic = joinPath(folder, "local_store.json");
  ASSERT_TRUE(writeFileAtomic(atomic, "{}"));
  // The replacement goes through writeFileAtomic a second time, so the check below covers a file
  // put in place by replacement as well as one freshly created.
  ASSERT_TRUE(writeFileAtomic(atomic, "{\"x\":1}"));  // a replacement keeps it owner-only

  // Does this file system keep a descriptor at all? Set one outright and read it back.
  const std::string witness = joinPath(dir.path, "witness");
  ASSERT_TRUE(writeFile(witness, ""));
  ::SetFileSecurityW(win::widen(witness).c_str(), DACL_SECURITY_INFORMATION,
                     win::ownerOnlySecurity()->lpSecurityDescriptor);
  // If a descriptor set outright does not come back, the file system ignores descriptors, and the
  // test is skipped instead of failing on the file system.
  if (aclOf(witness).allowed != std::vector<std::string>{user}) {
    GTEST_SKIP() << "this file system does not keep security descriptors";
  }
  // Covers both created folder levels, a file written plainly and a file replaced atomically.
  for (const std::string& path : {joinPath(dir.path, "CorvaneVardel"), folder, plain, atomic}) {
    SCOPED_TRACE(path);
    expectOwnerOnly(aclOf(path), user);
  }
}

TEST(Files, RefusesWhatIsNotARegularFileAndNamesMissingOnes) {
  TempDir dir;
  const struct {
    std::string path;
    ErrorCode code;
  } kCases[] = {
      {dir.path, ErrorCode::kInvalidInput},  // a folder
      {"NUL", ErrorCode::kInvalidInput},     // a device
      {joinPath(dir.path, "missing.bin"), ErrorCode::kNotFound},
      {joinPath(dir.path, "no-folder\\missing.bin"), ErrorCode::kNotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    auto r = readRegularFileUpTo(c.path, 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code) << r.error().message;
    // Every error message names the path it concerns, so a caller can report it without adding the
    // path again.
    EXPECT_NE(r.error().message.find(c.path), std::string::npos) << r.error().message;
  }
  auto missing = listFolderNames(joinPath(dir.path, "nope"));
  ASSERT_FALSE(missing.ok());
  // A missing folder is kNotFound. An empty folder below is a success with no names, not an error.
  EXPECT_EQ(missing.error().code, ErrorCode::kNotFound);
  auto empty = listFolderNames(dir.path);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
}

TEST(Files, UserPathsAreCheckedAndResolvedOnce) {
  TempDir dir;
  ASSERT_TRUE(makeDirs(joinPath(dir.path, "Real\\Sub")));
  ASSERT_TRUE(writeFile(joinPath(dir.path, "Real\\Sub\\f.txt"), "x"));
  // Compared against the resolved form of Sub, since resolved paths may differ in case or spelling
  // from the joined input.
  const std::string sub = realPathOf(joinPath(dir.path, "Real\\Sub"));
  const struct {
    std::string in;
    bool ok;
    std::string error;
  } kCases[] = {
      {joinPath(dir.path, "Real\\Sub\\f.txt"), true, ""},
      {joinPath(dir.path, "real/sub/new.txt"), true, ""},
      {joinPath(dir.path, "Real\\..\\Real\\Sub\\f.txt"), false, "path must not contain '..': "},
      {joinPath(dir.path, "Real/../x"), false, "path must not contain '..': "},
      {"Real\\Sub\\f.txt", false, "path must be absolute: "},
      {"C:relative.txt", false, "path must be absolute: "},
      {std::string("C:\\Windows\\win.ini\0.txt", 23), false, "path contains a NUL byte"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    auto r = resolveUserPath(c.in);
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? r.value().path : r.error().message);
    if (!c.ok) {
      // rfind(prefix, 0) == 0 checks that the message begins with the expected text. The rest of
      // the message, such as the offending path, may vary.
      EXPECT_EQ(r.error().message.rfind(c.error, 0), 0u) << r.error().message;
      continue;
    }
    // The lowercase, slash-separated input with a file that does not exist yet still resolves into
    // Sub. Resolution ignores case, and the last part need not exist.
    EXPECT_TRUE(isPathInside(r.value().path, sub)) << r.value().path << " in " << sub;
    EXPECT_TRUE(isPathInside(r.value().folder, sub)) << r.value().folder;
  }
  EXPECT_TRUE(isPathInside("C:\\Users\\Zoë\\Downloads\\a.exe", "c:/users/zoë/downloads"));
  // Containment holds only at a name boundary: "Downloads2" shares the text of "Downloads" but is
  // not inside it.
  EXPECT_FALSE(isPathInside("C:\\Users\\Zoë\\Downloads2\\a.exe", "C:\\Users\\Zoë\\Downloads"));
}

TEST(Files, RemovalAndPlacementGoByIdentityAndNeverReplace) {
  TempDir dir;
  const std::string folder = joinPath(dir.path, "dest"), staging = joinPath(dir.path, "staging");
  ASSERT_TRUE(makeDirs(folder) && makeDirs(staging));
  // The folder's identity is taken before anything changes, so placement can later check that the
  // folder at this path is still the same one.
  const FileIdentity id = folderIdentity(folder).value();
  ASSERT_TRUE(writeFile(joinPath(folder, "taken.txt"), "theirs"));
  // The content goes through the staging folder. kPlaced means the new name now holds it.
  EXPECT_EQ(placeNewFile(folder, id, "new ë.txt", "ours", staging).value(), PlaceOutcome::kPlaced);
  EXPECT_EQ(readFile(joinPath(folder, "new ë.txt")).value(), "ours");
  // An existing name is reported as kNameTaken and its file is left untouched. Placement never
  // overwrites.
  EXPECT_EQ(placeNewFile(folder, id, "taken.txt", "ours", staging).value(), PlaceOutcome::kNameTaken);
  EXPECT_EQ(readFile(joinPath(folder, "taken.txt")).value(), "theirs");
  // No staged copy remains after either outcome.
  EXPECT_TRUE(listFolderNames(staging).value().empty());

  // Another folder in its place: refused.
  ASSERT_TRUE(::MoveFileW(win::widen(folder).c_str(), win::widen(folder + ".old").c_str()));
  ASSERT_TRUE(makeDirs(folder));
  EXPECT_FALSE(placeNewFile(folder, id, "x.txt", "ours", staging).ok());
  // The refused placement wrote nothing into the impostor folder.
  EXPECT_TRUE(listFolderNames(folder).value().empty());

  // Removal only of the very file that was read.
  const std::string file = joinPath(folder, "f.bin");
  ASSERT_TRUE(writeFile(file, "payload"));
  // The read returns the content together with the identity of the file object that was actually
  // opened.
  auto read = readRegularFileNoFollow(file, 100);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().content, "payload");
  // Another file moved into its place (made while the first still exists, so the system
  // cannot hand it the same index again).
  ASSERT_TRUE(writeFile(joinPath(folder, "other.bin"), "other"));
  ASSERT_TRUE(::MoveFileExW(win::widen(joinPath(folder, "other.bin")).c_str(), win::widen(file).c_str(),
                            MOVEFILE_REPLACE_EXISTING));
  // The identity now at the path is the moved file's, not the one read, so removal is refused and
  // the file stays.
  EXPECT_FALSE(removeFileIfSame(file, read.value().identity).ok());
  EXPECT_TRUE(pathExists(file));
  auto again = readRegularFileNoFollow(file, 100);
  ASSERT_TRUE(again.ok());
  // A fresh read supplies the current identity, and with it removal succeeds.
  EXPECT_TRUE(removeFileIfSame(file, again.value().identity).ok());
  EXPECT_FALSE(pathExists(file));
}

TEST(Files, ALockIsHeldByOneHolderAtATime) {
  TempDir dir;
  const std::string path = joinPath(dir.path, "instance.lock");
  // tryAcquire returns something testable as a bool: true while the lock is held, false when
  // another holder has it.
  auto first = FileLock::tryAcquire(path);
  ASSERT_TRUE(first);
  EXPECT_FALSE(FileLock::tryAcquire(path));  // another handle, even in this process
  // Releasing the first holder frees the lock, so the next attempt succeeds.
  first.reset();
  EXPECT_TRUE(FileLock::tryAcquire(path));
}

TEST(Process, SocketsAndHandlesAreKeptFromChildren) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // The event is created inheritable on purpose, so the check shows keepFromChildren clears the
  // flag and does not just find it already clear.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const auto inherits = [](HANDLE h) {
    DWORD flags = 0;
    return ::GetHandleInformation(h, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
  };
  // A socket is a kernel handle value, so after the cast GetHandleInformation can read its inherit
  // flag.
  const HANDLE socket = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(acceptor.native_handle()));
  ASSERT_TRUE(inherits(event));
  keepFromChildren(reinterpret_cast<std::uintptr_t>(event));
  keepFromChildren(static_cast<std::uintptr_t>(acceptor.native_handle()));
  EXPECT_FALSE(inherits(event));
  EXPECT_FALSE(inherits(socket));
  ::CloseHandle(event);
}

TEST(Files, FolderEntriesCarryKindIdentityAndSize) {
  TempDir dir;
  ASSERT_TRUE(writeFile(joinPath(dir.path, "datei-ä.txt"), "12345"));
  ASSERT_TRUE(makeDirs(joinPath(dir.path, "sub")));
  auto listed = listFolderEntries(dir.path);
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  ASSERT_EQ(listed.value().size(), 2u);
  // Entries are keyed by name so the checks do not depend on the listing's order.
  std::map<std::string, FolderEntry> byName;
  for (const auto& e : listed.value()) byName[e.name] = e;
  EXPECT_EQ(byName["datei-ä.txt"].kind, EntryKind::kRegular);
  EXPECT_EQ(byName["datei-ä.txt"].size, 5);
  EXPECT_EQ(byName["sub"].kind, EntryKind::kDirectory);
  // The listing and a look-up of the path agree on which file object it is.
  auto stat = statFollowing(joinPath(dir.path, "datei-ä.txt"));
  ASSERT_TRUE(stat.ok());
  // Device, file id and time from the listing match those of a direct look-up, so either source
  // identifies the same object.
  EXPECT_EQ(stat.value().device, byName["datei-ä.txt"].device);
  EXPECT_EQ(stat.value().fileId, byName["datei-ä.txt"].fileId);
  EXPECT_EQ(stat.value().modifiedUnixNanos, byName["datei-ä.txt"].modifiedUnixNanos);
  EXPECT_FALSE(listFolderEntries(joinPath(dir.path, "nope")).ok());
}

TEST(Paths, WithinAndNormalForWindowsPaths) {
  const struct {
    const char* path;
    const char* folder;
    bool within;
  } kCases[] = {
      {"C:\\Data\\x.txt", "c:/data", true},
      {"C:\\Data", "C:\\Data\\", true},
      {"C:\\Database\\x", "C:\\Data", false},
      {"C:\\Data\\..\\Other\\x", "C:\\Data", false},
      {"D:\\Data\\x", "C:\\Data", false},
      {"C:\\ÄRGER\\x", "C:\\ärger", true},
      {"\\\\srv\\share\\a", "\\\\srv\\share", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    // pathIsWithin ignores case, even for non-ASCII letters. It treats a folder as within itself
    // even with a trailing separator, resolves ".." before comparing, rejects another drive and a
    // mere shared prefix, and accepts UNC shares.
    EXPECT_EQ(pathIsWithin(c.path, c.folder), c.within);
  }
  // Slashes become backslashes, doubled separators and "." go, ".." drops the step before it, and
  // the trailing separator is removed.
  EXPECT_EQ(normalizePath("C:/a//b/./c/../d/"), "C:\\a\\b\\d");
  // ".." cannot climb above a drive root, and the root keeps its backslash.
  EXPECT_EQ(normalizePath("C:\\.."), "C:\\");
  EXPECT_TRUE(isAbsolutePath("C:\\x"));
  EXPECT_TRUE(isAbsolutePath("\\\\srv\\share"));
  EXPECT_FALSE(isAbsolutePath("x\\y"));
}

// Arguments the C runtime must see exactly as given: blanks, tabs, quotes, backslashes before
// quotes and at the end, empty ones, letters outside ASCII.
const std::vector<std::string> kAwkwardArgs = {"plain",
                                               "two words",
                                               "",
                                               "tab\there",
                                               "say \"hi\"",
                                               "C:\\Program Files\\",
                                               "back\\\\",
                                               "a\\\"b",
                                               "\\\\server\\share",
                                               "url.dll,FileProtocolHandler",
                                               "https://x.example/?q=a&b=c",
                                               "Zoë 用户",
                                               "trailing\\",
                                               "%PATH%",
                                               "^&|<>",
                                               "new\nline"};

TEST(Process, CommandLineSurvivesTheRuntimeParser) {
  std::vector<std::wstring> wide;
  for (const auto& a : kAwkwardArgs) wide.push_back(win::widen(a));
  // The program path contains a space, so it must be quoted to come back as one argv[0].
  const std::wstring line = buildCommandLine(L"C:\\Program Files\\Tool\\tool.exe", wide);
  int argc = 0;
  // CommandLineToArgvW splits a line by the same quoting and backslash rules the runtime applies,
  // so a round trip through it checks the quoting.
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> parsed;
  for (int i = 0; i < argc; ++i) parsed.push_back(win::narrow(argv[i]));
  ::LocalFree(argv);
  // One more than the arguments, for the program name in argv[0].
  ASSERT_EQ(parsed.size(), kAwkwardArgs.size() + 1);
  EXPECT_EQ(parsed[0], "C:\\Program Files\\Tool\\tool.exe");
  EXPECT_EQ(std::vector<std::string>(parsed.begin() + 1, parsed.end()), kAwkwardArgs);
  // Nothing is quoted that needs no quotes, so programs that parse their own line (rundll32)
  // see the bare words.
  EXPECT_EQ(buildCommandLine(L"rundll32", {L"url.dll,FileProtocolHandler", L"https://x.example/"}),
            L"rundll32 url.dll,FileProtocolHandler https://x.example/");
}

TEST(Process, CapturedRunPassesEveryArgumentAndReportsFailures) {
  std::vector<std::string> args = kAwkwardArgs;
  auto out = runCaptured(probe(), args);
  ASSERT_TRUE(out.ok()) << out.error().message;
  // The probe prints each argument it received as a hex line, so matching hexLines shows every
  // argument arrived intact.
  EXPECT_EQ(out.value(), hexLines(args));

  // Console tools write in the OEM code page; the caller gets UTF-8.
  auto oem = runCaptured(probe(), {"oem:Zoë"});
  ASSERT_TRUE(oem.ok()) << oem.error().message;
  // With an "oem:" argument the probe prints the hex line and then the text in the OEM code page.
  // runCaptured must turn that text into UTF-8.
  EXPECT_EQ(oem.value(), hexLines({"oem:Zoë"}) + "Zoë");

  auto failed = runCaptured(probe(), {"exit:3"});
  ASSERT_FALSE(failed.ok());
  // A nonzero exit code counts as kUnavailable, not as success with output.
  EXPECT_EQ(failed.error().code, ErrorCode::kUnavailable);

  auto missing = runCaptured("cv-no-such-program-here", {});
  ASSERT_FALSE(missing.ok());
  // A program that cannot be found is kNotFound, with a message containing "executable file not
  // found".
  EXPECT_EQ(missing.error().code, ErrorCode::kNotFound);
  EXPECT_NE(missing.error().message.find("executable file not found"), std::string::npos);
}

TEST(Process, CapturedRunEndsAHungToolAndWhatItStarted) {
  const auto started = std::chrono::steady_clock::now();
  // A 500 ms limit on a 60-second sleep must end in a time-out. The 20 s bound below covers both
  // runs.
  auto hung = runCaptured(probe(), {"sleep:60000"}, 500);
  ASSERT_FALSE(hung.ok());
  EXPECT_NE(hung.error().message.find("timed out"), std::string::npos) << hung.error().message;
  // A tool that leaves a process behind holding its output still returns once it ends.
  auto spawner = runCaptured(probe(), {"spawn-sleeper"});
  EXPECT_TRUE(spawner.ok()) << spawner.error().message;
  // The bound would be exceeded if either run waited for its child's full sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(Process, SystemConsoleToolsRunFromThePath) {
  auto reg = runCaptured("reg", {"query", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"});
  ASSERT_TRUE(reg.ok()) << reg.error().message;
  EXPECT_NE(reg.value().find("HKEY_LOCAL_MACHINE"), std::string::npos);
  // A random key name makes sure the key does not exist. reg then exits with failure, which
  // runCaptured reports.
  auto missingKey = runCaptured("reg", {"query", "HKCU\\Software\\cv-no-such-key-" + toHex(randomBytes(4))});
  EXPECT_FALSE(missingKey.ok());
  // Programs are found on PATH with or without the ".exe" extension.
  EXPECT_FALSE(findOnPath("netstat").empty());
  EXPECT_FALSE(findOnPath("rundll32").empty());
  EXPECT_FALSE(findOnPath("explorer.exe").empty());
}

TEST(Process, DetachedStartPassesArgumentsAndReportsMissingPrograms) {
  TempDir dir;
  const std::string marker = joinPath(dir.path, "made by probe ☃.txt");
  std::vector<std::string> args = {"write:" + marker};
  args.insert(args.end(), kAwkwardArgs.begin(), kAwkwardArgs.end());
  // startDetached does not wait for the child, so the marker file is polled for below.
  ASSERT_TRUE(startDetached(probe(), args).ok());
  auto written = readFile(marker);
  // Polls up to 500 times, 20 ms apart: about 10 seconds for the child to start and write.
  for (int i = 0; i < 500 && !written; ++i) {
    std::this_thread::sleep_for(20ms);
    written = readFile(marker);
  }
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // The marker holds the hex lines of every argument, including the "write:" one that named it.
  EXPECT_EQ(*written, hexLines(args));

  auto missing = startDetached("cv-no-such-program-here", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::kNotFound);
  EXPECT_NE(missing.error().message.find("executable file not found"), std::string::npos);
}

TEST(Process, EnvironmentReadsUtf16Values) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"CV_TEST_VALUE", L"Zoë 用户"));
  EXPECT_EQ(getEnv("CV_TEST_VALUE"), "Zoë 用户");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"CV_TEST_VALUE", nullptr));
  // An unset variable reads as an empty string, so unset and set-to-empty cannot be told apart.
  EXPECT_EQ(getEnv("CV_TEST_VALUE"), "");
}

TEST(AppWindow, EdgeCandidatesFollowTheProgramFolders) {
  TempDir dir;
  const std::string x86 = joinPath(dir.path, "x86"), x64 = joinPath(dir.path, "x64");
  const std::string tail = "Microsoft\\Edge\\Application";
  ASSERT_TRUE(makeDirs(joinPath(x64, tail)));
  ASSERT_TRUE(writeFile(joinPath(joinPath(x64, tail), "msedge.exe"), "MZ"));
  const std::string savedX86 = getEnv("ProgramFiles(x86)"), savedX64 = getEnv("ProgramFiles");
  // An empty value deletes the variable, which also restores the case where it was unset before
  // the test.
  auto set = [](const wchar_t* name, const std::string& value) {
    ::SetEnvironmentVariableW(name, value.empty() ? nullptr : win::widen(value).c_str());
  };

  set(L"ProgramFiles(x86)", x86);
  set(L"ProgramFiles", x64);
  // Only candidates that exist are listed. With just the 64-bit program folder holding the
  // browser, the list has one entry.
  EXPECT_EQ(appWindowBrowserCandidates(), std::vector<std::string>{joinPath(joinPath(x64, tail), "msedge.exe")});
  ASSERT_TRUE(makeDirs(joinPath(x86, tail)));
  ASSERT_TRUE(writeFile(joinPath(joinPath(x86, tail), "msedge.exe"), "MZ"));
  // With both folders holding it, the x86 candidate comes first.
  EXPECT_EQ(appWindowBrowserCandidates(), (std::vector<std::string>{joinPath(joinPath(x86, tail), "msedge.exe"),
                                                                    joinPath(joinPath(x64, tail), "msedge.exe")}));
  set(L"ProgramFiles(x86)", "");
  set(L"ProgramFiles", joinPath(dir.path, "none"));
  EXPECT_TRUE(appWindowBrowserCandidates().empty());
  set(L"ProgramFiles(x86)", savedX86);
  set(L"ProgramFiles", savedX64);

  const Command handOver = defaultBrowserCommand("http://127.0.0.1:17420");
  EXPECT_EQ(handOver.program, "rundll32");
  // The URL is handed to rundll32 with the url.dll protocol handler as two separate arguments, so
  // the system's default browser opens it.
  EXPECT_EQ(handOver.args, (std::vector<std::string>{"url.dll,FileProtocolHandler", "http://127.0.0.1:17420"}));
}

TEST(SystemInfo, ReportsWindowsOnAmd64) {
  EXPECT_EQ(targetOs(), "windows");
  EXPECT_EQ(targetArch(), "amd64");
  EXPECT_FALSE(hostName().empty());
  // At least one logical CPU is always reported.
  EXPECT_GE(logicalCpuCount(), 1);
}

// A plain-HTTP server on 127.0.0.1 that answers each request from a script; WinHTTP runs the
// same code for http and https, so time-outs, redirects and bodies are all exercised here.
class LoopbackServer {
 public:
  struct Seen {
    // The request line and headers, up to and including the blank line that ends them.
    std::string head;
    std::string body;
  };
  // Returns the raw bytes to write; with hang set the connection then stays open silently.
  using Script = std::function<std::pair<std::string, bool>(const Seen&)>;

  // Port 0 lets the system choose a free port. The thread starts last, after port_ is set and the
  // acceptor is listening.
  explicit LoopbackServer(Script script) : script_(std::move(script)) {
    using boost::asio::ip::tcp;
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { run(); });
  }
  // The order matters: closing the acceptor ends the blocking accept, and closing the open sockets
  // wakes workers held in a hang read. Only then can the joins finish.
  ~LoopbackServer() {
    stop_ = true;
    boost::system::error_code ec;
    acceptor_.close(ec);
    {
      std::lock_guard lock(mu_);
      for (auto& s : open_) s->close(ec);
    }
    thread_.join();
    for (auto& t : workers_) t.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // A copy made under the lock, since worker threads may still be appending.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // Each accepted connection gets its own worker thread. The shared_ptr keeps the socket alive
  // while both open_ and the worker refer to it.
  void run() {
    while (!stop_) {
      auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*socket, ec);
      // Any accept error, including the one from closing the acceptor in the destructor, ends the
      // loop.
      if (ec) return;
      std::lock_guard lock(mu_);
      open_.push_back(socket);
      workers_.emplace_back([this, socket] { serve(*socket); });
    }
  }
  void serve(boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code ec;
    boost::asio::streambuf buf;
    // read_until returns the length up to and including the blank line. The buffer may already
    // hold bytes past it, which begin the body.
    const size_t headLength = boost::asio::read_until(socket, buf, "\r\n\r\n", ec);
    if (ec) return;
    std::string data{boost::asio::buffers_begin(buf.data()), boost::asio::buffers_end(buf.data())};
    Seen seen{data.substr(0, headLength), data.substr(headLength)};
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
      // 16 is the length of "Content-Length: ", and both spellings are that long. stoul reads the
      // digits and stops at the carriage return.
      if (auto at = seen.head.find(name); at != std::string::npos) length = std::stoul(seen.head.substr(at + 16));
    }
    // Reads until the body has as many bytes as the header promised. With no Content-Length,
    // length stays 0 and nothing more is read.
    while (seen.body.size() < length) {
      char chunk[65536];
      const size_t n = socket.read_some(boost::asio::buffer(chunk), ec);
      if (ec) return;
      seen.body.append(chunk, n);
    }
    {
      std::lock_guard lock(mu_);
      // The request is recorded before the script runs, so seen() lists it even when the answer
      // then hangs.
      seen_.push_back(seen);
    }
    // The bytes are written as given. An empty string writes nothing, which with hang set makes a
    // server that never answers.
    auto [bytes, hang] = script_(seen);
    boost::asio::write(socket, boost::asio::buffer(bytes), ec);
    if (hang) {
      char c;
      // Blocks until the client gives up or the destructor closes the socket.
      socket.read_some(boost::asio::buffer(&c, 1), ec);  // until the client or the destructor closes it
    }
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  }

  Script script_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards open_, workers_ and seen_, which the accept thread, the workers and the test thread
  // share.
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> open_;
  // Filled only by the accept thread. The destructor joins them after joining that thread, so the
  // vector no longer changes.
  std::vector<std::thread> workers_;
  std::vector<Seen> seen_;
};

// Every answer closes the connection, so the client cannot reuse it. Each line in extra must end
// in CRLF, e.g. "Location: /ping\r\n".
std::string answer(int status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

bool hasLine(const std::string& head, const std::string& line) {
  // The line must be bounded by CRLF on both sides, so a header that only begins with the text
  // does not match. The request line never matches.
  return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(Http, StatusProbeReadsOnlyTheStatusAndNeverFollows) {
  LoopbackServer server([](const LoopbackServer::Seen& s) -> std::pair<std::string, bool> {
    if (s.head.starts_with("GET /ping ")) return {answer(200, "{}"), false};
    if (s.head.starts_with("GET /moved ")) return {answer(302, "", "Location: /ping\r\n"), false};
    if (s.head.starts_with("GET /silent ")) return {"", true};
    return {answer(404, "no"), false};
  });
  EXPECT_EQ(httpGetStatus(server.origin() + "/ping", 2000), 200);
  EXPECT_EQ(httpGetStatus(server.origin() + "/other", 2000), 404);
  // A 302 comes back as it is: the status probe does not follow redirects.
  EXPECT_EQ(httpGetStatus(server.origin() + "/moved", 2000), 302);
  const auto started = std::chrono::steady_clock::now();
  // A server that never answers gives status 0 within the time-out, well under the 3 s bound.
  EXPECT_EQ(httpGetStatus(server.origin() + "/silent", 350), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(Http, StatusProbeOfAClosedPortIsZero) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int port = a.local_endpoint().port();
  // Closing the acceptor leaves a port that nothing listens on, so the connection is refused.
  a.close();  // the port was free a moment ago and is closed now
  EXPECT_EQ(httpGetStatus("http://127.0.0.1:" + std::to_string(port) + "/api/local/ping", 350), 0);
}

TEST(Http, ExchangeFollowsRedirectsAndSendsTheBodyWithItsHeaders) {
  LoopbackServer server([](const LoopbackServer::Seen& s) -> std::pair<std::string, bool> {
    if (s.head.starts_with("GET /old ")) return {answer(302, "", "Location: /new?a=1\r\n"), false};
    if (s.head.starts_with("GET /new?a=1 ")) return {answer(404, "{\"moved\":true}"), false};
    return {answer(201, "ok"), false};
  });
  HttpsRequest get;
  get.url = server.origin() + "/old";
  get.timeoutMs = 5000;
  auto res = sendHttps(get);
  ASSERT_TRUE(res.ok()) << res.error().message;
  // The redirect is followed to /new?a=1, and the final 404 is a result, not an error.
  EXPECT_EQ(res.value().status, 404);
  EXPECT_EQ(res.value().body, "{\"moved\":true}");
  EXPECT_TRUE(res.value().bodyError.empty());

  HttpsRequest post = get;
  post.method = "POST";
  post.url = server.origin() + "/up";
  post.headers = {{"Content-Type", "multipart/form-data; boundary=xyz"}, {"X-Probe", "Zoë"}};
  // 200000 bytes plus a NUL and a 0xFF byte, 200002 in all, so the body must be sent as raw bytes
  // and not as text.
  post.body = std::string(200000, 'b') + std::string("\0\xFF", 2);
  auto posted = sendHttps(post);
  ASSERT_TRUE(posted.ok()) << posted.error().message;
  EXPECT_EQ(posted.value().status, 201);
  const auto seen = server.seen();
  // Three requests: /old, the redirect target, and the POST.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[2].head.starts_with("POST /up HTTP/1.1\r\n")) << seen[2].head;
  EXPECT_EQ(seen[2].body, post.body);
  EXPECT_TRUE(hasLine(seen[2].head, "Content-Length: 200002")) << seen[2].head;
  EXPECT_TRUE(hasLine(seen[2].head, "Content-Type: multipart/form-data; boundary=xyz")) << seen[2].head;
  // No User-Agent header is added by the client on its own.
  EXPECT_EQ(seen[2].head.find("User-Agent"), std::string::npos) << seen[2].head;

  HttpsRequest noFollow = get;
  noFollow.followRedirects = false;
  // With following off, the 302 itself is returned.
  auto stayed = sendHttps(noFollow);
  ASSERT_TRUE(stayed.ok());
  EXPECT_EQ(stayed.value().status, 302);
}

TEST(Http, DeadlineBoundsTheWholeExchange) {
  LoopbackServer server([](const LoopbackServer::Seen& s) -> std::pair<std::string, bool> {
    if (s.head.starts_with("GET /silent ")) return {"", true};
    // The head promises 100 bytes; only 5 ever come.
    return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", true};
  });
  const auto started = std::chrono::steady_clock::now();
  HttpsRequest silent;
  silent.url = server.origin() + "/silent";
  silent.timeoutMs = 400;
  auto none = sendHttps(silent);
  ASSERT_FALSE(none.ok());
  // A server that never answers is kUnavailable, with a message that names the time-out.
  EXPECT_EQ(none.error().code, ErrorCode::kUnavailable);
  EXPECT_NE(none.error().message.find("timed out"), std::string::npos) << none.error().message;

  // Right after an abandoned exchange: its late callbacks must not disturb this one.
  HttpsRequest partial = silent;
  partial.url = server.origin() + "/partial";
  partial.timeoutMs = 3000;  // long enough for the head on a loaded machine
  auto cut = sendHttps(partial);
  ASSERT_TRUE(cut.ok()) << cut.error().message;
  EXPECT_EQ(cut.value().status, 200);
  EXPECT_EQ(cut.value().body, "{\"a\":");
  // A body cut short still returns the status and the bytes that arrived, with bodyError set
  // instead of failing the whole exchange.
  EXPECT_FALSE(cut.value().bodyError.empty());
  // The server never sends the rest of the body, so only the deadline can end the exchange.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // the server never finishes
}

TEST(Http, RefusesWhatItCannotDoHonestly) {
  HttpsRequest unreachable;
  unreachable.url = "https://127.0.0.1:1/";
  unreachable.timeoutMs = 3000;
  auto refused = sendHttps(unreachable);
  ASSERT_FALSE(refused.ok());
  // Nothing listens on port 1, so the connection fails as kUnavailable.
  EXPECT_EQ(refused.error().code, ErrorCode::kUnavailable);

  HttpsRequest privateRoots = unreachable;
  privateRoots.trustedRootsFile = "C:\\roots.pem";
  auto unsupported = sendHttps(privateRoots);
  ASSERT_FALSE(unsupported.ok());
  // A private roots file is refused with "not supported", not ignored.
  EXPECT_NE(unsupported.error().message.find("not supported"), std::string::npos);

  HttpsRequest ftp = unreachable;
  ftp.url = "ftp://127.0.0.1/x";
  // Only http and https are accepted. Another scheme is invalid input.
  EXPECT_EQ(sendHttps(ftp).error().code, ErrorCode::kInvalidInput);
}

// The notification-area icon and its balloons. Under a bare Wine there may be no notification
// area at all: that must read as "no desktop", never as a failure, a hang or a crash.
TEST(PlatformWindows, NotificationIconShowsOrDropsQuietly) {
  const NotifyOutcome outcome = showNotificationNow("Corvane Vardel", "Threat moved to the vault", "eicar.com");
  // Any outcome but kFailed passes, so "shown" and "no desktop" are both accepted.
  EXPECT_NE(outcome, NotifyOutcome::kFailed);
  std::atomic<int> menuCalls{0};
  // Both callbacks count into menuCalls, so any call at all would show below.
  auto notifier = Notifier::start(NotifierOptions{"Corvane Vardel", [&] { ++menuCalls; }, [&] { ++menuCalls; }});
  for (int i = 0; i < 40; ++i) notifier->notify("title " + std::to_string(i), "body");  // past the queue's bound
  // Destroying the notifier stops it. It must return even with queued notifications still pending.
  notifier.reset();
  EXPECT_EQ(menuCalls.load(), 0);  // nobody clicked
}

// The Run value as the registry API reads it back; nullopt when there is none.
std::optional<std::wstring> runValue(const std::wstring& name) {
  constexpr wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  DWORD bytes = 0;
  // The first call passes no buffer and only reports the size in bytes, terminator included.
  // RRF_RT_REG_SZ makes a value of another type an error, which returns nullopt.
  if (::RegGetValueW(HKEY_CURRENT_USER, kRun, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring data(bytes / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, kRun, name.c_str(), RRF_RT_REG_SZ, nullptr, data.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size counts the terminator, so the string is cut at the first NUL to drop it.
  data.resize(std::wcslen(data.c_str()));
  return data;
}

TEST(LoginStart, RunValueWrittenRemovedAndReadAfresh) {
  // A random value name keeps this test away from any real entry and from earlier runs.
  const std::string name = "CorvaneVardelTest-" + toHex(randomBytes(4));
  const std::string program = "C:\\Program Files\\Corvane Vardel Zoë\\CorvaneVardel.exe";
  const LoginStart entry(name, program);
  EXPECT_FALSE(entry.present());
  // Removing an entry that is not there succeeds.
  EXPECT_TRUE(entry.remove().ok());  // nothing there is fine

  ASSERT_TRUE(entry.install().ok());
  EXPECT_TRUE(entry.present());
  // The value is the program path in quotes, so its spaces survive, followed by --background.
  EXPECT_EQ(runValue(win::widen(name)).value_or(L"none"), L"\"" + win::widen(program) + L"\" --background");

  ASSERT_TRUE(entry.remove().ok());
  EXPECT_FALSE(entry.present());
  EXPECT_FALSE(runValue(win::widen(name)).has_value());

  ASSERT_TRUE(entry.install().ok());
  ASSERT_EQ(::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                 win::widen(name).c_str()),
            ERROR_SUCCESS);  // removed by hand
  // present() reads the registry afresh each time, so a value deleted by hand shows as absent.
  EXPECT_FALSE(entry.present());
  // An entry with an empty program path cannot be installed and writes nothing.
  EXPECT_FALSE(LoginStart(name, "").install().ok());
  EXPECT_FALSE(entry.present());
}

TEST(LoginStart, ThisUsersValueNamesTheRunningImage) {
  const LoginStart entry = LoginStart::forThisUser();
  // where() names the hive, the Run key and the value name in one path.
  EXPECT_EQ(entry.where(), "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\CorvaneVardel");
  wchar_t self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(runningImagePath(), win::narrow(std::wstring_view(self, n)));
  ASSERT_TRUE(entry.install().ok());
  // The installed value names the running executable, quoted and followed by --background. It is
  // removed again at the end.
  EXPECT_EQ(runValue(L"CorvaneVardel").value_or(L"none"), L"\"" + std::wstring(self, n) + L"\" --background");
  ASSERT_TRUE(entry.remove().ok());
  EXPECT_FALSE(runValue(L"CorvaneVardel").has_value());
}

}  // namespace
}  // namespace host::platform
