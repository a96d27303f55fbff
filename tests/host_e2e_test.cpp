#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "core/json_codec.h"
#include "tests/support/host_process.h"

namespace host::testing {
namespace {

using namespace std::chrono_literals;

TEST(HostBinary, StartsServesAndHandsASecondLaunchOver) {
  if (auto busy = findServingPort(0ms)) {
    GTEST_SKIP() << "port " << *busy << " already serves a ping: another instance runs on this machine";
  }
  IsolatedHome firstHome;
  HostProcess first(CV_HOST_BINARY, firstHome);
  auto port = findServingPort(10s);
  ASSERT_TRUE(port.has_value()) << "the host never answered its ping";

  auto ping = rawRequest(*port, "GET", "/api/local/ping");
  auto json = core::parseObject(ping.body);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["ruleCount"], 24);
  EXPECT_EQ((*json)["rulePackVersion"], "2026.11.17.1");
  const std::string token = (*json)["launchToken"];

  EXPECT_EQ(rawRequest(*port, "POST", "/api/local/heartbeat", {{"X-Vardel-Token", token}}).body, "{\"ok\":true}\n");
  EXPECT_EQ(rawRequest(*port, "POST", "/api/local/heartbeat", {{"X-Vardel-Token", "stale"}}).status, 401);

  auto index = rawRequest(*port, "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.header("Content-Security-Policy").rfind("default-src 'self' https://", 0), 0u);
  EXPECT_NE(index.body.find("id=\"root\""), std::string::npos);

  // The data directory and the key exist; the store waits for the first change.
  EXPECT_EQ(std::filesystem::file_size(firstHome.dataDir() / "vault.key"), 32u);
  EXPECT_TRUE(std::filesystem::is_directory(firstHome.dataDir() / "Quarantine"));
  EXPECT_FALSE(std::filesystem::exists(firstHome.dataDir() / "local_store.json"));

  // The window opened on this instance's base URL with the application flags.
  const std::string base = "http://127.0.0.1:" + std::to_string(*port);
  EXPECT_TRUE(firstHome.waitStarted("--app=" + base + "\n--window-size=1380,880\n--no-first-run\n", 5s));

  IsolatedHome secondHome;
  HostProcess second(CV_HOST_BINARY, secondHome);
  auto status = second.waitExit(10s);
  ASSERT_TRUE(status.has_value()) << "a second launch must hand over and end";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(secondHome.dataDir()));
  EXPECT_TRUE(secondHome.waitStarted("--app=" + base, 5s));
  EXPECT_EQ(rawRequest(*port, "GET", "/api/local/ping").status, 200);  // the first one serves on
}

// The process killed outright in the middle of a scan job: everything it acknowledged is
// there when the data folder is opened again, and the database opens as it is.
TEST(HostBinary, KilledDuringAJobKeepsWhatItAcknowledged) {
  if (auto busy = findServingPort(0ms)) {
    GTEST_SKIP() << "port " << *busy << " already serves a ping: another instance runs on this machine";
  }
  IsolatedHome home;
  const std::filesystem::path tree = home.root / "tree";
  for (int i = 0; i < 3000; ++i) {
    const auto dir = tree / ("d" + std::to_string(i % 30));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / ("f" + std::to_string(i) + ".txt")) << std::string(2000 + i, 'a' + i % 26);
  }
  const std::string sha(64, 'c');
  std::string jobId;
  {
    HostProcess host(CV_HOST_BINARY, home);
    auto port = findServingPort(10s);
    ASSERT_TRUE(port.has_value());
    const std::string token = (*core::parseObject(rawRequest(*port, "GET", "/api/local/ping").body))["launchToken"];
    const std::vector<std::pair<std::string, std::string>> auth{{"X-Vardel-Token", token}};
    const auto post = [&](const std::string& path, const std::string& body) {
      return rawRequest(*port, "POST", path, auth, body);
    };
    ASSERT_EQ(post("/api/local/allowlist", R"({"op":"add","sha256":")" + sha + R"(","filename":"tool.exe"})").status,
              200);
    ASSERT_EQ(post("/api/local/exclusions", R"({"op":"add","extension":".iso"})").status, 200);
    ASSERT_EQ(post("/api/local/quarantine", R"({"filename":"x.bin","sha256":")" + sha + R"("})").status, 200);
    ASSERT_EQ(post("/api/local/vardel/toggle", R"({"key":"start_at_login"})").status, 200);
    auto started = post("/api/local/scan-jobs", R"({"paths":[")" + tree.string() + R"("]})");
    ASSERT_EQ(started.status, 202) << started.body;
    jobId = (*core::parseObject(started.body))["id"];
    for (int i = 0; i < 3000; ++i) {
      auto job = core::parseObject(rawRequest(*port, "GET", "/api/local/scan-jobs/" + jobId, auth).body);
      if (job && (*job)["filesDone"].get<int>() >= 200) break;
      std::this_thread::sleep_for(5ms);
    }
    host.stop();  // SIGKILL, mid-job
  }
  core::DesktopCore reopened(home.dataDir().string(), core::embeddedRulePackText());
  EXPECT_TRUE(reopened.store().persistent());
  EXPECT_TRUE(reopened.store().movedAside().empty());
  const auto allowed = reopened.store().allowEntry(sha);
  ASSERT_TRUE(allowed.has_value());
  EXPECT_EQ(allowed->filename, "tool.exe");
  EXPECT_EQ(reopened.store().exclusions()->extensions, std::vector<std::string>{".iso"});
  auto lock = reopened.lock();
  ASSERT_TRUE(reopened.stateLocked().Quarantine.has_value());
  ASSERT_EQ(reopened.stateLocked().Quarantine->size(), 1u);
  EXPECT_TRUE(reopened.stateLocked().Vardel.StartAtLogin);
  EXPECT_LE(reopened.store().resultCount(), 3000);
}

}  // namespace
}  // namespace host::testing
