#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "core/desktop_core.h"
#include "core/embedded.h"
#include "core/json_codec.h"
#include "platform/crypto.h"
#include "tests/support/host_process.h"

namespace host::testing {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HostBinary, StartsServesAndHandsASecondLaunchOver) {
  if (auto busy = findServingPort(0ms)) {
    GTEST_SKIP() << "port " << *busy << " already serves a ping: another instance runs on this machine";
  }
  IsolatedHome firstHome;
  HostProcess first(CV_HOST_BINARY, firstHome);
  auto port = findServingPort(10s);
  ASSERT_TRUE(port.has_value()) << "the host never answered its ping";

  auto json = core::parseObject(rawRequest(*port, "GET", "/api/local/ping").body);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["ruleCount"], 24);
  EXPECT_EQ((*json)["rulePackVersion"], "2026.12.15.1");
  EXPECT_FALSE(json->contains("launchToken"));  // any local process may ask; none is given the token

  // The window opened on this instance's base URL with the application flags, its one-time
  // value in the fragment; the ping exchanges that value for the token once.
  const std::string base = "http://127.0.0.1:" + std::to_string(*port);
  const std::string window = firstHome.windowUrl(*port, 5s);
  ASSERT_FALSE(window.empty()) << firstHome.startedLog();
  EXPECT_TRUE(firstHome.waitStarted("--app=" + window + "\n--window-size=1380,880\n--no-first-run\n", 5s));
  const std::string token = exchangeForToken(*port, window);
  ASSERT_EQ(token.size(), 48u);
  EXPECT_EQ(exchangeForToken(*port, window), "");  // used up

  EXPECT_EQ(rawRequest(*port, "POST", "/api/local/heartbeat", {{"X-Vardel-Token", token}}).body, "{\"ok\":true}\n");
  EXPECT_EQ(rawRequest(*port, "POST", "/api/local/heartbeat", {{"X-Vardel-Token", "stale"}}).status, 401);

  auto index = rawRequest(*port, "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.header("Content-Security-Policy").rfind("default-src 'self' https://", 0), 0u);
  EXPECT_NE(index.body.find("id=\"root\""), std::string::npos);

  // The data directory and the key exist; the store waits for the first change. The instance
  // file a second launch of this user reads is the owner's alone.
  EXPECT_EQ(std::filesystem::file_size(firstHome.dataDir() / "vault.key"), 32u);
  EXPECT_TRUE(std::filesystem::is_directory(firstHome.dataDir() / "Quarantine"));
  EXPECT_FALSE(std::filesystem::exists(firstHome.dataDir() / "local_store.json"));
  const auto perms = std::filesystem::status(firstHome.dataDir() / "instance.json").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Another user (another data folder): handed over as before, but without any token.
  IsolatedHome secondHome;
  HostProcess second(CV_HOST_BINARY, secondHome);
  auto status = second.waitExit(10s);
  ASSERT_TRUE(status.has_value()) << "a second launch must hand over and end";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(secondHome.dataDir()));
  EXPECT_TRUE(secondHome.waitStarted("--app=" + base + "\n", 5s)) << secondHome.startedLog();

  // The same user again: the window opens on the running instance with a fresh ticket.
  HostProcess again(CV_HOST_BINARY, firstHome);
  status = again.waitExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  const std::string handed = firstHome.windowUrl(*port, 5s, window);
  ASSERT_NE(handed, "");
  EXPECT_EQ(exchangeForToken(*port, handed), token);
  EXPECT_EQ(rawRequest(*port, "GET", "/api/local/ping").status, 200);  // the first one serves on
}

// Started at login: serves and guards without a window; opening the program later shows the
// window on that instance, and the start-at-login switch writes the entry that starts it so.
TEST(HostBinary, BackgroundLaunchServesWithoutAWindowAndALaterLaunchOpensOne) {
  if (auto busy = findServingPort(0ms)) {
    GTEST_SKIP() << "port " << *busy << " already serves a ping: another instance runs on this machine";
  }
  IsolatedHome home;
  HostProcess background(CV_HOST_BINARY, home, {"--background"});
  auto port = findServingPort(10s);
  ASSERT_TRUE(port.has_value()) << "the host never answered its ping";

  HostProcess opened(CV_HOST_BINARY, home);
  auto status = opened.waitExit(10s);
  ASSERT_TRUE(status.has_value()) << "a launch beside a background instance must hand over and end";
  EXPECT_EQ(*status, 0);
  const std::string window = home.windowUrl(*port, 5s);
  ASSERT_FALSE(window.empty()) << home.startedLog();
  const std::string log = home.startedLog();
  EXPECT_EQ(log.find("--app="), log.rfind("--app=")) << "only the later launch opens a window: " << log;
  const std::string token = exchangeForToken(*port, window);
  ASSERT_EQ(token.size(), 48u);

  const auto entry = home.home() / ".config" / "autostart" / "corvane-vardel.desktop";
  const std::vector<std::pair<std::string, std::string>> auth{{"X-Vardel-Token", token}};
  auto on = rawRequest(*port, "POST", "/api/local/vardel/toggle", auth, R"({"key":"start_at_login"})");
  ASSERT_EQ(on.status, 200);
  EXPECT_EQ((*core::parseObject(on.body))["start_at_login"], true);
  const std::string exec =
      "\nExec=\"" + std::filesystem::canonical(CV_HOST_BINARY).string() + "\" --background\n";
  EXPECT_NE(readText(entry).find(exec), std::string::npos) << readText(entry);

  std::filesystem::remove(entry);  // by hand
  auto state = core::parseObject(rawRequest(*port, "GET", "/api/local/state", auth).body);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ((*state)["vardel"]["start_at_login"], false);
  EXPECT_EQ((*state)["guard"]["startAtLogin"]["present"], false);
}

// Two launches of one user at the same moment: one serves, the other hands over to it and
// ends; they never both work on the data folder. A large store keeps the first one from
// answering for a while, so the second does not see it on its port and binds the next one.
TEST(HostBinary, TwoProcessesOnOneDataFolderExactlyOneServes) {
  if (auto busy = findServingPort(0ms)) GTEST_SKIP() << "port " << *busy << " already serves a ping";
  IsolatedHome home;
  std::filesystem::create_directories(home.dataDir());
  {
    core::Json history = core::Json::array();
    for (int i = 0; i < 20'000; ++i) {
      history.push_back(core::Json{{"id", "scan-" + std::to_string(i)},
                                   {"filename", "file-" + std::to_string(i) + ".bin"},
                                   {"sha256", platform::sha256Hex(std::to_string(i))},
                                   {"engine_mode", std::string(200, 'e')}});
    }
    std::ofstream(home.dataDir() / "local_store.json") << core::Json{{"scan_history", history}}.dump();
  }
  HostProcess a(CV_HOST_BINARY, home), b(CV_HOST_BINARY, home);
  auto port = findServingPort(60s);
  ASSERT_TRUE(port.has_value());

  std::optional<int> exitA, exitB;
  const auto deadline = std::chrono::steady_clock::now() + 45s;
  while (!exitA && !exitB && std::chrono::steady_clock::now() < deadline) {
    exitA = a.waitExit(50ms);
    if (!exitA) exitB = b.waitExit(50ms);
  }
  ASSERT_TRUE(exitA.has_value() != exitB.has_value()) << "exactly one of the two must end";
  EXPECT_EQ(exitA.value_or(exitB.value_or(-1)), 0);
  int serving = 0;
  for (std::uint16_t p = 17420; p <= 17425; ++p) serving += rawRequest(p, "GET", "/api/local/ping").status == 200;
  EXPECT_EQ(serving, 1);
  // Both windows show the one that serves. The window programs run detached, so on a busy
  // machine their records come in a while after the hand-over.
  const std::string prefix = "--app=http://127.0.0.1:" + std::to_string(*port) + "/#token=";
  std::string log;
  for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    log = home.startedLog();
    if (log.find(prefix) != log.rfind(prefix)) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(log.find(prefix), log.rfind(prefix)) << log;
  EXPECT_TRUE(exchangeForToken(*port, home.windowUrl(*port, 1s)).size() == 48u);
}

// The process killed at random moments while specimens go into the vault and come back out:
// after each restart every specimen is in its place or listed in the vault with a container
// that gives it back, and nothing is left half done.
TEST(HostBinary, KilledAnywhereDuringIntakeOrRestoreLosesNothing) {
  if (auto busy = findServingPort(0ms)) GTEST_SKIP() << "port " << *busy << " already serves a ping";
  IsolatedHome home;
  const auto downloads = home.home() / "Downloads";
  std::filesystem::create_directories(downloads);
  std::map<std::string, std::string> specimens;  // path -> content
  std::mt19937 random(20261216);
  constexpr int kRounds = 12;

  std::string lastWindow;
  const auto startHost = [&](std::unique_ptr<HostProcess>& host) -> std::pair<std::uint16_t, std::string> {
    host = std::make_unique<HostProcess>(CV_HOST_BINARY, home);
    auto port = findServingPort(20s);
    if (!port) return {0, ""};
    lastWindow = home.windowUrl(*port, 10s, lastWindow);
    return {*port, exchangeForToken(*port, lastWindow)};
  };
  const auto vaultList = [](std::uint16_t port, const std::string& token) {
    return core::parseJson(rawRequest(port, "GET", "/api/local/quarantine", {{"X-Vardel-Token", token}}).body)
        .value_or(core::Json());
  };

  std::unique_ptr<HostProcess> host;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto [port, token] = startHost(host);
    ASSERT_NE(port, 0);
    ASSERT_EQ(token.size(), 48u);

    // Traffic until the kill: new specimens in, the oldest entry back out.
    std::atomic<bool> stop{false};
    std::thread traffic([&, port = port, token = token] {
      for (int i = 0; !stop; ++i) {
        const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i) + ".exe";
        const auto path = (downloads / name).string();
        const std::string content = "MZ round " + std::to_string(round) + " item " + std::to_string(i) +
                                    std::string(20000 + 997 * i, static_cast<char>('a' + i % 26));
        std::ofstream(path, std::ios::binary) << content;
        specimens[path] = content;
        const core::Json body{{"filename", name},
                              {"local_path", path},
                              {"sha256", platform::sha256Hex(content)},
                              {"verdict", "MALICIOUS"}};
        rawRequest(port, "POST", "/api/local/quarantine", {{"X-Vardel-Token", token}}, body.dump());
        const core::Json list = vaultList(port, token);
        if (list.is_array() && !list.empty()) {
          rawRequest(port, "POST", "/api/local/quarantine/restore", {{"X-Vardel-Token", token}},
                     core::Json{{"id", list.back()["id"]}}.dump());
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(random)));
    host->stop();  // kill -9
    stop = true;
    traffic.join();

    std::tie(port, token) = startHost(host);
    ASSERT_NE(port, 0);
    const core::Json list = vaultList(port, token);
    ASSERT_TRUE(list.is_array() || list.is_null());
    std::map<std::string, std::string> listed;  // path -> sha256
    if (list.is_array()) {
      for (const auto& e : list) listed[e["original_path"]] = e["sha256"];
    }
    for (const auto& [path, content] : specimens) {
      SCOPED_TRACE(path);
      const bool inPlace = std::filesystem::exists(path) && readText(path) == content;
      const bool inVault = listed.count(path) && listed[path] == platform::sha256Hex(content);
      EXPECT_TRUE(inPlace || inVault) << "lost: neither in place nor in the vault";
    }
    const std::string store = readText(home.dataDir() / "local_store.json");
    for (const char* state : {"\"SEALING\"", "\"RESTORED\"", "\"DELETING\""}) {
      EXPECT_EQ(store.find(state), std::string::npos) << state << " left in the store";
    }
    host->stop();
  }

  // Everything the vault holds comes back, byte for byte; no staging copy is left anywhere.
  auto [port, token] = startHost(host);
  ASSERT_NE(port, 0);
  for (core::Json list = vaultList(port, token); list.is_array() && !list.empty(); list = vaultList(port, token)) {
    const auto reply = rawRequest(port, "POST", "/api/local/quarantine/restore", {{"X-Vardel-Token", token}},
                                  core::Json{{"id", list.front()["id"]}}.dump());
    ASSERT_EQ(reply.status, 200);
    ASSERT_NE(core::parseJson(reply.body).value_or(core::Json()), list) << "a restore that does nothing";
  }
  for (const auto& [path, content] : specimens) EXPECT_EQ(readText(path), content) << path;
  for (const auto& e : std::filesystem::directory_iterator(downloads)) {
    EXPECT_EQ(e.path().filename().string().find(".restore-"), std::string::npos);
    EXPECT_EQ(e.path().filename().string().find(" (restored"), std::string::npos) << e.path();
  }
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
    const std::string token = exchangeForToken(*port, home.windowUrl(*port, 5s));
    ASSERT_EQ(token.size(), 48u);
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
