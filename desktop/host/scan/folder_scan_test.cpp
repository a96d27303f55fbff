/*
 * Exercises the two folder scans over real temporary folders. scanUserDownloads picks the newest
 * eligible files of Downloads and Desktop and may answer from the clean cache. scanCustomPath
 * scans one named file, or up to twenty eligible files of a folder in name order. Each fixture
 * test gets its own data folder for DesktopCore and its own home folder, and reads the scan
 * history under the core's lock. The last test runs a ScanJobs job over a tree holding links, a
 * FIFO and the vault.
 */
#include "scan/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/json_codec.h"
#include "platform/crypto.h"
#include "scan/test_support.h"

namespace host::scan {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

std::vector<std::string> names(const std::vector<core::LocalAvScanResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.Filename);
  return out;
}

// Backdates the modification time, the key the downloads sweep sorts by.
void setAge(const std::string& path, int secondsAgo) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Sets the size without writing data, so a 40 MiB file takes little disk yet stays over the 32 MiB
// cap.
void makeSparse(const std::string& path, std::uintmax_t size) {
  writeFile(path, "");
  fs::resize_file(path, size);
}

class FolderScanTest : public ::testing::Test {
 protected:
  TempDir data;
  TempDir home;
  // Declared after both folders, so they exist before the core opens its data folder.
  core::DesktopCore core{data.path, core::embeddedRulePackText()};

  std::size_t historySize() {
    auto lock = core.lock();
    return core.stateLocked().ScanHistory.size();
  }
};

TEST_F(FolderScanTest, DownloadsTakesTheTwelveNewestAcrossBothFolders) {
  fs::create_directories(home.file("Downloads/sub"));
  fs::create_directories(home.file("Desktop"));
  // 15 eligible files, ages 1..15 s, spread over both folders.
  for (int i = 1; i <= 15; ++i) {
    // Odd numbers go to Downloads and even ones to Desktop, so the newest-first result alternates
    // between the folders.
    const std::string folder = (i % 2) ? "Downloads" : "Desktop";
    const std::string path = home.file(folder + "/f" + std::to_string(i) + ".txt");
    writeFile(path, "file " + std::to_string(i));
    // f1 is the newest at 1 s old, f15 the oldest at 15 s.
    setAge(path, i);
  }
  // Newer than all of them, yet never taken.
  writeFile(home.file("Downloads/empty.txt"), "");
  // The empty file, the .CVQ container (its ending matched in any case), the file in a subfolder
  // and the FIFO each fail a different rule.
  writeFile(home.file("Downloads/Report.CVQ"), "sealed");
  writeFile(home.file("Downloads/sub/inner.txt"), "inner");
  ASSERT_EQ(::mkfifo(home.file("Downloads/pipe").c_str(), 0600), 0);

  const auto results = scanUserDownloads(core, home.path);
  ASSERT_TRUE(results.has_value());
  std::vector<std::string> want;
  // The twelve newest; f13 to f15 fall past the limit.
  for (int i = 1; i <= 12; ++i) want.push_back("f" + std::to_string(i) + ".txt");
  EXPECT_EQ(names(*results), want);
  EXPECT_EQ((*results)[0].LocalPath, home.file("Downloads/f1.txt"));
  EXPECT_EQ((*results)[1].LocalPath, home.file("Desktop/f2.txt"));
  EXPECT_EQ(historySize(), 12u);

  // A second sweep answers every (clean) file from the cache and records nothing.
  const auto again = scanUserDownloads(core, home.path);
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->size(), 12u);
  for (const auto& r : *again) EXPECT_TRUE(r.FromCleanCache) << r.Filename;
  // Answers from the cache add nothing to the history.
  EXPECT_EQ(historySize(), 12u);
}

TEST_F(FolderScanTest, DownloadsCopyOfAFileJustFoundCleanComesFromTheCache) {
  fs::create_directories(home.file("Downloads"));
  fs::create_directories(home.file("Desktop"));
  writeFile(home.file("Downloads/a.txt"), "same words");
  writeFile(home.file("Desktop/copy.txt"), "same words");
  writeFile(home.file("Desktop/bad.txt"), "vssadmin delete shadows");
  writeFile(home.file("Downloads/bad-copy.txt"), "vssadmin delete shadows");
  setAge(home.file("Downloads/a.txt"), 10);
  setAge(home.file("Desktop/copy.txt"), 5);
  setAge(home.file("Desktop/bad.txt"), 4);
  setAge(home.file("Downloads/bad-copy.txt"), 3);
  const auto results = scanUserDownloads(core, home.path);
  ASSERT_TRUE(results.has_value());
  // Newest first: bad-copy (3 s), bad (4 s), copy (5 s), a (10 s).
  ASSERT_EQ(names(*results), (std::vector<std::string>{"bad-copy.txt", "bad.txt", "copy.txt", "a.txt"}));
  EXPECT_FALSE((*results)[0].FromCleanCache);
  EXPECT_FALSE((*results)[1].FromCleanCache);  // malicious content is never cached
  EXPECT_FALSE((*results)[2].FromCleanCache);
  EXPECT_TRUE((*results)[3].FromCleanCache);  // its content was found clean just before
  // The three analysed files are recorded; the cached answer is not.
  EXPECT_EQ(historySize(), 3u);
}

TEST_F(FolderScanTest, DownloadsWithoutHomeOrFolders) {
  // An empty home gives no result at all, unlike missing folders, which give an empty list.
  EXPECT_FALSE(scanUserDownloads(core, "").has_value());
  const auto none = scanUserDownloads(core, home.path);  // neither folder exists
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(FolderScanTest, DownloadsNeverSweepsTheVault) {
  // Downloads is the vault folder itself (through a link); Desktop is a real folder.
  writeFile(core.vaultDir() + "/loose-file.txt", "in the vault");
  // Downloads is a link to the vault, so only sameFolder's same-object test tells them apart.
  fs::create_symlink(core.vaultDir(), home.file("Downloads"));
  fs::create_directories(home.file("Desktop"));
  writeFile(home.file("Desktop/d.txt"), "desk");
  const auto results = scanUserDownloads(core, home.path);
  ASSERT_TRUE(results.has_value());
  EXPECT_EQ(names(*results), std::vector<std::string>{"d.txt"});
}

TEST_F(FolderScanTest, PathsThatAreNotUtf8AlsoComeAsTheirBytes) {
  fs::create_directories(home.file("Downloads"));
  // \xE9 on its own is not valid UTF-8, so this name cannot travel unchanged as text.
  const std::string raw = home.file("Downloads/caf\xE9.txt"), plain = home.file("Downloads/cafe.txt");
  writeFile(raw, "one");
  writeFile(plain, "two");
  const auto results = scanUserDownloads(core, home.path);
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), 2u);
  for (const auto& r : *results) {
    SCOPED_TRACE(r.LocalPath);
    // The reply's text repairs the byte; the Base64 field keeps it for the way back.
    EXPECT_EQ(r.LocalPathBase64, r.LocalPath == plain ? "" : platform::toBase64(raw));
    // EF BF BD is U+FFFD in UTF-8: the reply shows the replacement character where the raw byte
    // was.
    EXPECT_NE(core::encodeReply(core::toJson(r)).find(r.LocalPath == plain ? "cafe.txt" : "caf\xEF\xBF\xBD.txt"),
              std::string::npos);
  }
}

TEST_F(FolderScanTest, FolderTakesTwentyByNameAndSkipsWhatItMust) {
  const std::string dir = home.file("box");
  fs::create_directories(dir + "/sub");
  for (int i = 0; i < 25; ++i) {
    char name[16];
    // Created from n24 down to n00, so the result's order must come from sorting, not from
    // creation.
    std::snprintf(name, sizeof name, "n%02d.txt", 24 - i);  // written in reverse order
    writeFile(dir + "/" + name, std::string("content ") + name);
  }
  // Sorted before n00: each must be passed over without using up a place.
  writeFile(dir + "/a-empty.txt", "");
  writeFile(dir + "/a-sealed.cvq", "x");
  makeSparse(dir + "/a-huge.bin", 40u << 20);
  ASSERT_EQ(::mkfifo((dir + "/a-pipe").c_str(), 0600), 0);
  // A link to itself: statPath fails, so it is skipped.
  fs::create_symlink("a-loop", dir + "/a-loop");
  fs::create_symlink(dir + "/n00.txt", dir + "/a-link.txt");  // a link to a file is read
  writeFile(dir + "/sub/a.txt", "inner");

  // The spaces, tab and newline around the path are trimmed.
  const auto results = scanCustomPath(core, "  " + dir + "\t\n", home.path);
  ASSERT_TRUE(results.ok()) << results.error().message;
  // a-link.txt sorts first and takes a place, so only n00 to n18 fill the other nineteen.
  std::vector<std::string> want{"a-link.txt"};
  for (int i = 0; i < 19; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%02d.txt", i);
    want.push_back(name);
  }
  EXPECT_EQ(names(results.value()), want);
  // The link keeps its own name, and n00.txt follows at its real path.
  EXPECT_EQ(results.value()[1].LocalPath, dir + "/n00.txt");
  EXPECT_FALSE(results.value()[0].FromCleanCache);

  // Known-clean content is analysed again in full.
  const auto again = scanCustomPath(core, dir, home.path);
  ASSERT_TRUE(again.ok());
  for (const auto& r : again.value()) EXPECT_FALSE(r.FromCleanCache);
}

TEST_F(FolderScanTest, NamedFiles) {
  writeFile(home.file("empty.txt"), "");
  writeFile(home.file("Report.CVQ"), "sealed bytes");
  makeSparse(home.file("huge.bin"), 40u << 20);
  ASSERT_EQ(::mkfifo(home.file("pipe").c_str(), 0600), 0);
  fs::create_symlink("loop", home.file("loop"));

  // A named file is scanned even when empty, unlike in a folder sweep.
  auto r = scanCustomPath(core, home.file("empty.txt"), home.path);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 1u);
  EXPECT_EQ(r.value()[0].SizeBytes, 0);
  EXPECT_EQ(r.value()[0].Filename, "empty.txt");
  EXPECT_EQ(r.value()[0].LocalPath, home.file("empty.txt"));

  // A named .CVQ container is scanned too, and "~/" is expanded against home.
  r = scanCustomPath(core, "~/Report.CVQ", home.path);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(names(r.value()), std::vector<std::string>{"Report.CVQ"});
  EXPECT_EQ(r.value()[0].LocalPath, home.file("Report.CVQ"));

  const struct {
    std::string path;
    std::string want;
  } kErrors[] = {
      {home.file("huge.bin"), "file exceeds 32 MB local scan limit"},
      {home.file("missing.txt"), "path not found: " + home.file("missing.txt")},
      {"  " + home.file("missing.txt") + " ", "path not found: " + home.file("missing.txt")},
      {"~/missing.txt", "path not found: " + home.file("missing.txt")},
      {"~/./a//../missing.txt/", "path not found: " + home.file("missing.txt")},      // joined and cleaned
      {home.file("./missing.txt"), "path not found: " + home.file("./missing.txt")},  // typed: kept
      {home.file("loop"), "path not found: " + home.file("loop")},
      {home.file("pipe"), "not a regular file: " + home.file("pipe")},
      {"/dev/zero", "not a regular file: /dev/zero"},
  };
  // Only a path starting with "~/" is joined with home and normalised; a typed absolute path keeps
  // its "./". A link loop reads as not found, and a FIFO or a device is refused as not a regular
  // file.
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.path);
    const auto e = scanCustomPath(core, c.path, home.path);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().message, c.want);
  }
}

TEST_F(FolderScanTest, TildeFormsThatStayAsTyped) {
  const struct {
    std::string path;
    std::string home;
    std::string want;
  } kCases[] = {
      {"~", "/h", "path not found: ~"},
      {"~\\x", "/h", "path not found: ~\\x"},
      {"~/x", "", "path not found: ~/x"},
      {"~user/x", "/h", "path not found: ~user/x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // None of these is "~/" with a known home, so each is looked up exactly as typed.
    const auto e = scanCustomPath(core, c.path, c.home);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().message, c.want);
  }
}

TEST_F(FolderScanTest, UnreadableFolderAndFile) {
  // Permission bits do not bind root, so the denials could not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::create_directories(home.file("locked"));
  writeFile(home.file("secret.txt"), "x");
  ::chmod(home.file("locked").c_str(), 0);
  ::chmod(home.file("secret.txt").c_str(), 0);
  auto e = scanCustomPath(core, home.file("locked"), home.path);
  ASSERT_FALSE(e.ok());
  // Listing the folder and reading the file each fail the whole call.
  EXPECT_EQ(e.error().message, "open " + home.file("locked") + ": permission denied");
  e = scanCustomPath(core, home.file("secret.txt"), home.path);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message, "open " + home.file("secret.txt") + ": permission denied");
  ::chmod(home.file("locked").c_str(), 0700);

  // Inside a folder an unreadable file is passed over and the others are scanned.
  writeFile(home.file("readable.txt"), "y");
  // Scanning home now: locked is a folder and secret.txt cannot be read, so only readable.txt
  // comes back.
  const auto r = scanCustomPath(core, home.path, home.path);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(names(r.value()), std::vector<std::string>{"readable.txt"});
}

TEST_F(FolderScanTest, EmptyAndLargeFolders) {
  fs::create_directories(home.file("empty"));
  auto r = scanCustomPath(core, home.file("empty"), home.path);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().empty());

  const std::string big = home.file("big");
  fs::create_directories(big);
  // Names 100000 to 109999 all have six digits, so name order is number order. Only the first 30
  // files have content, and the empty ones take no place.
  for (int i = 0; i < 10000; ++i) writeFile(big + "/" + std::to_string(100000 + i), i < 30 ? "x" : "");
  r = scanCustomPath(core, big, home.path);
  ASSERT_TRUE(r.ok());
  // Twenty taken from the first thirty, starting at 100000.
  EXPECT_EQ(r.value().size(), 20u);
  EXPECT_EQ(r.value()[0].Filename, "100000");
}

}  // namespace
}  // namespace host::scan

namespace host::scan {
namespace {

// A job never follows a link, so neither a loop nor a link out of the tree is walked; a FIFO
// is counted and never opened; the vault inside the chosen tree is never entered.
TEST(ScanJobWalk, LinksFifosAndTheVaultAreCountedNotEntered) {
  TempDir tree;
  const std::string root = tree.path + "/tree";
  tree.write("tree/a/b/deep/eicar.com", testing_support::kEicar);
  tree.write("tree/a/plain.txt", "words");
  tree.write("outside/eicar.com", testing_support::kEicar);
  fs::create_directory_symlink(root + "/a", root + "/a/b/loop");        // back up the tree
  fs::create_directory_symlink(tree.path + "/outside", root + "/out");  // out of the tree
  fs::create_symlink(root + "/a/plain.txt", root + "/a/alias.txt");     // a link to a file inside
  ASSERT_EQ(::mkfifo((root + "/a/pipe").c_str(), 0600), 0);
  // The data folder inside the tree: its vault holds a container that is never read.
  core::DesktopCore core{root + "/appdata", core::embeddedRulePackText()};
  writeFile(core.vaultDir() + "/q-1.cvq", testing_support::kEicar);

  ScanJobs jobs(core);
  auto id = jobs.start({{root}, true, false});
  ASSERT_TRUE(id.ok());
  JobSnapshot s;
  // Polls every 10 ms for up to 12,000 rounds, about two minutes, until the job leaves the running
  // state.
  for (int i = 0; i < 12000; ++i) {
    s = jobs.snapshot(id.value()).value();
    if (s.state != JobState::kRunning) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(s.state, JobState::kDone);
  EXPECT_EQ(s.skipped.notRegular, 4);  // loop, out, alias, pipe
  EXPECT_EQ(s.skipped.excluded, 1);    // the vault folder
  // The EICAR copy outside the tree, reachable only through the out link, and the one in the vault
  // are not found.
  ASSERT_EQ(s.findingCount, 1);
  EXPECT_EQ(s.findings[0].LocalPath, root + "/a/b/deep/eicar.com");
  // Every file found was finished.
  EXPECT_EQ(s.filesDone, s.filesFound);
  // No error arose on a path inside the vault.
  for (const auto& e : s.errors) EXPECT_EQ(e.path.find(core.vaultDir()), std::string::npos) << e.path;

  // Named directly, a FIFO is an error of its own and the job ends without waiting on it.
  auto pipeJob = jobs.start({{root + "/a/pipe"}, true, false});
  ASSERT_TRUE(pipeJob.ok());
  // The same polling bound as above.
  for (int i = 0; i < 12000 && jobs.snapshot(pipeJob.value())->state == JobState::kRunning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto p = jobs.snapshot(pipeJob.value()).value();
  EXPECT_EQ(p.state, JobState::kFailed);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].error, "not a regular file or folder: " + root + "/a/pipe");
}

}  // namespace
}  // namespace host::scan
