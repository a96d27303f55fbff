/*
 * Checks the events route and the guard status that it and the state route report, calling the
 * handlers directly through RouteFixture. The first test stores three alert events and pages
 * through them by sequence number, including malformed "after" values. The second attaches a real
 * guard whose home folder is the fixture's, then watches its status change as the watching
 * switches are flipped off and one back on.
 */
#include <gtest/gtest.h>

#include <thread>

#include "api/handlers.h"
#include "api/route_test_support.h"
#include "guard/guard.h"
#include "platform/paths.h"

namespace host::api {
namespace {

using namespace std::chrono_literals;
using testing::bodyJson;
using testing::RouteFixture;

// Polls pred every 20 ms and gives up after 120 s, since the guard's status changes do not show at
// once.
template <typename Pred>
bool waitFor(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(EventsRoute, EventsAfterASequenceNumberWithTheGuardStatus) {
  RouteFixture f;
  for (int i = 1; i <= 3; ++i) {
    const std::string stored = core::encodeReply(
        core::sortedObject({{"action", "alert"}, {"path", "/d/f" + std::to_string(i)}, {"verdict", "SUSPICIOUS"}}));
    // Timestamps differ in their last second digit; the store assigns the sequence numbers.
    ASSERT_TRUE(f.core->store().appendEvent("2026-01-01T00:00:0" + std::to_string(i) + "Z", "alert", stored).ok());
  }
  const core::Json all = bodyJson(f.call(handleEvents, "GET", "", "/api/local/events"));
  ASSERT_EQ(all["events"].size(), 3u);
  EXPECT_EQ(all["lastSeq"], all["events"][2]["seq"]);
  EXPECT_EQ(all["events"][0]["path"], "/d/f1");
  EXPECT_EQ(all["events"][0]["at"], "2026-01-01T00:00:01Z");
  EXPECT_EQ(all["events"][0]["action"], "alert");
  EXPECT_EQ(all["guard"]["running"], false);  // no guard in this context
  // The clipboard link guard's availability is the system's, whatever the switch says.
  const core::Json clipboard = all["guard"]["clipboard"];
  EXPECT_EQ(clipboard["running"], false);
#ifdef _WIN32
  EXPECT_EQ(clipboard["available"], true);
  EXPECT_FALSE(clipboard.contains("reason"));
#else
  EXPECT_EQ(clipboard["available"], false);
  EXPECT_FALSE(clipboard["reason"].get<std::string>().empty());
#endif

  // Sequence numbers come from the store, so the test reads the first one back instead of assuming
  // a value.
  const std::int64_t first = all["events"][0]["seq"];
  const core::Json later =
      bodyJson(f.call(handleEvents, "GET", "", "/api/local/events?after=" + std::to_string(first)));
  ASSERT_EQ(later["events"].size(), 2u);
  EXPECT_EQ(later["events"][0]["path"], "/d/f2");
  const core::Json none =
      bodyJson(f.call(handleEvents, "GET", "", "/api/local/events?after=" + std::to_string(first + 2)));
  EXPECT_TRUE(none["events"].empty());
  EXPECT_EQ(none["lastSeq"], first + 2);  // nothing new: the caller's number comes back

  // Each is refused with 400: text that is not a number, a negative number, and a number with
  // trailing characters.
  for (const char* bad : {"?after=x", "?after=-1", "?after=1x"}) {
    EXPECT_EQ(f.call(handleEvents, "GET", "", std::string("/api/local/events") + bad).status, 400) << bad;
  }
}

TEST(EventsRoute, TheSettingsRouteStartsAndStopsTheWatching) {
  RouteFixture f;
  // Only Downloads is created, so Desktop is missing: listed second, not watched, and with an
  // error.
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(f.home, "Downloads")));
  guard::GuardOptions o;
  o.homeDir = [home = f.home] { return home; };
  // Attached to the context so that the state route reports this guard's status.
  f.ctx->guard = std::make_shared<guard::Guard>(*f.core, std::move(o));
  const auto watched = [&] { return bodyJson(f.call(handleState, "GET", ""))["guard"]; };
  // The watcher is on by default: Downloads is watched (Desktop is missing and retried).
  ASSERT_TRUE(waitFor([&] {
    const core::Json g = watched();
    return g["running"] == true && g["folders"].size() == 2u && g["folders"][0]["watching"] == true;
  })) << watched().dump();
  EXPECT_EQ(watched()["folders"][0]["path"], platform::joinPath(f.home, "Downloads"));
  EXPECT_EQ(watched()["folders"][1]["watching"], false);
  EXPECT_FALSE(watched()["folders"][1]["error"].get<std::string>().empty());

  // Every switch that watches turned off: nothing is watched any more.
  const core::Json vardel = bodyJson(f.call(handleState, "GET", ""))["vardel"];
  for (const auto& [key, field] :
       {std::pair{"downloads", "downloads_watcher_active"}, std::pair{"macro", "office_macro_shield_active"},
        std::pair{"double_ext", "double_ext_blocker_active"}}) {
    // Each toggle post flips its switch, so only the switches that are on are posted.
    if (vardel[field] == true) {
      ASSERT_EQ(f.call(handleVardelToggle, "POST", std::string(R"({"key":")") + key + "\"}").status, 200);
    }
  }
  ASSERT_TRUE(waitFor([&] { return watched()["running"] == false; })) << watched().dump();
  EXPECT_TRUE(watched()["folders"].empty());
  // Turning on the double-extension blocker alone must start the watching again.
  ASSERT_EQ(f.call(handleVardelToggle, "POST", R"({"key":"double_ext"})").status, 200);
  ASSERT_TRUE(waitFor([&] { return watched()["running"] == true; }));  // a blocker alone watches too
  f.ctx->guard.reset();
}

}  // namespace
}  // namespace host::api
