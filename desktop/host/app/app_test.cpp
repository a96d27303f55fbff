#include "app/app.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <thread>

#include "core/desktop_core.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace host::app {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(Watchdog, DecisionTable) {
  constexpr std::int64_t kStamp = 1'800'000'000;  // Unix second of the last request
  constexpr std::int64_t kSec = 1'000'000'000;
  constexpr Lifetime kWindow{};                     // a normal launch
  constexpr Lifetime kHeld{true, true, true};       // background, entry there, a guard on
  constexpr Lifetime kNoEntry{true, false, true};   // background, entry removed
  constexpr Lifetime kNoGuard{true, true, false};   // background, every guard off
  constexpr Lifetime kWindowed{false, true, true};  // entry and guard, but opened by hand
  const struct {
    const char* name;
    nanoseconds sinceStart;
    std::int64_t nowNanos;
    bool heartbeat;
    Lifetime lifetime;
    bool exit;
  } kCases[] = {
      {"young process, long idle", 179s, (kStamp + 1000) * kSec, true, kWindow, false},
      {"at 180 s, idle 61 s", 180s, (kStamp + 61) * kSec, true, kWindow, true},
      {"idle exactly 60 s", 200s, (kStamp + 60) * kSec, true, kWindow, false},
      {"idle 60 s and 1 ns from the stamped second", 200s, (kStamp + 60) * kSec + 1, true, kWindow, true},
      {"idle but no heartbeat ever", 3600s, (kStamp + 3000) * kSec, false, kWindow, false},
      {"12 h exactly", 12h, kStamp * kSec, false, kWindow, false},
      {"past 12 h, busy", 12h + 1ns, kStamp * kSec, false, kWindow, true},
      {"past 12 h with heartbeat, busy", 13h, kStamp * kSec, true, kWindow, true},
      {"held: idle after a window closed", 200s, (kStamp + 61) * kSec, true, kHeld, false},
      {"held: past 12 h", 12h + 1ns, kStamp * kSec, false, kHeld, false},
      {"held: days later, idle", 72h, (kStamp + 3 * 86400) * kSec, true, kHeld, false},
      {"no entry: idle ends it", 200s, (kStamp + 61) * kSec, true, kNoEntry, true},
      {"no entry: the cap ends it", 12h + 1ns, kStamp * kSec, false, kNoEntry, true},
      {"no guard: idle ends it", 200s, (kStamp + 61) * kSec, true, kNoGuard, true},
      {"no guard: the cap ends it", 12h + 1ns, kStamp * kSec, false, kNoGuard, true},
      {"no guard: young process stays", 179s, (kStamp + 1000) * kSec, true, kNoGuard, false},
      {"opened by hand: idle ends it", 200s, (kStamp + 61) * kSec, true, kWindowed, true},
      {"opened by hand: the cap ends it", 13h, kStamp * kSec, true, kWindowed, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(watchdogShouldExit(c.sinceStart, c.nowNanos, kStamp, c.heartbeat, c.lifetime), c.exit);
  }
}

TEST(LaunchArguments, OnlyTheBackgroundFlagCounts) {
  const struct {
    std::vector<std::string> args;
    bool background;
  } kCases[] = {
      {{}, false},
      {{"--background"}, true},
      {{"--app=x", "--background"}, true},
      {{"--Background"}, false},
      {{"background"}, false},
      {{"--background=1"}, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(parseLaunchArguments(c.args).background, c.background) << ::testing::PrintToString(c.args);
  }
}

TEST(AppWindow, FallsBackToDefaultBrowserWhenNoWindowStarts) {
#ifdef _WIN32
  GTEST_SKIP() << "the Linux fallback is xdg-open";
#endif
  std::vector<std::string> started;
  launchNativeAppWindow("http://127.0.0.1:1", [&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program + " " + args.back());
    return platform::Status(platform::makeError(platform::ErrorCode::kUnavailable, "no"));
  });
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.back(), "xdg-open http://127.0.0.1:1");
}

// Answers every request on a loopback port with a fixed status until the test ends.
class DummyServer {
 public:
  DummyServer(int status) : acceptor_(io_) {
    using boost::asio::ip::tcp;
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this, status] {
      while (!stop_) {
        boost::system::error_code ec;
        tcp::socket s(io_);
        acceptor_.accept(s, ec);
        if (ec || stop_) return;
        boost::asio::streambuf buf;
        boost::asio::read_until(s, buf, "\r\n\r\n", ec);
        const std::string reply =
            "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        boost::asio::write(s, boost::asio::buffer(reply), ec);
      }
    });
  }
  ~DummyServer() {
    stop_ = true;
    // A blocking accept does not wake when the acceptor closes elsewhere: connect once.
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)}, ec);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int port_ = 0;
};

TEST(BindLocalListener, SkipsForeignServerAndStopsAtRunningInstance) {
  {
    DummyServer other(404);  // some other program holds the first port
    auto result = bindLocalListener(other.port(), other.port() + 1);
    ASSERT_FALSE(result.existingInstance);
    ASSERT_TRUE(result.listener);
    EXPECT_EQ(result.listener->port(), other.port() + 1);
    EXPECT_EQ(result.baseUrl, "http://127.0.0.1:" + std::to_string(other.port() + 1));
  }
  {
    DummyServer instance(200);  // anything answering 200 on the ping counts as our instance
    auto result = bindLocalListener(instance.port(), instance.port() + 1);
    EXPECT_TRUE(result.existingInstance);
    EXPECT_FALSE(result.listener);
    EXPECT_EQ(result.baseUrl, "http://127.0.0.1:" + std::to_string(instance.port()));
  }
  {
    DummyServer a(404);
    auto result = bindLocalListener(a.port(), a.port());  // every fixed port taken: any free port
    ASSERT_TRUE(result.listener);
    EXPECT_NE(result.listener->port(), a.port());
    EXPECT_EQ(result.baseUrl, "http://" + result.listener->addressText());
  }
}

TEST(DataDirectory, OneProcessClaimsItTheNextHandsOverToIt) {
  host::testing::TempDir dir;
  // Free: taken, and held until released.
  DataDirClaim first = claimDataDirectory(dir.path, 0ms);
  ASSERT_TRUE(first.lock);
  EXPECT_FALSE(platform::FileLock::tryAcquire(platform::joinPath(dir.path, "instance.lock")));

  // Held and its holder not answering yet: the next one waits, then gives up without serving.
  DataDirClaim waiting = claimDataDirectory(dir.path, 300ms);
  EXPECT_FALSE(waiting.lock);
  EXPECT_EQ(waiting.handOverUrl, "");

  // Held, and the holder answers on the port its instance file names: a window there, with a
  // ticket that holder honours.
  DummyServer holder(200);
  const std::string key(64, '7');
  ASSERT_TRUE(writeInstanceInfo(dir.path, InstanceInfo{holder.port(), key}));
  DataDirClaim second = claimDataDirectory(dir.path, 30s);
  EXPECT_FALSE(second.lock);
  const std::string prefix = "http://127.0.0.1:" + std::to_string(holder.port()) + "/#token=";
  ASSERT_EQ(second.handOverUrl.rfind(prefix, 0), 0u) << second.handOverUrl;
  const std::string ticket = second.handOverUrl.substr(prefix.size());
  EXPECT_EQ(ticket.size(), 96u);
  EXPECT_EQ(ticket.substr(32), platform::hmacSha256Hex(key, ticket.substr(0, 32)));

  // Released (the holder ended): the next one takes it after all.
  first.lock.reset();
  EXPECT_TRUE(claimDataDirectory(dir.path, 30s).lock);
}

TEST(DataDirectory, HandOverCarriesATicketOnlyToThisUsersInstance) {
  host::testing::TempDir dir;
  DummyServer ours(200);
  const std::string base = "http://127.0.0.1:" + std::to_string(ours.port());
  EXPECT_EQ(handOverUrl(base, ours.port(), dir.path), base);  // no instance file: someone else's
  ASSERT_TRUE(writeInstanceInfo(dir.path, InstanceInfo{ours.port(), std::string(64, 'a')}));
  EXPECT_EQ(handOverUrl(base, ours.port(), dir.path).rfind(base + "/#token=", 0), 0u);
  // Another user's instance answers on the first port, ours on a later one.
  DummyServer foreign(200);
  const std::string foreignBase = "http://127.0.0.1:" + std::to_string(foreign.port());
  EXPECT_EQ(handOverUrl(foreignBase, foreign.port(), dir.path).rfind(base + "/#token=", 0), 0u);
}

TEST(Listener, TwoListenersNeverShareAPort) {
  auto first = api::Listener::listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(api::Listener::listen("127.0.0.1", first->port()));
}

TEST(Listener, ARelaunchRebindsAPortWithLingeringConnections) {
  using boost::asio::ip::tcp;
  std::uint16_t port = 0;
  {
    // A server that closed its side of a connection first leaves it in TIME_WAIT.
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    port = acceptor.local_endpoint().port();
    tcp::socket client(io), served(io);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(served);
    served.close();
    char byte;
    boost::system::error_code ec;
    client.read_some(boost::asio::buffer(&byte, 1), ec);  // sees the close
  }
  EXPECT_TRUE(api::Listener::listen("127.0.0.1", port));
}

// Windows would let a later socket that asks for SO_REUSEADDR take over a plainly bound port.
// Only Windows itself enforces the exclusive claim (Wine does not), so this checks the claim.
TEST(Listener, ClaimsItsPortExclusively) {
  auto listener = api::Listener::listen("127.0.0.1", 0);
  ASSERT_TRUE(listener);
  EXPECT_TRUE(listener->holdsPortExclusively());
}

}  // namespace
}  // namespace host::app
