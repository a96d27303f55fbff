/*
 * Tests the platform layer with GoogleTest: digests and AES-GCM, the path and file helpers,
 * query-string decoding, detached process starts, descriptor inheritance, time formatting and the
 * login-start entry. Each test that touches the disk works inside a fresh TempDir. Several tests
 * build symlinks and FIFOs, or rename files while they are in use, to check how the helpers behave
 * when a path changes under them. Many error cases compare exact message text, so those messages
 * are part of the tested behavior. The tests call POSIX functions and read /proc directly.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/login_start.h"
#include "platform/paths.h"
#include "platform/url.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace host::platform {
namespace {

using host::testing::TempDir;

// Answers from `printf abc | sha256sum` and `printf abc | md5sum`.
TEST(Crypto, DigestsMatchKnownAnswers) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Crypto, GcmRoundTripAndTampering) {
  const std::string key = randomBytes(32), nonce = randomBytes(12);
  // Covers an empty, a one-byte and a large plain text. Each seals to plain size plus kGcmTagBytes
  // and opens back to the same bytes, and opening with other associated data fails.
  for (std::string plain : {std::string(), std::string("x"), std::string(100000, 'q')}) {
    SCOPED_TRACE(plain.size());
    auto sealed = aesGcmSeal(key, nonce, plain, "entry-1");
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(sealed.value().size(), plain.size() + kGcmTagBytes);
    auto opened = aesGcmOpen(key, nonce, sealed.value(), "entry-1");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value(), plain);
    EXPECT_FALSE(aesGcmOpen(key, nonce, sealed.value(), "entry-2").ok());
    std::string flipped = sealed.value();
    // For the large text the middle byte lies in the ciphertext; for the empty and one-byte texts
    // it lies in the tag. Both cases must fail authentication with the same message.
    flipped[flipped.size() / 2] ^= 1;
    auto bad = aesGcmOpen(key, nonce, flipped, "entry-1");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "cipher: message authentication failed");
  }
}

// NIST GCM test case 13 (256-bit zero key, zero nonce, empty text): tag 530f8afbc74536b9a963b4f1c4cb738b.
TEST(Crypto, GcmKnownAnswer) {
  auto sealed = aesGcmSeal(std::string(32, '\0'), std::string(12, '\0'), "", "");
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(toHex(sealed.value()), "530f8afbc74536b9a963b4f1c4cb738b");
}

// Strings of different lengths, including an empty one, must compare unequal rather than by their
// common prefix.
TEST(Crypto, ConstantTimeEquals) {
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "ab"));
  EXPECT_FALSE(constantTimeEquals("", "a"));
}

TEST(Paths, AtomicWriteReplacesWholeFileWithMode) {
  TempDir dir;
  const std::string file = joinPath(dir.path, "store.json");
  ASSERT_TRUE(writeFileAtomic(file, std::string(5000, 'a')));
  // After this shorter second write, no trace of the first 5000 bytes may remain.
  ASSERT_TRUE(writeFileAtomic(file, "short"));
  EXPECT_EQ(readFile(file).value(), "short");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mode here comes from writeFileAtomic's default argument.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto entries = listDirectory(dir.path);
  ASSERT_TRUE(entries.has_value());
  // A single entry shows the temporary was renamed onto the target and not left beside it.
  EXPECT_EQ(entries->size(), 1u);  // no temporary left behind
}

TEST(Paths, ReadUpToStopsOneBytePastTheCap) {
  TempDir dir;
  const std::string file = joinPath(dir.path, "f");
  ASSERT_TRUE(writeFile(file, std::string(100, 'z')));
  // A cap of 10 on 100 bytes returns 11, the sign of an oversized file; a cap equal to the size
  // returns the file exactly.
  EXPECT_EQ(readFileUpTo(file, 10)->size(), 11u);
  EXPECT_EQ(readFileUpTo(file, 100)->size(), 100u);
  EXPECT_FALSE(readFile(joinPath(dir.path, "missing")).has_value());
  // A folder must fail to read just as a missing file does.
  EXPECT_FALSE(readFile(dir.path).has_value());
}

TEST(Paths, MakeDirsCreatesParentsWithMode) {
  TempDir dir;
  // None of a, b or c exists beforehand, so every parent must be created.
  const std::string deep = joinPath(dir.path, "a/b/c");
  ASSERT_TRUE(makeDirs(deep, 0700));
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, SameFileObjectSeesThroughSpellingsAndLinks) {
  TempDir dir;
  // The non-ASCII folder name checks that UTF-8 text reaches the system unchanged.
  const std::string folder = joinPath(dir.path, "vault ë");
  const std::string sibling = joinPath(dir.path, "Downloads");
  ASSERT_TRUE(makeDirs(folder) && makeDirs(sibling));
  const std::string link = joinPath(dir.path, "link");
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  const struct {
    std::string a, b;
    bool same;
  } kCases[] = {
      {folder, folder, true},
      {folder, dir.path + "/./Downloads/../vault ë/", true},
      {folder, link, true},
      {folder, sibling, false},
      {folder, joinPath(dir.path, "missing"), false},
      {joinPath(dir.path, "missing"), joinPath(dir.path, "missing"), false},
  };
  // The second case spells the folder with ".", a detour through a sibling via "..", and a
  // trailing '/'. The last case shows two missing paths are never the same object.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(sameFileObject(c.a, c.b), c.same);
  }
}

// "/data/../etc/x" normalizes to "/etc/x" before the comparison, so ".." cannot escape the folder.
// Letter case matters on POSIX, and "/" contains every absolute path but no relative one.
TEST(Paths, WithinAndNormalForPosixPaths) {
  const struct {
    const char* path;
    const char* folder;
    bool within;
  } kCases[] = {
      {"/data/x.txt", "/data", true},     {"/data", "/data/", true},   {"/database/x", "/data", false},
      {"/data/../etc/x", "/data", false}, {"/Data/x", "/data", false}, {"//data///x", "/data", true},
      {"/anything", "/", true},           {"relative/x", "/", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(pathIsWithin(c.path, c.folder), c.within);
  }
  EXPECT_EQ(normalizePath("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(normalizePath("/../x"), "/x");
  EXPECT_EQ(normalizePath("a/../../b"), "../b");
  EXPECT_TRUE(isAbsolutePath("/x"));
  EXPECT_FALSE(isAbsolutePath("x/y"));
}

// Unlike listDirectory, listFolderEntries reports a link as kLink and a FIFO as kOther without
// following the link. That gives four distinct kinds from four entries.
TEST(Files, FolderEntriesNeverFollowLinks) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("file.txt"), "12345"));
  ASSERT_TRUE(makeDirs(dir.file("sub")));
  std::filesystem::create_directory_symlink(dir.file("sub"), dir.file("link"));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  auto listed = listFolderEntries(dir.path);
  ASSERT_TRUE(listed.ok());
  std::map<std::string, FolderEntry> byName;
  for (const auto& e : listed.value()) byName[e.name] = e;
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName["file.txt"].kind, EntryKind::kRegular);
  EXPECT_EQ(byName["file.txt"].size, 5);
  EXPECT_EQ(byName["sub"].kind, EntryKind::kDirectory);
  EXPECT_EQ(byName["link"].kind, EntryKind::kLink);
  EXPECT_EQ(byName["pipe"].kind, EntryKind::kOther);
  // Named directly, a link is followed: the user chose it.
  auto followed = statFollowing(dir.file("link"));
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed.value().kind, EntryKind::kDirectory);
  EXPECT_EQ(followed.value().fileId, byName["sub"].fileId);
  auto missing = listFolderEntries(dir.file("nope"));
  ASSERT_FALSE(missing.ok());
  // The missing-folder error is compared word for word, including the operation name and the
  // system's reason.
  EXPECT_EQ(missing.error().message, "open " + dir.file("nope") + ": no such file or directory");
}

// '+' decodes to a space and "%2B" to a literal plus, and escapes may form multi-byte UTF-8. A
// malformed escape makes the value absent instead of passing it through.
TEST(Url, QueryValuesAsTheBrowserWritesThem) {
  EXPECT_EQ(queryValue("name=a%20b%2Bc.txt&x=1", "name").value_or("?"), "a b+c.txt");
  EXPECT_EQ(queryValue("x=1&name=two+words", "name").value_or("?"), "two words");
  EXPECT_EQ(queryValue("name=%E6%96%87.txt", "name").value_or("?"), "\xE6\x96\x87.txt");
  EXPECT_FALSE(queryValue("x=1", "name").has_value());
  EXPECT_FALSE(queryValue("name=%zz", "name").has_value());
}

TEST(Process, StartDetachedRunsProgramAndReportsMissingOnes) {
  TempDir dir;
  const std::string marker = joinPath(dir.path, "made by touch");
  ASSERT_TRUE(startDetached("touch", {marker}).ok());
  // The child runs detached, so the test polls for up to 200 × 10 ms = 2 s for the marker file to
  // appear.
  for (int i = 0; i < 200 && !pathExists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pathExists(marker));  // the blank in the name reached touch as one argument
  auto missing = startDetached("cv-no-such-program-here", {});
  ASSERT_FALSE(missing.ok());
  // A missing program must fail when started, with a not-found message, rather than later as a
  // child exit.
  EXPECT_NE(missing.error().message.find("executable file not found"), std::string::npos);
}

// Symlinks are followed, one in the middle of the path included, and the result names the real
// location split into folder and name. A path that does not exist yet still resolves, with exists
// false. ".." is refused even where it would resolve harmlessly, and relative, NUL-containing and
// empty inputs are refused too.
TEST(Files, UserPathsAreCheckedAndResolvedOnce) {
  TempDir dir;
  ASSERT_TRUE(makeDirs(joinPath(dir.path, "real/sub")));
  ASSERT_TRUE(writeFile(joinPath(dir.path, "real/sub/f.txt"), "x"));
  ASSERT_EQ(::symlink(joinPath(dir.path, "real").c_str(), joinPath(dir.path, "via").c_str()), 0);
  ASSERT_EQ(::symlink("sub/f.txt", joinPath(dir.path, "real/lnk").c_str()), 0);
  const std::string real = joinPath(dir.path, "real");
  const struct {
    std::string in;
    std::string path, folder, name;  // empty path: refused with `error`
    bool exists;
    std::string error;
  } kCases[] = {
      {dir.path + "/via/sub/f.txt", real + "/sub/f.txt", real + "/sub", "f.txt", true, ""},
      {dir.path + "/via/lnk", real + "/sub/f.txt", real + "/sub", "f.txt", true, ""},  // links followed
      {dir.path + "/via/sub/new.txt", real + "/sub/new.txt", real + "/sub", "new.txt", false, ""},
      {dir.path + "//via/./sub/", real + "/sub", real, "sub", true, ""},
      {dir.path + "/via/sub/../sub/f.txt", "", "", "", false, "path must not contain '..': "},
      {dir.path + "/..", "", "", "", false, "path must not contain '..': "},
      {"via/sub/f.txt", "", "", "", false, "path must be absolute: via/sub/f.txt"},
      {std::string("/etc/passwd\0.txt", 16), "", "", "", false, "path contains a NUL byte"},
      {"", "", "", "", false, "path is empty"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    auto r = resolveUserPath(c.in);
    if (c.path.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().code, ErrorCode::kInvalidInput);
      // rfind at position 0 checks that the message starts with the expected text, so the quoted
      // path that follows may vary.
      EXPECT_EQ(r.error().message.rfind(c.error, 0), 0u) << r.error().message;
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r.value().path, c.path);
    EXPECT_EQ(r.value().folder, c.folder);
    EXPECT_EQ(r.value().name, c.name);
    EXPECT_EQ(r.value().exists, c.exists);
  }
  EXPECT_TRUE(isPathInside(real + "/sub/f.txt", real));
  EXPECT_TRUE(isPathInside(real, real + "/"));
  // "realx" shares only a text prefix with "real", so it is outside; a trailing '/' on the folder
  // makes no difference.
  EXPECT_FALSE(isPathInside(real + "x/f.txt", real));
  EXPECT_FALSE(isPathInside(dir.path, real));
}

// readRegularFileNoFollow refuses a symlink and a FIFO, the FIFO without blocking on the open, and
// returns the identity of the file it read. removeFileIfSame removes the name only while it still
// holds that identity.
TEST(Files, NoFollowReadAndIdentityCheckedRemoval) {
  TempDir dir;
  const std::string file = joinPath(dir.path, "f.bin"), link = joinPath(dir.path, "l.bin");
  ASSERT_TRUE(writeFile(file, "payload"));
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  auto read = readRegularFileNoFollow(file, 100);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().content, "payload");
  auto viaLink = readRegularFileNoFollow(link, 100);
  ASSERT_FALSE(viaLink.ok());
  EXPECT_EQ(viaLink.error().message, "not a regular file: " + link);
  ASSERT_EQ(::mkfifo(joinPath(dir.path, "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(readRegularFileNoFollow(joinPath(dir.path, "fifo"), 100).ok());  // refused, not waited on

  // Swapped for another file after the read: left alone.
  const FileIdentity original = read.value().identity;
  ASSERT_TRUE(writeFile(joinPath(dir.path, "other"), "other"));
  // The rename puts a different file under the name, so the recorded identity no longer matches
  // and nothing is removed.
  ASSERT_EQ(::rename(joinPath(dir.path, "other").c_str(), file.c_str()), 0);
  EXPECT_FALSE(removeFileIfSame(file, original).ok());
  EXPECT_TRUE(pathExists(file));
  // Swapped for a link to the file that was read: the link is not the file, both stay.
  auto now = readRegularFileNoFollow(file, 100);
  ASSERT_TRUE(now.ok());
  ASSERT_EQ(::rename(file.c_str(), joinPath(dir.path, "moved").c_str()), 0);
  ASSERT_EQ(::symlink(joinPath(dir.path, "moved").c_str(), file.c_str()), 0);
  // The name now holds a link to the file that was read; the link itself does not match, so both
  // it and the moved file stay.
  EXPECT_FALSE(removeFileIfSame(file, now.value().identity).ok());
  EXPECT_TRUE(pathExists(joinPath(dir.path, "moved")));
  // Still the same file: removed.
  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::rename(joinPath(dir.path, "moved").c_str(), file.c_str()), 0);
  // The original is back under its name, so identities match and removal goes ahead.
  EXPECT_TRUE(removeFileIfSame(file, now.value().identity).ok());
  EXPECT_FALSE(pathExists(file));
}

TEST(Files, PlacingANewFileNeverReplacesAndChecksTheFolder) {
  TempDir dir;
  const std::string folder = joinPath(dir.path, "dest"), staging = joinPath(dir.path, "staging");
  ASSERT_TRUE(makeDirs(folder) && makeDirs(staging));
  // The identity is taken before any change, so a later swap of the folder can be detected.
  const FileIdentity id = folderIdentity(folder).value();
  ASSERT_TRUE(writeFile(joinPath(folder, "taken"), "theirs"));
  ASSERT_EQ(::symlink("/nonexistent", joinPath(folder, "dangling").c_str()), 0);

  EXPECT_EQ(placeNewFile(folder, id, "new", "ours", staging).value(), PlaceOutcome::kPlaced);
  EXPECT_EQ(readFile(joinPath(folder, "new")).value(), "ours");
  struct stat st {};
  ASSERT_EQ(::stat(joinPath(folder, "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(placeNewFile(folder, id, "taken", "ours", staging).value(), PlaceOutcome::kNameTaken);
  EXPECT_EQ(readFile(joinPath(folder, "taken")).value(), "theirs");
  // A dangling link counts as a taken name; writing through it would have created /nonexistent.
  EXPECT_EQ(placeNewFile(folder, id, "dangling", "ours", staging).value(), PlaceOutcome::kNameTaken);
  EXPECT_FALSE(pathExists("/nonexistent"));
  // An empty name, ".", ".." and a name with '/' are all refused, whether they are checked as bad
  // names or as unusable paths.
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(placeNewFile(folder, id, bad, "x", staging).ok()) << bad;

  // The folder replaced by a link elsewhere: refused, nothing written there.
  const std::string elsewhere = joinPath(dir.path, "elsewhere");
  ASSERT_TRUE(makeDirs(elsewhere));
  ASSERT_EQ(::rename(folder.c_str(), joinPath(dir.path, "dest.old").c_str()), 0);
  // The folder's name now leads elsewhere, so the identity check must refuse, and neither
  // elsewhere nor staging may keep a file.
  ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
  auto refused = placeNewFile(folder, id, "x", "ours", staging);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "folder changed since the file was taken: " + folder);
  EXPECT_TRUE(listFolderNames(elsewhere).value().empty());
  EXPECT_TRUE(listFolderNames(staging).value().empty());  // no staging copy left behind
}

TEST(Files, ALockIsHeldByOneHolderAtATime) {
  TempDir dir;
  const std::string path = joinPath(dir.path, "instance.lock");
  auto first = FileLock::tryAcquire(path);
  ASSERT_TRUE(first);
  // A second acquire fails even within the same process, so the lock belongs to one open of the
  // file, not to the process.
  EXPECT_FALSE(FileLock::tryAcquire(path));  // another open of the file, even in this process
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Releasing the first holder must free the lock for a new one.
  first.reset();
  EXPECT_TRUE(FileLock::tryAcquire(path));
}

// The descriptors a started program finds open, as its own listing shows them.
std::set<std::string> descriptorsOfAChild(const std::string& dir) {
  // The script writes to a temporary name and then renames it, so the poll never sees a
  // half-written listing. The poll waits up to 1000 × 10 ms = 10 s, and an empty set means the
  // start failed.
  const std::string out = joinPath(dir, "fds.txt"), script = joinPath(dir, "list-fds");
  std::ofstream(script) << "#!/bin/sh\nls /proc/self/fd > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
                        << "'\n";
  ::chmod(script.c_str(), 0700);
  if (!startDetached(script, {}).ok()) return {};
  for (int i = 0; i < 1000 && !pathExists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::set<std::string> fds;
  std::ifstream in(out);
  for (std::string fd; in >> fd;) fds.insert(fd);
  return fds;
}

TEST(Process, StartedProgramsInheritNoDescriptor) {
  TempDir dir;
  // A listening socket and a file opened the way libraries do, without close-on-exec.
  boost::asio::io_context io;
  // Port 0 lets the system choose any free port.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int file = ::open(joinPath(dir.path, "plain").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(file, 0);
  // The acceptor is marked through keepFromChildren, and the plain file is left without
  // close-on-exec. The test passes only if neither descriptor reaches the child.
  keepFromChildren(static_cast<std::uintptr_t>(acceptor.native_handle()));
  EXPECT_NE(::fcntl(acceptor.native_handle(), F_GETFD) & FD_CLOEXEC, 0);

  const auto fds = descriptorsOfAChild(dir.path);
  ::close(file);
  // The shell's own standard streams, and the descriptor its listing reads the folder with.
  ASSERT_FALSE(fds.empty());
  // Each listed name is parsed as a number, and anything above 3 counts as a leak.
  for (const auto& fd : fds) EXPECT_LE(std::stoi(fd), 3) << "descriptor " << fd << " leaked into the child";
}

TEST(Clock, FormatsUtcWholeSeconds) {
  // Output is whole seconds in UTC with a trailing Z; zero is the Unix epoch.
  EXPECT_EQ(formatRFC3339(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(formatRFC3339(1795010100), "2026-11-18T13:55:00Z");
}

}  // namespace
}  // namespace host::platform

namespace host::platform {
namespace {

TEST(LoginStart, ExecArgumentsQuotedByTheDesktopEntryRules) {
  const struct {
    const char* path;
    const char* exec;
  } kCases[] = {
      {"/usr/bin/cv", R"("/usr/bin/cv")"},
      {"/opt/Corvane Vardel/cv", R"("/opt/Corvane Vardel/cv")"},
      // Quoting escapes '"', '`', '$' and '\'; the string escapes then double every backslash.
      {"/a\"b", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%/x", R"("/100%%/x")"},
      {"/a\nb", R"("/a\nb")"},
      {"/ü 'x' #;=", R"("/ü 'x' #;=")"},
  };
  // The path is wrapped in double quotes and '%' is doubled. Spaces, single quotes, '#', ';', '='
  // and non-ASCII text pass unchanged, while a newline becomes the two characters '\' and 'n'.
  for (const auto& c : kCases) EXPECT_EQ(desktopExecArgument(c.path), c.exec) << c.path;
}

TEST(LoginStart, EntryWrittenRemovedAndReadAfresh) {
  TempDir dir;
  const std::string file = dir.file("config/autostart/corvane-vardel.desktop");
  const LoginStart entry(file, "/opt/Corvane Vardel/corvane-vardel");
  EXPECT_FALSE(entry.present());
  // Removing an entry that does not exist counts as success.
  EXPECT_TRUE(entry.remove().ok());  // nothing there is fine

  // install creates the missing config/autostart folders and writes an Exec line with the quoted
  // program path and --background, with file mode 0644.
  ASSERT_TRUE(entry.install().ok());
  EXPECT_TRUE(entry.present());
  const std::string text = readFile(file).value_or("");
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"/opt/Corvane Vardel/corvane-vardel\" --background\n"), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_TRUE(entry.remove().ok());
  EXPECT_FALSE(entry.present());
  EXPECT_FALSE(pathExists(file));

  ASSERT_TRUE(entry.install().ok());
  ASSERT_EQ(::unlink(file.c_str()), 0);  // removed by hand
  // present checks the disk each time, so a file deleted by hand is seen as gone.
  EXPECT_FALSE(entry.present());
}

TEST(LoginStart, FailuresSayWhyAndLeaveNothing) {
  TempDir dir;
  const std::string blocker = dir.write("config", "a file where the folder should be");
  const struct {
    const char* name;
    LoginStart entry;
  } kCases[] = {
      {"folder cannot be made", LoginStart(blocker + "/autostart/cv.desktop", "/usr/bin/cv")},
      {"no configuration folder", LoginStart("", "/usr/bin/cv")},
      {"own path unknown", LoginStart(dir.file("autostart/cv.desktop"), "")},
  };
  // Each case is a file where a folder must go, an empty entry path, or an empty program path.
  // Each must fail with a non-empty message and leave no entry present.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Status s = c.entry.install();
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(s.error().message.empty());
    EXPECT_FALSE(c.entry.present());
  }
}

TEST(LoginStart, ThisUsersEntryFollowsXdgConfigHomeAndTheRunningImage) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The old value is copied first, because the pointer from getenv may not stay valid after
  // setenv.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  const LoginStart entry = LoginStart::forThisUser();
  // forThisUser reads XDG_CONFIG_HOME when it runs, so the variable is restored right away and the
  // entry keeps the folder it saw.
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(entry.where(), dir.path + "/autostart/corvane-vardel.desktop");
  ASSERT_TRUE(entry.install().ok());
  const std::string text = readFile(entry.where()).value_or("");
  // The Exec line must name the canonical path of the running executable, taken from
  // /proc/self/exe and quoted the same way.
  EXPECT_NE(text.find("Exec=" + desktopExecArgument(std::filesystem::canonical("/proc/self/exe").string()) +
                      " --background\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace host::platform
