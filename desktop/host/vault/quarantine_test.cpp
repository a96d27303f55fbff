/*
 * Exercises the quarantine vault end to end: taking specimens in (moving files out of Downloads,
 * Desktop or a chosen scan root into encrypted containers, or recording uploads), restoring,
 * deleting, erasing and exporting a report. Each test builds a fresh TempVault, drives the vault
 * functions against its core, and checks the returned list, the container files, the decrypted
 * bytes and the saved local_store.json. Several tests call reopen to see what survives a restart:
 * a quarantine list emptied to null reloads as an empty list, and chosen scan roots are forgotten.
 * Tests that touch state directly take the core lock first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "core/json_codec.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "vault/test_support.h"
#include "vault/vault.h"

namespace host::vault {
namespace {

using testing::requestFor;
using testing::TempVault;

// Reads the saved store as JSON, giving a default core::Json when the file is missing or does not
// parse, so checks compare against that value instead of aborting.
core::Json storedState(const TempVault& v) {
  auto text = platform::readFile(v.dataDir + "/local_store.json");
  return text ? core::parseJson(*text).value_or(core::Json()) : core::Json();
}

TEST(Quarantine, IntakeFromDownloadsAndRestoreRoundTrip) {
  TempVault v;
  const std::string path = v.home + "/Downloads/invoice.pdf.exe";
  // 100000 random bytes with "MZ" written over the first two, so the specimen is large and starts
  // like an executable.
  std::string content = platform::randomBytes(100000);
  content.replace(0, 2, "MZ");
  ASSERT_TRUE(platform::writeFile(path, content));

  auto created = quarantineSpecimen(*v.core, requestFor(path, content), v.home);
  ASSERT_TRUE(created.ok()) << created.error().message;
  // The result holds a list that must be present and hold exactly this one entry.
  ASSERT_TRUE(created.value() && created.value()->size() == 1);
  const core::QuarantineEntry e = created.value()->front();
  EXPECT_TRUE(isValidQuarantineId(e.ID)) << e.ID;
  EXPECT_EQ(e.OriginalFilename, "invoice.pdf.exe");
  EXPECT_EQ(e.OriginalPath, path);
  EXPECT_EQ(e.SHA256, platform::sha256Hex(content));
  EXPECT_EQ(e.EncryptedContainer, e.ID + ".cvq (AES-256-GCM)");
  EXPECT_EQ(e.Status, "ISOLATED");
  // QuarantinedAt is a fixed-width timestamp of 20 characters.
  EXPECT_EQ(e.QuarantinedAt.size(), 20u);
  // Intake from Downloads moves the file, so the source must be gone.
  EXPECT_FALSE(platform::pathExists(path));
  // The container must decrypt to the exact original bytes.
  EXPECT_EQ(decryptQuarantineContainer(*v.core, e.ID).value(), content);
  EXPECT_EQ(storedState(v)["quarantine"][0]["id"], e.ID);

  VaultList after = restoreQuarantined(*v.core, e.ID);
  EXPECT_FALSE(after.has_value());  // the emptied list is null
  // Restore writes the bytes back to the original path and removes the container.
  EXPECT_EQ(platform::readFile(path).value_or(""), content);
  EXPECT_FALSE(platform::pathExists(v.containerPath(e.ID)));
  // The user vouched for the content: it is on the allow-list, not silently in the clean cache.
  const auto allowed = v.core->store().allowEntry(e.SHA256);
  ASSERT_TRUE(allowed.has_value());
  EXPECT_EQ(allowed->how, "restored by the user");
  EXPECT_EQ(allowed->filename, "invoice.pdf.exe");
  // Restoring adds to the allow-list only; the clean cache stays at zero entries, as the stored
  // counter confirms below.
  EXPECT_FALSE(v.core->store().isKnownClean(e.SHA256));
  const core::Json stored = storedState(v);
  EXPECT_TRUE(stored["quarantine"].is_null());
  EXPECT_EQ(stored["vardel"]["clean_cache_entries"], 0);

  // After a restart the list loads as empty rather than null, unlike the null returned right after
  // restore.
  v.reopen();
  VaultList reloaded = listQuarantine(*v.core);
  ASSERT_TRUE(reloaded.has_value());
  EXPECT_TRUE(reloaded->empty());
}

// Each case names a path below home and the outcome expected: "moved", "copied", or "" for a
// refused intake.
TEST(Quarantine, SourceIsMovedOnlyFromDownloadsDesktopOrAChosenScanRoot) {
  const struct {
    const char* relative;
    const char* outcome;  // "" when the intake is refused and makes no entry
  } kCases[] = {
      {"Downloads/dropper.js", "moved"},
      {"Desktop/macro.docm", "moved"},
      {"Downloads/sub/dropper.js", "moved"},
      {"Projects/build/dropper.js", "moved"},  // inside the folder the user scanned
      {"Projects", ""},                        // a folder is no file to move; it has no content either
      {"Documents/dropper.js", ""},
      {"Documents/Downloads/dropper.js", ""},  // a folder of that name elsewhere is not Downloads
      {"Projects-old/dropper.js", ""},         // beside the chosen folder, not inside it
      {"Desktop/Corvane-Vardel-report.json", "copied"},
      {"Downloads/my-CORVANE-VARDEL.exe", "copied"},
  };
  // A fresh vault per case, so no entry or scan root carries over from an earlier case.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.relative);
    TempVault v;
    // Projects is remembered as a scan root before every case, so paths inside it are accepted and
    // Projects-old is not.
    platform::makeDirs(v.home + "/Projects/build");
    v.core->rememberScanRoot(v.home + "/Projects");
    const std::string path = v.home + "/" + c.relative;
    // Only the "Projects" case names an existing folder; every other case gets a file holding
    // "payload".
    const bool folder = platform::isDirectory(path);
    if (!folder) {
      platform::makeDirs(host::testing::utf8Of(host::testing::fsPath(path).parent_path()));
      ASSERT_TRUE(platform::writeFile(path, "payload"));
    }
    IntakeOutcome outcome;
    auto r = quarantineSpecimen(*v.core, requestFor(path, "payload"), v.home, &outcome);
    // A folder is neither moved nor refused: the intake succeeds as "recorded" and the folder
    // stays.
    if (folder) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(outcome.Outcome, "recorded");
      EXPECT_TRUE(platform::isDirectory(path));
      continue;
    }
    // The source remains for refused and "copied" cases; only a "moved" intake takes it away.
    EXPECT_EQ(platform::pathExists(path), std::string_view(c.outcome) != "moved");
    if (!*c.outcome) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().code, platform::ErrorCode::kInvalidInput);
      EXPECT_NE(r.error().message.find("outside Downloads, Desktop and the folders you chose to scan"),
                std::string::npos)
          << r.error().message;
      const VaultList list = listQuarantine(*v.core);
      // A refused intake leaves the list null or empty.
      EXPECT_TRUE(!list || list->empty());
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(outcome.Outcome, c.outcome);
    // The newest entry is at the front, so its ID is the one the outcome reports.
    EXPECT_EQ(outcome.ID, r.value()->front().ID);
    EXPECT_EQ(r.value()->front().Intake, c.outcome);
    EXPECT_EQ(decryptQuarantineContainer(*v.core, r.value()->front().ID).value(), "payload");
  }
}

// Chosen scan roots live only in memory and are capped at kChosenScanRootsKept.
TEST(Quarantine, ChosenScanRootsAreBoundedAndForgottenAtRestart) {
  TempVault v;
  platform::makeDirs(v.home + "/first");
  v.core->rememberScanRoot(v.home + "/first");
  v.core->rememberScanRoot(v.home + "/not-there");  // licenses nothing
  for (std::size_t i = 0; i < core::DesktopCore::kChosenScanRootsKept; ++i) {
    platform::makeDirs(v.home + "/r" + std::to_string(i));
    v.core->rememberScanRoot(v.home + "/r" + std::to_string(i));
    // Naming r0 again each round keeps a single copy of it and makes it the newest, so it is never
    // the one evicted.
    v.core->rememberScanRoot(v.home + "/r0");  // named again: kept once, as the newest
  }
  const auto roots = v.core->chosenScanRoots();
  // The loop adds kChosenScanRootsKept distinct roots after "first", so the cap pushes out
  // "first", the oldest.
  ASSERT_EQ(roots.size(), core::DesktopCore::kChosenScanRootsKept);
  EXPECT_EQ(std::count_if(roots.begin(), roots.end(), [](const auto& r) { return platform::fileNameOrDot(r) == "r0"; }), 1);
  EXPECT_TRUE(std::none_of(roots.begin(), roots.end(), [](const auto& r) { return platform::fileNameOrDot(r) == "first"; }));
  v.reopen();
  // After reopen the roots are gone: none are saved.
  EXPECT_TRUE(v.core->chosenScanRoots().empty());
}

// Intake deduplicates by file place and content, and uploads by name and content.
TEST(Quarantine, OneEntryPerFileAndContent) {
  TempVault v;
  const std::string path = v.home + "/Downloads/twice.exe";
  ASSERT_TRUE(platform::writeFile(path, "MZ payload"));
  IntakeOutcome first, again, redownloaded, otherFile, upload, uploadAgain;
  const auto request = requestFor(path, "MZ payload");
  ASSERT_TRUE(quarantineSpecimen(*v.core, request, v.home, &first).ok());
  EXPECT_EQ(first.Outcome, "moved");
  // The second click names a file that is gone now: the entry that holds it answers.
  auto r = quarantineSpecimen(*v.core, request, v.home, &again);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(again.Outcome, "already in the vault");
  EXPECT_EQ(again.ID, first.ID);
  EXPECT_EQ(r.value()->size(), 1u);
  // The same content back at the same place: taken away, still one entry.
  ASSERT_TRUE(platform::writeFile(path, "MZ payload"));
  ASSERT_TRUE(quarantineSpecimen(*v.core, request, v.home, &redownloaded).ok());
  EXPECT_EQ(redownloaded.Outcome, "already in the vault");
  EXPECT_FALSE(platform::pathExists(path));
  // Another file with that content is another file: it is moved too.
  const std::string other = v.home + "/Desktop/copy.exe";
  ASSERT_TRUE(platform::writeFile(other, "MZ payload"));
  // Same content at a different path counts as a different file and gets its own entry and ID.
  ASSERT_TRUE(quarantineSpecimen(*v.core, requestFor(other, "MZ payload"), v.home, &otherFile).ok());
  EXPECT_EQ(otherFile.Outcome, "moved");
  EXPECT_NE(otherFile.ID, first.ID);
  // An upload is recorded once per name and content.
  QuarantineRequest dropped;
  dropped.Filename = "dropped.bin";
  dropped.Base64 = "aGVsbG8=";
  ASSERT_TRUE(quarantineSpecimen(*v.core, dropped, v.home, &upload).ok());
  EXPECT_EQ(upload.Outcome, "recorded");
  r = quarantineSpecimen(*v.core, dropped, v.home, &uploadAgain);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(uploadAgain.Outcome, "already in the vault");
  EXPECT_EQ(uploadAgain.ID, upload.ID);
  // Three entries: twice.exe, copy.exe and the upload.
  ASSERT_EQ(r.value()->size(), 3u);
  EXPECT_EQ(r.value()->front().OriginalPath, "");  // no place is made up for an upload
  v.reopen();
  // All three survive a restart.
  EXPECT_EQ(listQuarantine(*v.core)->size(), 3u);
}

// Content comes from the local file if it can be read, else from decoded Base64, else a
// placeholder built from the SHA256.
TEST(Quarantine, ContentFallsBackToBase64ThenToThePlaceholder) {
#ifdef _WIN32
  // Skipped on Windows because the paths below are joined with "/".
  GTEST_SKIP() << "Downloads paths written with \"/\" joins; the Windows intake is covered by the platform test";
#endif
  const struct {
    const char* name;
    std::string localPath;  // below the home folder
    std::string base64;
    std::string want;
  } kCases[] = {
      {"base64 only", "", "aGVsbG8=", "hello"},
      {"missing file", "/Downloads/gone.exe", "aGVsbG8=", "hello"},
      {"folder as file", "/Downloads/folder", "", "QUARANTINED_SPECIMEN_METADATA:abc"},
      {"undecodable base64", "", "!!!!", "QUARANTINED_SPECIMEN_METADATA:abc"},
      {"nothing at all", "", "", "QUARANTINED_SPECIMEN_METADATA:abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempVault v;
    // The folder exists in every case, but only the "folder as file" case points at it.
    platform::makeDirs(v.home + "/Downloads/folder");
    const std::string localPath = c.localPath.empty() ? "" : v.home + c.localPath;
    QuarantineRequest r;
    // A Windows-style path: only the last component, "evil.doc", is kept as the filename.
    r.Filename = "C:\\Users\\ann\\Downloads\\evil.doc";
    r.LocalPath = localPath;
    r.Base64 = c.base64;
    r.SHA256 = "abc";
    r.SizeBytes = 999;  // the caller's figure, kept even though it is wrong
    r.RiskScore = 7;
    r.Verdict = "CLEAN";
    IntakeOutcome outcome;
    auto created = quarantineSpecimen(*v.core, r, v.home, &outcome);
    ASSERT_TRUE(created.ok());
    const auto& e = created.value()->front();
    EXPECT_EQ(decryptQuarantineContainer(*v.core, e.ID).value(), c.want);
    EXPECT_EQ(outcome.Outcome, "recorded");  // nothing was taken from any folder
    EXPECT_EQ(e.Intake, "recorded");
    EXPECT_EQ(e.OriginalFilename, "evil.doc");
    EXPECT_EQ(e.OriginalPath, localPath);  // no made-up place for an upload
    // The folder named as a file is left where it was.
    EXPECT_TRUE(c.localPath != "/Downloads/folder" || platform::isDirectory(localPath));
    EXPECT_EQ(e.SizeBytes, 999);
    EXPECT_EQ(e.RiskScore, 7);
    EXPECT_EQ(e.Verdict, "CLEAN");
  }
}

// An entry made from a bare request holds only the placeholder, and restoring it writes no file
// anywhere.
TEST(Quarantine, PlaceholderRestoreWritesNothingAndMarksTheHashClean) {
  TempVault v;
  QuarantineRequest r;
  r.Filename = "dropped.bin";
  // A 64-character hash, so the allow-list entry can be looked up by it afterwards.
  r.SHA256 = std::string(64, 'a');
  auto created = quarantineSpecimen(*v.core, r, v.home);
  ASSERT_TRUE(created.ok());
  const std::string id = created.value()->front().ID;

  // Restoring the only entry empties the list to null and removes the container.
  EXPECT_FALSE(restoreQuarantined(*v.core, id).has_value());
  EXPECT_FALSE(platform::pathExists(v.containerPath(id)));
  EXPECT_FALSE(platform::pathExists(v.home + "/Downloads/dropped.bin"));
  EXPECT_TRUE(v.core->store().allowEntry(r.SHA256).has_value());
}

// Twenty intakes in quick succession, many within one millisecond, must each get a distinct ID,
// appear at the front, and own a container.
TEST(Quarantine, NewestEntryComesFirstAndIdsStayUnique) {
  TempVault v;
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    QuarantineRequest r;
    r.Filename = "f" + std::to_string(i);
    auto created = quarantineSpecimen(*v.core, r, v.home);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value()->front().OriginalFilename, r.Filename);
    ids.insert(created.value()->front().ID);
  }
  EXPECT_EQ(ids.size(), 20u);
  for (const auto& id : ids) EXPECT_TRUE(platform::pathExists(v.containerPath(id))) << id;
}

// Four threads each add five uploads at once; all twenty must be listed with unique IDs and
// containers that decrypt to "hello".
TEST(Quarantine, ConcurrentIntakesKeepEverySpecimen) {
  TempVault v;
  constexpr int kThreads = 4, kEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&v, t] {
      for (int i = 0; i < kEach; ++i) {
        QuarantineRequest r;
        r.Filename = "t" + std::to_string(t) + "-" + std::to_string(i);
        r.Base64 = "aGVsbG8=";
        EXPECT_TRUE(quarantineSpecimen(*v.core, r, v.home).ok());
      }
    });
  }
  for (auto& th : threads) th.join();
  VaultList list = listQuarantine(*v.core);
  ASSERT_TRUE(list && list->size() == kThreads * kEach);
  std::set<std::string> ids;
  for (const auto& e : *list) {
    ids.insert(e.ID);
    EXPECT_EQ(decryptQuarantineContainer(*v.core, e.ID).value(), "hello") << e.ID;
  }
  EXPECT_EQ(ids.size(), list->size());
}

// IDs are "q-" plus a millisecond number, and reservation steps past numbers already used by a
// container file, a list entry, or an earlier reservation.
TEST(Quarantine, ReservedIdSkipsNumbersAlreadyTaken) {
  TempVault v;
  // Far enough ahead that no earlier id of this process is above it.
  const std::int64_t t = platform::nowUnixNanos() / 1'000'000 + 10'000'000;
  // A stray container file occupies number t.
  ASSERT_TRUE(platform::writeFile(v.containerPath("q-" + std::to_string(t)), "stray"));
  // reserveQuarantineIdLocked and stateLocked expect this lock to be held.
  auto lock = v.core->lock();
  core::QuarantineEntry taken;
  taken.ID = "q-" + std::to_string(t + 1);
  v.core->stateLocked().Quarantine->push_back(taken);
  // t is taken by the file and t+1 by the list entry, so the first free number is t+2.
  EXPECT_EQ(reserveQuarantineIdLocked(*v.core, t), "q-" + std::to_string(t + 2));
  // Handed out but not yet recorded: the next intake in the same millisecond moves on.
  EXPECT_EQ(reserveQuarantineIdLocked(*v.core, t), "q-" + std::to_string(t + 3));
}

// Each case breaks one thing after intake; restore must then fail with the entry, the container
// and the allow-list unchanged.
TEST(Quarantine, FailedRestoreLosesNothing) {
  const struct {
    const char* name;
    void (*breakIt)(TempVault&, const std::string& id, const std::string& path);
  } kCases[] = {
      {"tampered container",
       [](TempVault& v, const std::string& id, const std::string&) {
         std::string bytes = *platform::readFile(v.containerPath(id));
         // Flips one bit inside the container so decryption must fail.
         bytes[13] ^= 0x40;
         ASSERT_TRUE(platform::writeFile(v.containerPath(id), bytes));
       }},
      {"destination folder gone",
       [](TempVault&, const std::string&, const std::string& path) {
         // Removes Desktop/sub, the folder the file would be restored into.
         std::filesystem::remove_all(host::testing::fsPath(path).parent_path());
       }},
      {"vault key replaced",
       [](TempVault& v, const std::string&, const std::string&) {
         // With the key file removed and the vault reopened, the container no longer matches the
         // key in use.
         ASSERT_TRUE(platform::removeFile(v.dataDir + "/vault.key"));
         v.reopen();
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempVault v;
    const std::string path = v.home + "/Desktop/sub/run.ps1";
    platform::makeDirs(v.home + "/Desktop/sub");
    ASSERT_TRUE(platform::writeFile(path, "Invoke-Expression"));
    auto created = quarantineSpecimen(*v.core, requestFor(path, "Invoke-Expression"), v.home);
    ASSERT_TRUE(created.ok());
    const std::string id = created.value()->front().ID;
    c.breakIt(v, id, path);
    // Snapshot taken after breaking, so the check covers only what restore itself does.
    const std::string containerBefore = platform::readFile(v.containerPath(id)).value_or("");

    VaultList after = restoreQuarantined(*v.core, id);
    ASSERT_TRUE(after && after->size() == 1);
    EXPECT_EQ(after->front().ID, id);
    EXPECT_EQ(platform::readFile(v.containerPath(id)).value_or(""), containerBefore);
    // A failed restore must not vouch for the content.
    EXPECT_TRUE(v.core->store().allowList().empty());
  }
}

TEST(Quarantine, UnknownAndPathLikeIdsTouchNothing) {
  TempVault v;
  // An empty request still makes one entry.
  auto created = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);
  ASSERT_TRUE(created.ok());
  const std::string id = created.value()->front().ID;
  // A .cvq file in the data folder that none of the bad IDs may reach or remove.
  const std::string outside = v.dataDir + "/y.cvq";
  ASSERT_TRUE(platform::writeFile(outside, "not a container"));

  // Unknown, relative, traversing, padded and empty IDs.
  for (const std::string& bad : std::vector<std::string>{"q-1", "../y", "q-1/../../y", id + " ", ""}) {
    SCOPED_TRACE(bad);
    // The store file is removed each round so a save by the next call is visible.
    ASSERT_TRUE(platform::removeFile(v.dataDir + "/local_store.json"));
    VaultList restored = restoreQuarantined(*v.core, bad);
    ASSERT_TRUE(restored && restored->size() == 1);
    EXPECT_FALSE(platform::pathExists(v.dataDir + "/local_store.json"));  // restore of nothing saves nothing
    VaultList deleted = deleteQuarantined(*v.core, bad);
    ASSERT_TRUE(deleted && deleted->size() == 1);
    EXPECT_TRUE(platform::pathExists(v.dataDir + "/local_store.json"));  // delete always saves
  }
  // The real container and the outside file both survive every bad ID.
  EXPECT_TRUE(platform::pathExists(v.containerPath(id)));
  EXPECT_EQ(platform::readFile(outside).value_or(""), "not a container");
}

// Deleting shreds the container; deleting the last entry empties the list to null, in memory and
// on disk, until a restart.
TEST(Quarantine, DeleteShredsAndEmptiesToNullUntilRestart) {
  TempVault v;
  auto a = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);
  auto b = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);
  ASSERT_TRUE(a.ok() && b.ok());
  const std::string idA = a.value()->front().ID, idB = b.value()->front().ID;

  VaultList one = deleteQuarantined(*v.core, idA);
  ASSERT_TRUE(one && one->size() == 1);
  EXPECT_EQ(one->front().ID, idB);
  EXPECT_FALSE(platform::pathExists(v.containerPath(idA)));
  // Deleting the last entry returns null.
  EXPECT_FALSE(deleteQuarantined(*v.core, idB).has_value());
  EXPECT_FALSE(listQuarantine(*v.core).has_value());
  EXPECT_TRUE(storedState(v)["quarantine"].is_null());

  auto c = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);  // a null list takes new entries
  ASSERT_TRUE(c.ok() && c.value()->size() == 1);
  EXPECT_FALSE(deleteQuarantined(*v.core, c.value()->front().ID).has_value());
  // After reopen the list is present and empty.
  v.reopen();
  ASSERT_TRUE(listQuarantine(*v.core).has_value());
  EXPECT_TRUE(listQuarantine(*v.core)->empty());
}

// With the vault folder gone the intake fails, the error names that folder, and the source file is
// not moved.
TEST(Quarantine, MissingVaultFolderFailsTheIntakeAndKeepsTheSource) {
  TempVault v;
  const std::string path = v.home + "/Downloads/keep.exe";
  ASSERT_TRUE(platform::writeFile(path, "MZ"));
  std::filesystem::remove_all(host::testing::fsPath(v.core->vaultDir()));
  auto r = quarantineSpecimen(*v.core, requestFor(path, "MZ"), v.home);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find(v.core->vaultDir()), std::string::npos) << r.error().message;
  EXPECT_TRUE(platform::pathExists(path));
  // The list stays present and empty, not null.
  EXPECT_TRUE(listQuarantine(*v.core)->empty());
}

TEST(Quarantine, ExportReportHoldsEverythingInKeyOrder) {
  TempVault v;
  ASSERT_TRUE(quarantineSpecimen(*v.core, QuarantineRequest{}, v.home).ok());
  {
    auto lock = v.core->lock();
    core::LocalAvScanResult dismissed;
    dismissed.ID = "scan-0123456789ab";
    dismissed.DismissedReason = "false positive";
    // A dismissed scan whose reason must appear in the exported history.
    v.core->stateLocked().ScanHistory.push_back(dismissed);
  }
  const core::Json report = exportQuarantineReport(*v.core);
  std::vector<std::string> keys;
  for (const auto& [k, _] : report.items()) keys.push_back(k);
  // Keys come out in sorted order.
  EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "exportedAt", "quarantineItems", "rulePackVersion",
                                            "scanHistory"}));
  EXPECT_EQ(report["appVersion"], "1.0.0");
  EXPECT_EQ(report["rulePackVersion"], v.core->rulePack()->Version);
  EXPECT_EQ(report["quarantineItems"].size(), 1u);
  EXPECT_EQ(report["scanHistory"][0]["dismissed_reason"], "false positive");
}

// Erase shreds every listed container, clears findings and the clean cache, and keeps settings and
// unlisted files.
TEST(Quarantine, EraseShredsEveryContainerAndKeepsSettings) {
  TempVault v;
  auto a = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);
  auto b = quarantineSpecimen(*v.core, QuarantineRequest{}, v.home);
  ASSERT_TRUE(a.ok() && b.ok());
  // b's list holds both, with A, the older, at the back and B at the front.
  const std::string idA = a.value()->back().ID, idB = b.value()->front().ID;
  // A container already missing must not stop the erase.
  ASSERT_TRUE(platform::removeFile(v.containerPath(idA)));  // deleted by hand
  // A container file no entry names is left alone.
  const std::string stray = v.containerPath("q-1");
  ASSERT_TRUE(platform::writeFile(stray, "not in the list"));
  // Puts the 64-'a' hash into the clean cache, which erase must clear.
  ASSERT_TRUE(v.core->store().commitScans({{}, {{std::string(64, 'a'), "t"}}, {}}).ok());
  {
    auto lock = v.core->lock();
    auto& s = v.core->stateLocked();
    s.DismissedFindings["y"] = "r";
    s.ScanHistory.emplace_back();
    // A setting that must survive the erase.
    s.Vardel.StartAtLogin = true;
  }
  const core::VardelStatus status = eraseLocalFindings(*v.core);
  EXPECT_EQ(status.CleanCacheEntries, 0);
  EXPECT_FALSE(v.core->store().isKnownClean(std::string(64, 'a')));
  EXPECT_TRUE(status.StartAtLogin);
  EXPECT_FALSE(platform::pathExists(v.containerPath(idB)));
  EXPECT_TRUE(platform::pathExists(stray));
  const core::Json stored = storedState(v);
  // After erase the stored lists are empty arrays, not null.
  EXPECT_EQ(stored["quarantine"], core::Json::array());
  EXPECT_EQ(stored["scan_history"], core::Json::array());
  EXPECT_TRUE(stored["clean_sha256_cache"].empty());
  EXPECT_TRUE(stored["dismissed_findings"].empty());
}

}  // namespace
}  // namespace host::vault
