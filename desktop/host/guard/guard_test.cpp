/*
 * Exercises the guard end to end against a temporary vault. A Fixture saves the guard's switches
 * in the stored state, builds a Guard whose callbacks record every analysis and raised event under
 * one mutex, and waits until the watched folder is live. Tests then write files into the home's
 * Downloads and poll, through waitFor, for what the guard must do: take malicious files into the
 * vault, record an event and history, or leave files alone. Because the guard works on its own
 * threads, negative checks wait a quiet period before asserting that nothing happened. Pure name
 * and text helpers are checked directly, without a guard.
 */
#include "guard/guard.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "platform/crypto.h"
#include "platform/paths.h"
#include "scan/scan.h"
#include "scan/test_support.h"
#include "tests/support/fs_path.h"
#include "vault/test_support.h"

namespace host::guard {
namespace {

using namespace std::chrono_literals;
using host::testing::fsPath;
using scan::testing_support::kEicar;

// Generous: a loaded two-core machine may take many seconds for what takes milliseconds idle.
constexpr auto kPatience = 120s;

// Truncates any existing file, so writing to a path again replaces its content rather than
// appending; the content is flushed when out closes at return.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  out << content;
}

bool exists(const std::string& path) { return platform::pathExists(path); }

// Polls pred every 20 ms until it holds or the deadline passes. pred is always checked at least
// once, so a condition that is already true returns true even with zero patience. A timeout
// returns false for the caller to ASSERT on.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds patience = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A data directory, a home with Downloads, and a guard on them; what the guard analysed is
// counted per path.
struct Fixture {
  // Owns the temporary home and data directory; declared first, so it is still alive while the
  // guard is torn down.
  vault::testing::TempVault v;
  // For example <home>/Downloads, the folder the guard reaches by expanding "~/Downloads" against
  // homeDir.
  std::string downloads = platform::joinPath(v.home, "Downloads");
  // Protects analysed and raised, which the guard's callbacks fill from its own threads while
  // tests read them.
  std::mutex mutex;
  std::map<std::string, std::vector<core::LocalAvScanResult>> analysed;
  std::vector<core::Json> raised;  // what onEvent was told
  std::unique_ptr<Guard> guard;

  // The switches are saved before the guard exists, so the guard reads them when it is built and
  // setSwitches skips refresh. With any switch on, this waits for the single entry in
  // WatchedDirectories to be watched; with all of them off there is nothing to wait for.
  explicit Fixture(bool watcher = true, bool doubleExt = false, bool macro = false) {
    setSwitches(watcher, doubleExt, macro);
    GuardOptions o;
    // Copies the home path into the lambda, so the guard resolves "~" to the temporary home rather
    // than the user's real one.
    o.homeDir = [home = v.home] { return home; };
    o.retry = 200ms;
    // Each analysis is appended rather than replaced, so a path analysed twice shows up as two
    // entries, which the once-only tests count.
    o.onAnalysed = [this](const std::string& path, const core::LocalAvScanResult& r) {
      std::scoped_lock lock(mutex);
      analysed[path].push_back(r);
    };
    o.onEvent = [this](const core::Json& e) {
      std::scoped_lock lock(mutex);
      raised.push_back(e);
    };
    guard = std::make_unique<Guard>(*v.core, std::move(o));
    if (watcher || doubleExt || macro) waitUntilWatching(1);
  }
  // Stops the guard while mutex, analysed and raised still exist, because its callbacks write to
  // them.
  ~Fixture() { guard.reset(); }

  // Writes under the core's lock and saves, then asks a running guard to refresh.
  // WatchedDirectories is set on every call, so the list always holds exactly one folder.
  void setSwitches(bool watcher, bool doubleExt, bool macro) {
    {
      auto lock = v.core->lock();
      auto& s = v.core->stateLocked().Vardel;
      s.DownloadsWatcherActive = watcher;
      s.DoubleExtBlocker = doubleExt;
      s.OfficeMacroShield = macro;
      s.WatchedDirectories = std::vector<std::string>{"~/Downloads"};
      v.core->saveStateLocked();
    }
    if (guard) guard->refresh();
  }

  // Waits until status lists exactly this many folders and every one is watching. Because the
  // helper returns void, a timeout records a fatal failure and returns from the helper.
  void waitUntilWatching(std::size_t folders) {
    ASSERT_TRUE(waitFor([&] {
      const auto s = guard->status();
      return s.folders.size() == folders &&
             std::all_of(s.folders.begin(), s.folders.end(), [](const auto& f) { return f.watching; });
    }));
  }

  // Uses find rather than operator[], so a path never seen reads as 0 without adding an entry.
  std::size_t timesAnalysed(const std::string& path) {
    std::scoped_lock lock(mutex);
    auto it = analysed.find(path);
    return it == analysed.end() ? 0 : it->second.size();
  }
  // Sums over every path, so an analysis under an unexpected name, such as a partial download,
  // still counts.
  std::size_t totalAnalysed() {
    std::scoped_lock lock(mutex);
    std::size_t n = 0;
    for (const auto& [p, list] : analysed) n += list.size();
    return n;
  }

  // Returns a copy, so callers can compare it without holding the lock.
  std::vector<core::Json> raisedEvents() {
    std::scoped_lock lock(mutex);
    return raised;
  }

  std::vector<store::Event> events() { return v.core->store().eventsAfter(0, 1000); }
  // A failed listing reads as an empty vault.
  std::vector<core::QuarantineEntry> vaultList() {
    return vault::listQuarantine(*v.core).value_or(std::vector<core::QuarantineEntry>{});
  }

  // Time for a second, wrong analysis to show up: several settle windows.
  static void quietPeriod() { std::this_thread::sleep_for(3s); }
};

// Partial-download names match by extension in any case ("a.PART") or by a leading "~$". The
// negatives show that the whole extension must match ("a.parts", "tmp.txt"), that a bare word
// without a dot does not count, and that "~$" only counts at the start ("a~$.doc").
TEST(GuardNames, PartialDownloadsAndMacroOffice) {
  for (const char* n : {"a.crdownload", "a.PART", "a.partial", "a.download", "a.tmp", "~$report.docx"}) {
    EXPECT_TRUE(isPartialDownloadName(n)) << n;
  }
  for (const char* n : {"a.exe", "part", "tmp.txt", "a~$.doc", "a.parts"}) EXPECT_FALSE(isPartialDownloadName(n)) << n;
  // Macro-enabled formats count in any case, and so do the older .doc and .xls. A .docx, a .xlsx,
  // or a name that is only "docm" with no dot does not count.
  for (const char* n : {"a.docm", "a.DOTM", "a.xlsm", "a.pptm", "a.doc", "a.xls"}) {
    EXPECT_TRUE(isMacroCapableOfficeName(n)) << n;
  }
  for (const char* n : {"a.docx", "a.xlsx", "a.txt", "docm"}) EXPECT_FALSE(isMacroCapableOfficeName(n)) << n;
}

// Waits for both the vault entry and the file's removal, since they need not appear together.
// TakenBy reads "watcher" while the event names the guard "downloads_watcher", and the status's
// lastEvent must carry the stored event's seq.
TEST(Guard, EicarInDownloadsIsTakenIntoTheVault) {
  Fixture f;
  const std::string path = platform::joinPath(f.downloads, "eicar.com");
  writeFile(path, kEicar);
  ASSERT_TRUE(waitFor([&] { return !f.vaultList().empty() && !exists(path); }));
  const auto entry = f.vaultList().front();
  EXPECT_EQ(entry.TakenBy, "watcher");
  EXPECT_EQ(entry.SHA256, platform::sha256Hex(kEicar));
  EXPECT_EQ(vault::decryptQuarantineContainer(*f.v.core, entry.ID).value(), kEicar);

  ASSERT_TRUE(waitFor([&] { return !f.events().empty(); }));
  const auto events = f.events();
  const auto e = eventJson(events.back().seq, events.back().at, events.back().json);
  EXPECT_EQ(e["action"], "quarantined");
  EXPECT_EQ(e["verdict"], "MALICIOUS");
  EXPECT_EQ(e["vaultId"], entry.ID);
  EXPECT_EQ(e["path"], path);
  EXPECT_EQ(e["guard"], "downloads_watcher");
  EXPECT_EQ(f.guard->status().lastEvent.value()["seq"], e["seq"]);

  // The analysis is in the history like a sweep's.
  ASSERT_TRUE(waitFor([&] {
    // History is read under the core's lock; the guard's analysis must be the front entry of
    // ScanHistory.
    auto lock = f.v.core->lock();
    const auto& h = f.v.core->stateLocked().ScanHistory;
    return !h.empty() && h.front().SHA256 == entry.SHA256;
  }));
}

// Under its partial name the file is not analysed even after a quiet period. Appending and
// renaming it must give exactly one analysis of the whole file: "first half, " (12 bytes) plus
// "second half" (11 bytes) is 23.
TEST(Guard, PartialDownloadIsAnalysedOnceWhenRenamed) {
  Fixture f;
  const std::string partial = platform::joinPath(f.downloads, "setup.exe.crdownload");
  const std::string final = platform::joinPath(f.downloads, "notes.txt");
  writeFile(partial, "first half, ");
  Fixture::quietPeriod();
  EXPECT_EQ(f.totalAnalysed(), 0u);  // never looked at under its partial name
  {
    std::ofstream out(fsPath(partial), std::ios::binary | std::ios::app);
    out << "second half";
  }
  // A rename rather than a new write, so the guard has to act on a change of name.
  std::filesystem::rename(fsPath(partial), fsPath(final));
  ASSERT_TRUE(waitFor([&] { return f.timesAnalysed(final) == 1; }));
  Fixture::quietPeriod();
  EXPECT_EQ(f.timesAnalysed(final), 1u);
  EXPECT_EQ(f.totalAnalysed(), 1u);
  std::scoped_lock lock(f.mutex);
  EXPECT_EQ(f.analysed[final].front().SizeBytes, 23);
}

// Ten 4096-byte chunks of 'a' to 'j', written 300 ms apart, are followed by the signature. The
// single analysis must therefore see 40960 plus kEicar.size() bytes and a MALICIOUS verdict, which
// fails if the guard analyses the file while it is still growing.
TEST(Guard, GrowingFileIsAnalysedOnceComplete) {
  Fixture f;
  const std::string path = platform::joinPath(f.downloads, "slow.bin");
  {
    // Written over about three seconds; the signature comes last, so only the complete file is
    // MALICIOUS.
    std::ofstream out(fsPath(path), std::ios::binary);
    for (int i = 0; i < 10; ++i) {
      out << std::string(4096, 'a' + i) << std::flush;
      std::this_thread::sleep_for(300ms);
    }
    out << kEicar;
  }
  // Waits for >= 1 so that a second analysis is not hidden by the wait; the quiet period then
  // gives it time to appear before the exact count is checked.
  ASSERT_TRUE(waitFor([&] { return f.timesAnalysed(path) >= 1; }));
  Fixture::quietPeriod();
  ASSERT_EQ(f.timesAnalysed(path), 1u);
  std::scoped_lock lock(f.mutex);
  EXPECT_EQ(f.analysed[path].front().SizeBytes, static_cast<std::int64_t>(40960 + kEicar.size()));
  EXPECT_EQ(f.analysed[path].front().Verdict, "MALICIOUS");
}

// 1000 files, each with its own content, are written in a burst. The patience is 600 s because the
// analyses may be slow. Each path must be analysed exactly once, with no extras in the total.
TEST(Guard, BurstOfFilesIsEachAnalysedOnce) {
  Fixture f;
  constexpr int kFiles = 1000;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(platform::joinPath(f.downloads, "file-" + std::to_string(i) + ".txt"));
    writeFile(paths.back(), "distinct content " + std::to_string(i));
  }
  ASSERT_TRUE(waitFor([&] { return f.totalAnalysed() >= kFiles; }, 600s)) << f.totalAnalysed();
  Fixture::quietPeriod();
  for (const auto& p : paths) ASSERT_EQ(f.timesAnalysed(p), 1u) << p;
  EXPECT_EQ(f.totalAnalysed(), static_cast<std::size_t>(kFiles));
}

// With the watcher off, the status lists no folders and a signature file stays put. Switching on
// through the saved state and refresh starts watching with the same Guard. The file written while
// the watcher was off is still there afterwards, so switching on does not look at existing files.
// Switching off again empties the folder list, and new files stay.
TEST(Guard, SwitchedOffDoesNothingAndSwitchingOnStartsWithoutRestart) {
  Fixture f(false);
  EXPECT_TRUE(f.guard->status().folders.empty());
  const std::string path = platform::joinPath(f.downloads, "eicar.com");
  writeFile(path, kEicar);
  Fixture::quietPeriod();
  EXPECT_TRUE(exists(path));
  EXPECT_EQ(f.totalAnalysed(), 0u);
  EXPECT_TRUE(f.vaultList().empty());

  f.setSwitches(true, false, false);
  f.waitUntilWatching(1);
  const std::string later = platform::joinPath(f.downloads, "later.com");
  writeFile(later, kEicar);
  ASSERT_TRUE(waitFor([&] { return !exists(later); }));
  EXPECT_TRUE(exists(path));  // written while off: not looked at

  f.setSwitches(false, false, false);
  ASSERT_TRUE(waitFor([&] { return f.guard->status().folders.empty(); }));
  const std::string after = platform::joinPath(f.downloads, "after.com");
  writeFile(after, kEicar);
  Fixture::quietPeriod();
  EXPECT_TRUE(exists(after));
}

// An allow-listed hash is still analysed once, but the file is kept, with no vault entry and no
// event. After the hash is removed from the list, an exclusion for ".com" keeps another signature
// file in place.
TEST(Guard, AllowedHashAndExcludedFolderAreLeftAlone) {
  Fixture f;
  ASSERT_TRUE(scan::changeAllowList(*f.v.core, "add", platform::sha256Hex(kEicar), "eicar.com").ok());
  const std::string allowed = platform::joinPath(f.downloads, "eicar.com");
  writeFile(allowed, kEicar);
  ASSERT_TRUE(waitFor([&] { return f.timesAnalysed(allowed) == 1; }));
  Fixture::quietPeriod();
  EXPECT_TRUE(exists(allowed));
  EXPECT_TRUE(f.vaultList().empty());
  EXPECT_TRUE(f.events().empty());

  ASSERT_TRUE(scan::changeAllowList(*f.v.core, "remove", platform::sha256Hex(kEicar), "").ok());
  ASSERT_TRUE(scan::changeExclusions(*f.v.core, "add", "", ".com", f.v.home).ok());
  const std::string excluded = platform::joinPath(f.downloads, "other.com");
  writeFile(excluded, kEicar);
  Fixture::quietPeriod();
  EXPECT_TRUE(exists(excluded));
  EXPECT_TRUE(f.vaultList().empty());
}

// The watcher is off in every case, so only the switch under test can act; each case still expects
// exactly one analysis. A taken file must leave its folder, raise an event naming its guard and
// make one vault entry. The negatives show three things: the shield ignores a double extension,
// the double-extension blocker ignores a macro .docm, and the shield ignores macro text in a .txt.
TEST(Guard, BlockersActByTheirOwnSwitch) {
  const std::string macro = "Attribute VB_Name = \"x\"\nSub AutoOpen()\nDocument_Open\nEnd Sub\n";
  const struct {
    const char* what;
    bool watcher, doubleExt, macroShield;
    std::string name, content;
    bool taken;
    const char* guard;
  } kCases[] = {
      {"double extension, blocker on", false, true, false, "invoice.pdf.exe", "plain text", true, "double_ext_blocker"},
      {"right-to-left override, blocker on", false, true, false, "photo\xE2\x80\xAEgpj.exe", "plain", true,
       "double_ext_blocker"},
      {"double extension, blocker off", false, false, true, "invoice.pdf.exe", "plain text", false, ""},
      {"auto-run macro, shield on", false, false, true, "report.docm", macro, true, "office_macro_shield"},
      {"auto-run macro, shield off", false, true, false, "report.docm", macro, false, ""},
      {"auto-run macro in a plain text, shield on", false, false, true, "report.txt", macro, false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture per case, so the vault, events and counts start empty each time.
    Fixture f(c.watcher, c.doubleExt, c.macroShield);
    const std::string path = platform::joinPath(f.downloads, c.name);
    writeFile(path, c.content);
    ASSERT_TRUE(waitFor([&] { return f.timesAnalysed(path) == 1; }));
    if (c.taken) {
      ASSERT_TRUE(waitFor([&] { return !exists(path) && !f.events().empty(); }));
      const auto events = f.events();
      EXPECT_EQ(eventJson(events.back().seq, events.back().at, events.back().json)["guard"], c.guard);
      EXPECT_EQ(f.vaultList().size(), 1u);
    } else {
      Fixture::quietPeriod();
      EXPECT_TRUE(exists(path));
      EXPECT_TRUE(f.vaultList().empty());
    }
  }
}

// The list holds a missing folder, the vault's own folder and a blank entry, yet status shows one
// folder, so the other two are dropped. Until the folder exists it is reported as not watching,
// with an error other than "starting". Once the folder is created, it becomes watched without any
// refresh, and a signature file written there is taken.
TEST(Guard, MissingFolderIsReportedAndWatchedOnceItExists) {
  vault::testing::TempVault v;
  const std::string folder = platform::joinPath(v.home, "Incoming");
  {
    auto lock = v.core->lock();
    auto& s = v.core->stateLocked().Vardel;
    s.DownloadsWatcherActive = true;
    // The vault's own folder is never watched, whatever the list says.
    s.WatchedDirectories = std::vector<std::string>{"~/Incoming", v.core->vaultDir(), "  "};
    v.core->saveStateLocked();
  }
  GuardOptions o;
  o.homeDir = [home = v.home] { return home; };
  o.retry = 100ms;
  Guard guard(*v.core, std::move(o));
  ASSERT_TRUE(waitFor([&] {
    const auto s = guard.status();
    return s.folders.size() == 1 && !s.folders[0].watching && !s.folders[0].error.empty() &&
           s.folders[0].error != "starting";
  }));
  EXPECT_EQ(guard.status().folders[0].path, folder);
  ASSERT_TRUE(platform::makeDirs(folder));
  ASSERT_TRUE(waitFor([&] { return guard.status().folders[0].watching; }));
  const std::string path = platform::joinPath(folder, "eicar.com");
  writeFile(path, kEicar);
  ASSERT_TRUE(waitFor([&] { return !exists(path); }));
}

// The text is trimmed of surrounding whitespace, including "\r\n", but is otherwise kept as typed,
// case included. User info before "@" and bracketed IPv6 hosts are accepted. Rejected inputs:
// empty or blank text, a missing scheme, schemes other than http and https, a missing host, any
// text around the link, two links however they are joined, and a tab inside the link.
TEST(GuardNames, ClipboardTextIsOneWebLink) {
  const std::pair<const char*, const char*> links[] = {
      {"https://example.com", "https://example.com"},
      {"  HTTP://Example.COM/a?b=c#d \r\n", "HTTP://Example.COM/a?b=c#d"},
      {"https://paypal.com@evil.example/", "https://paypal.com@evil.example/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
  };
  for (const auto& [text, link] : links) EXPECT_EQ(singleWebLink(text), std::optional<std::string>(link)) << text;
  for (const char* text : {"", "   ", "example.com", "ftp://example.com", "https://", "http:///path",
                           "see https://example.com", "https://a.example https://b.example",
                           "https://a.example\nhttps://b.example", "https://a.examplehttps://b.example",
                           "mailto:someone@example.com", "javascript:alert(1)", "https://exa\tmple.com"}) {
    EXPECT_EQ(singleWebLink(text), std::nullopt) << text;
  }
}

// A quarantine gets a fixed title and the file name in the body, and a clipboard alert puts the
// URL in the body. A failure yields a notification, while a skip yields none.
TEST(GuardNames, NotificationTextFollowsTheEvent) {
  const auto quarantined = notificationFor(core::Json{{"action", "quarantined"},
                                                      {"fileName", "eicar.com"},
                                                      {"path", "/h/Downloads/eicar.com"},
                                                      {"verdict", "MALICIOUS"}});
  ASSERT_TRUE(quarantined);
  EXPECT_EQ(quarantined->title, "Threat moved to the vault");
  EXPECT_NE(quarantined->body.find("eicar.com"), std::string::npos);
  const auto link = notificationFor(core::Json{
      {"action", "alert"}, {"guard", "clipboard_url_guard"}, {"url", "http://x.top/"}, {"verdict", "MALICIOUS"}});
  ASSERT_TRUE(link);
  EXPECT_NE(link->body.find("http://x.top/"), std::string::npos);
  EXPECT_TRUE(notificationFor(core::Json{{"action", "failed"}, {"fileName", "a"}, {"error", "denied"}}));
  EXPECT_FALSE(notificationFor(core::Json{{"action", "skipped"}, {"fileName", "big.iso"}}));
}

// checkClipboardText is called directly while the watcher and blockers are off. It must record its
// event before returning, since events are read here without waiting. The clean link and the link
// inside a sentence store nothing. The risky link, trimmed, becomes one alert that is also passed
// to onEvent and kept as lastEvent.
TEST(Guard, RiskyClipboardLinkBecomesAnAlert) {
  Fixture f(false);
  f.guard->checkClipboardText("https://example.com/docs");          // clean
  f.guard->checkClipboardText("have a look: http://example.top/");  // not a bare link
  EXPECT_TRUE(f.events().empty());

  f.guard->checkClipboardText(" https://paypal.com@evil.example/login\n");
  const auto events = f.events();
  ASSERT_EQ(events.size(), 1u);
  const auto e = eventJson(events[0].seq, events[0].at, events[0].json);
  EXPECT_EQ(e["action"], "alert");
  EXPECT_EQ(e["guard"], "clipboard_url_guard");
  EXPECT_EQ(e["url"], "https://paypal.com@evil.example/login");
  EXPECT_EQ(e["verdict"], "MALICIOUS");
  EXPECT_EQ(f.raisedEvents(), std::vector<core::Json>{e});
  EXPECT_EQ(f.guard->status().lastEvent, e);
}

// The clipboard guard's switch against what this system offers.
TEST(Guard, ClipboardSwitchFollowsWhatTheSystemOffers) {
  // Turns on only ClipboardUrlGuard, then refreshes.
  Fixture f(false);
  {
    auto lock = f.v.core->lock();
    f.v.core->stateLocked().Vardel.ClipboardUrlGuard = true;
    f.v.core->saveStateLocked();
  }
  f.guard->refresh();
#ifdef _WIN32
  ASSERT_TRUE(waitFor([&] { return f.guard->status().clipboardWatching; }));
  EXPECT_TRUE(f.guard->status().clipboardAvailable);
  // Another program copies a phishing link.
  const std::wstring link = L"http://paypal.com@evil.example/login";
  // The link is copied together with its terminator, (size + 1) * sizeof(wchar_t) bytes. Once
  // SetClipboardData succeeds the system owns memory, so it is not freed here; the watch must then
  // raise an event for the link.
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (link.size() + 1) * sizeof(wchar_t));
  ASSERT_NE(memory, nullptr);
  std::memcpy(::GlobalLock(memory), link.c_str(), (link.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  ::CloseClipboard();
  ASSERT_TRUE(waitFor([&] { return !f.events().empty(); }));
  const auto e = eventJson(f.events()[0].seq, f.events()[0].at, f.events()[0].json);
  EXPECT_EQ(e["guard"], "clipboard_url_guard");
  EXPECT_EQ(e["url"], "http://paypal.com@evil.example/login");
#else
  // No display server is used: the wish is kept, the guard says why it cannot act.
  const auto s = f.guard->status();
  // Without a watchable clipboard, status reports it unavailable with a reason, while the saved
  // switch stays true.
  EXPECT_FALSE(s.clipboardAvailable);
  EXPECT_FALSE(s.clipboardWatching);
  EXPECT_FALSE(s.clipboardUnavailableReason.empty());
  {
    auto lock = f.v.core->lock();
    EXPECT_TRUE(f.v.core->stateLocked().Vardel.ClipboardUrlGuard);
  }
#endif
  // Off ends the watch.
  {
    auto lock = f.v.core->lock();
    f.v.core->stateLocked().Vardel.ClipboardUrlGuard = false;
    f.v.core->saveStateLocked();
  }
  // Turning the switch off and refreshing must stop the watch.
  f.guard->refresh();
  EXPECT_TRUE(waitFor([&] { return !f.guard->status().clipboardWatching; }));
}

}  // namespace
}  // namespace host::guard
