/*
 * Tests the state routes by calling their handlers on a `RouteFixture`, which gives each test a
 * fresh data directory and core. They check the keys and values of each reply, and that what
 * `local_store.json` holds agrees with the reply. They also check that the start-at-login switch
 * follows the real login entry rather than only the saved flag.
 */
#include <gtest/gtest.h>

#include "api/handlers.h"
#include "api/route_test_support.h"
#include "platform/paths.h"
#include "vault/vault.h"

namespace host::api {
namespace {

using testing::bodyJson;
using testing::keysOf;
using testing::RouteFixture;

TEST(StateRoute, FreshDirectoryShowsTheDefaults) {
  RouteFixture f;
  Response w = f.call(handleState, "GET", "");
  ASSERT_EQ(w.status, 200);
  const core::Json j = bodyJson(w);
  // Keys come back sorted. A fresh directory has nothing to report, so no "notice" key appears.
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"guard", "modules", "quarantine", "rulePack", "scanHistory", "vardel"}));
  EXPECT_EQ(j["scanHistory"], core::Json::array());
  EXPECT_EQ(j["quarantine"], core::Json::array());
  EXPECT_EQ(j["modules"].size(), 7u);
  EXPECT_EQ(j["rulePack"]["rules"].size(), 24u);
  EXPECT_FALSE(j["rulePack"]["rules"][0]["patterns"].empty());
  const core::Json& v = j["vardel"];
  EXPECT_EQ(v["downloads_watcher_active"], true);
  EXPECT_EQ(v["start_at_login"], false);
  EXPECT_EQ(v["update_channel"], "stable");
  EXPECT_EQ(v["watched_directories"], (core::Json{"~/Downloads", "~/Desktop"}));
  EXPECT_EQ(v["total_rules_loaded"], 24);
  // The status reports the same signature version as the rule pack it loaded.
  EXPECT_EQ(v["signature_version"], j["rulePack"]["version"]);
  EXPECT_FALSE(platform::pathExists(f.dataDir + "/local_store.json"));  // a read writes nothing
}

TEST(StateRoute, ADamagedStoreIsNamedInANoticeOnTheStateReply) {
  RouteFixture f;
  // A history entry of the wrong shape makes the stored file unreadable as state. After `restart`
  // the file is kept aside and named in the notice.
  ASSERT_TRUE(platform::writeFile(f.dataDir + "/local_store.json", "{\"scan_history\": [{\"id\": 7}]}"));
  f.restart();
  const core::Json j = bodyJson(f.call(handleState, "GET", ""));
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"guard", "modules", "notice", "quarantine", "rulePack", "scanHistory",
                                                 "vardel"}));
  const std::string notice = j["notice"];
  EXPECT_NE(notice.find("kept aside as local_store.json.damaged-"), std::string::npos) << notice;
  // The notice must stay one line, because the page shows it as a single line.
  EXPECT_EQ(notice.find('\n'), std::string::npos);
}

TEST(StateRoute, CleanCacheCountIsFreshOnRead) {
  RouteFixture f;
  // One clean-cache entry is committed behind the handler's back. The state read still counts it,
  // because `handleState` refreshes derived values before replying.
  ASSERT_TRUE(f.core->store().commitScans({{}, {{std::string(64, 'a'), "2026-01-01T00:00:00Z"}}, {}}).ok());
  EXPECT_EQ(bodyJson(f.call(handleState, "GET", ""))["vardel"]["clean_cache_entries"], 1);
}

// Each case starts from a fresh fixture, and the expected status is the default with at most one
// field changed. Keys match case-sensitively ("Downloads", "BETA"). A non-text channel fails the
// field reader, so `readTextFields` clears both fields and the key is lost too.
TEST(VardelToggle, KeysChannelAndUndecodableBodies) {
  const struct {
    const char* body;
    const char* field;  // the status key expected to change, or nullptr
    core::Json want;
  } kCases[] = {
      {R"({"key":"downloads"})", "downloads_watcher_active", false},
      {R"({"key":"clipboard"})", "clipboard_url_guard_active", false},
      {R"({"key":"macro"})", "office_macro_shield_active", false},
      {R"({"key":"double_ext"})", "double_ext_blocker_active", false},
      {R"({"key":"start_at_login"})", "start_at_login", true},
      {R"({"key":"channel","channel":"beta"})", "update_channel", "beta"},
      {R"({"key":"channel","channel":"BETA"})", nullptr, nullptr},
      {R"({"key":"beta"})", nullptr, nullptr},
      {R"({"key":"Downloads"})", nullptr, nullptr},
      {R"({"key":"downloads","channel":7})", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"not json", nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    RouteFixture f;
    core::Json want = bodyJson(f.call(handleState, "GET", ""))["vardel"];
    if (c.field) want[c.field] = c.want;
    Response w = f.call(handleVardelToggle, "POST", c.body);
    ASSERT_EQ(w.status, 200);
    EXPECT_EQ(bodyJson(w), want);
    // Saved even when nothing changed, and what was saved is what the reply said.
    auto stored = core::parseJson(platform::readFile(f.dataDir + "/local_store.json").value_or(""));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["vardel"], want);
  }
}

// A channel value that is not accepted puts the channel back to "stable". Switching "downloads"
// twice brings it back to its default.
TEST(VardelToggle, ChannelBackToStableAndSwitchTwiceRestores) {
  RouteFixture f;
  f.call(handleVardelToggle, "POST", R"({"key":"channel","channel":"beta"})");
  EXPECT_EQ(bodyJson(f.call(handleVardelToggle, "POST", R"({"key":"channel","channel":"x"})"))["update_channel"],
            "stable");
  f.call(handleVardelToggle, "POST", R"({"key":"downloads"})");
  EXPECT_EQ(bodyJson(f.call(handleVardelToggle, "POST", R"({"key":"downloads"})"))["downloads_watcher_active"], true);
}

TEST(VardelToggle, StartAtLoginWritesTheEntryAndReadsWhatIsThere) {
  RouteFixture f;
  const platform::LoginStart entry = f.loginStart();
  const auto state = [&] { return bodyJson(f.call(handleState, "GET", "")); };
  // The login entry is reported under "guard" with where it would live, even while absent.
  EXPECT_EQ(state()["guard"]["startAtLogin"], (core::Json{{"present", false}, {"where", entry.where()}}));

  EXPECT_EQ(bodyJson(f.call(handleVardelToggle, "POST", R"({"key":"start_at_login"})"))["start_at_login"], true);
  EXPECT_TRUE(entry.present());
  EXPECT_EQ(state()["vardel"]["start_at_login"], true);
  EXPECT_EQ(state()["guard"]["startAtLogin"]["present"], true);

  ASSERT_TRUE(entry.remove().ok());  // as a user removing it by hand
  // Both views follow the entry as it stands on disk, because each state read reflects the login
  // entry before building the reply.
  EXPECT_EQ(state()["vardel"]["start_at_login"], false);
  EXPECT_EQ(state()["guard"]["startAtLogin"]["present"], false);
  // The next switch goes from what is there: on again.
  EXPECT_EQ(bodyJson(f.call(handleVardelToggle, "POST", R"({"key":"start_at_login"})"))["start_at_login"], true);
  EXPECT_TRUE(entry.present());

  // The third switch turns it off, removes the entry and saves false.
  EXPECT_EQ(bodyJson(f.call(handleVardelToggle, "POST", R"({"key":"start_at_login"})"))["start_at_login"], false);
  EXPECT_FALSE(entry.present());
  auto stored = core::parseJson(platform::readFile(f.dataDir + "/local_store.json").value_or(""));
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["vardel"]["start_at_login"], false);
}

// When writing the login entry fails, the switch stays off and the failure text comes back
// alongside. `handleVardelToggle` adds `start_at_login_error` only when that text is non-empty.
TEST(VardelToggle, StartAtLoginFailureIsReportedNotClaimed) {
  RouteFixture f;
  f.ctx->loginStart = std::make_shared<const platform::LoginStart>(f.loginStart(""));  // own path unknown
  const core::Json reply = bodyJson(f.call(handleVardelToggle, "POST", R"({"key":"start_at_login"})"));
  EXPECT_EQ(reply["start_at_login"], false);
  EXPECT_EQ(reply["start_at_login_error"], "the program's own path is unknown");
  EXPECT_EQ(bodyJson(f.call(handleState, "GET", ""))["vardel"]["start_at_login"], false);
}

// "usb-drive-guard" switches nothing, like an unknown id, a non-text id or a broken body; each
// still gets the defaults back with a 200.
TEST(ModulesToggle, OnlyShippedModulesSwitch) {
  const struct {
    const char* body;
    int toggles;  // how many times the body is sent
    int index;    // catalogue entry expected to differ from the default, or -1
    bool enabled;
    const char* status;
  } kCases[] = {
      {R"({"id":"av-engine"})", 1, 0, false, "DISABLED"},
      {R"({"id":"av-engine"})", 2, 0, true, "SHIPPED_ACTIVE"},
      {R"({"id":"quarantine-vault"})", 1, 3, false, "DISABLED"},
      {R"({"id":"usb-drive-guard"})", 1, -1, false, nullptr},
      {R"({"id":"no-such-module"})", 1, -1, false, nullptr},
      {R"({"id":7})", 1, -1, false, nullptr},
      {"{", 1, -1, false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.body) + " x" + std::to_string(c.toggles));
    RouteFixture f;
    core::Json want = bodyJson(f.call(handleState, "GET", ""))["modules"];
    if (c.index >= 0) {
      want[c.index]["enabled"] = c.enabled;
      want[c.index]["status"] = c.status;
    }
    Response w;
    // Only the last reply is checked, so two toggles show the state after both.
    for (int i = 0; i < c.toggles; ++i) w = f.call(handleModulesToggle, "POST", c.body);
    ASSERT_EQ(w.status, 200);
    EXPECT_EQ(bodyJson(w), want);
    // The store file exists after every case, including those that changed nothing.
    EXPECT_TRUE(platform::pathExists(f.dataDir + "/local_store.json"));
  }
}

TEST(ModulesToggle, EveryEntryWithTheIdSwitches) {
  RouteFixture f;
  {
    auto lock = f.core->lock();
    auto& modules = f.core->stateLocked().Modules;
    // The first entry is duplicated, to show that a toggle switches every entry carrying the id,
    // not only the first.
    modules.push_back(modules.front());
  }
  const core::Json reply = bodyJson(f.call(handleModulesToggle, "POST", R"({"id":"av-engine"})"));
  ASSERT_EQ(reply.size(), 8u);
  EXPECT_EQ(reply[0]["enabled"], false);
  EXPECT_EQ(reply[7]["enabled"], false);
  EXPECT_EQ(reply[7]["status"], "DISABLED");
}

// The setup holds a quarantined specimen, start-at-login turned on and one clean-cache entry, so
// that erasing can be seen to remove findings but keep settings.
TEST(EraseData, PostOnlyAndKeepsSettings) {
  RouteFixture f;
  vault::QuarantineRequest req;
  req.SHA256 = "abc";
  auto created = vault::quarantineSpecimen(*f.core, req, f.home);
  ASSERT_TRUE(created.ok());
  const std::string id = created.value()->front().ID;
  f.call(handleVardelToggle, "POST", R"({"key":"start_at_login"})");
  ASSERT_TRUE(f.core->store().commitScans({{}, {{std::string(64, 'a'), "t"}}, {}}).ok());

  for (const char* method : {"GET", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    // `f.route` goes through the router, where the route's method list answers any other method
    // with 405 and an empty body before the handler runs.
    Response w = f.route(method, "/api/local/erase-data");
    EXPECT_EQ(w.status, 405);
    EXPECT_TRUE(w.body.empty());
  }
  // The refused methods left the specimen's vault file in place.
  EXPECT_TRUE(platform::pathExists(f.core->vaultDir() + "/" + id + ".cvq"));

  Response w = f.call(handleEraseData, "POST", "");
  ASSERT_EQ(w.status, 200);
  const core::Json j = bodyJson(w);
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"erased", "vardel"}));
  EXPECT_EQ(j["erased"], true);
  // The clean cache is emptied while the start-at-login setting survives the erase.
  EXPECT_EQ(j["vardel"]["clean_cache_entries"], 0);
  EXPECT_EQ(j["vardel"]["start_at_login"], true);
  EXPECT_FALSE(platform::pathExists(f.core->vaultDir() + "/" + id + ".cvq"));
  const core::Json state = bodyJson(f.call(handleState, "GET", ""));
  EXPECT_EQ(state["quarantine"], core::Json::array());
  // Modules are settings too: all seven catalogue entries remain.
  EXPECT_EQ(state["modules"].size(), 7u);
}

}  // namespace
}  // namespace host::api
