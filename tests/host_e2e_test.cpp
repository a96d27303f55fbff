#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_EQ((*json)["rulePackVersion"], "2026.12.15.1");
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

}  // namespace
}  // namespace host::testing
