/*
 * Drives the local HTTP host end to end over real sockets. A shared server on an ephemeral
 * loopback port is built on a temporary data folder with a two-rule pack, and tests send it raw
 * requests or Boost.Beast requests, then check statuses, headers and JSON bodies. Case tables
 * cover the content security policy, the ping's token handout, the host, origin and token guard,
 * method answers, static files, keep-alive, streamed uploads, and limits on bodies, heads, idle
 * time and connections. Tests that need other limits or untouched liveness state build a separate
 * server, because each server and its serving thread last until the process ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "api/router.h"
#include "api/server.h"
#include "core/json_codec.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "tests/support/fs_path.h"
#include "tests/support/raw_http.h"
#include "tests/support/temp_dir.h"

namespace host::api {
namespace {

using host::testing::rawRequest;

// The tree the router serves under "/"; the StaticRoute cases read these exact bodies back, and
// the index body is the 31 bytes the HEAD request expects as its Content-Length.
const core::EmbeddedFile kTree[] = {
    {"index.html", "<!doctype html><title>t</title>"},
    {"logo.png", "\x89PNG\r\n\x1a\n"},
    {"assets/app-1a2b.js", "console.log(1)"},
};

constexpr const char* kCsp =
    "default-src 'self' https://cloud.test https://img.test; connect-src 'self' https://cloud.test; img-src 'self' "
    "data: blob: https://cloud.test https://img.test https://avatar.test; style-src 'self' 'unsafe-inline' "
    "https://fontcss.test; font-src 'self' https://fontfile.test; frame-src 'none'; object-src 'none'";

// One real server on an ephemeral loopback port, on a fresh data directory. The objects
// live until the test process ends because the serving thread never stops.
struct LiveServer {
  // Declared before dir so the folder already exists when dir copies its path: members are
  // initialized in declaration order.
  host::testing::TempDir tmp{"cv-api"};
  std::string dir = tmp.path;
  // Built before ctx and router, which refer to it; the pack given at construction has version 9.9
  // and two rules, the values the ping test expects.
  std::unique_ptr<core::DesktopCore> core;
  std::unique_ptr<RouteContext> ctx;
  // Handed to the router by reference, so a test can reset and read its activity stamp and
  // heartbeat flag directly.
  Liveness liveness;
  std::unique_ptr<Router> router;
  std::uint16_t port = 0;

  explicit LiveServer(ServerLimits limits = {}) {
    core = std::make_unique<core::DesktopCore>(dir, R"({"version":"9.9","rules":[{"id":"A"},{"id":"B"}]})");
    ctx = std::make_unique<RouteContext>(
        RouteContext{*core, "https://cloud.test", nullptr, [] { return std::string(); }});
    // Port 0 lets the system pick a free port; port() reports the one bound, which every request
    // and every Host check then use.
    auto listener = Listener::listen("127.0.0.1", 0);
    port = listener->port();
    router = std::make_unique<Router>(
        *ctx, liveness, port,
        buildContentSecurityPolicy("https://cloud.test", "img.test", "avatar.test", "fontcss.test", "fontfile.test"),
        kTree);
    // The listener is released into the detached thread and no longer owned here, while the router
    // stays owned by this object, which must therefore outlive the serving thread.
    platform::runDetached([l = listener.release(), r = router.get(), limits] { serve(*l, *r, limits); });
  }
};

LiveServer& server() {
  // Built once on first use and shared by every test that only reads or undoes what it changes.
  static LiveServer* s = new LiveServer();  // never destroyed: its thread serves to the end
  return *s;
}

TEST(ContentSecurityPolicy, SevenDirectivesInOrder) {
  EXPECT_EQ(
      buildContentSecurityPolicy("https://cloud.test", "img.test", "avatar.test", "fontcss.test", "fontfile.test"),
      kCsp);
  // A cloud origin on another port keeps it, or the page could not reach it; paths never count.
  const std::string withPort = buildContentSecurityPolicy("https://cloud.test:8443/x", "img.test", "avatar.test",
                                                          "fontcss.test", "fontfile.test");
  EXPECT_EQ(withPort.substr(0, withPort.find(';')), "default-src 'self' https://cloud.test:8443 https://img.test");
  EXPECT_NE(withPort.find("connect-src 'self' https://cloud.test:8443;"), std::string::npos);
}

TEST(Ping, AnswersWithoutTokenAndSortsKeys) {
  auto& s = server();
  // No token header is sent: the ping still answers 200, only without launchToken.
  auto reply = rawRequest(s.port, "GET", "/api/local/ping");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
  ASSERT_FALSE(reply.body.empty());
  // JSON replies end with a newline after the object.
  EXPECT_EQ(reply.body.back(), '\n');
  auto json = core::parseObject(reply.body);
  ASSERT_TRUE(json.has_value());
  std::vector<std::string> keys;
  for (auto& [k, v] : json->items()) keys.push_back(k);
  // Keys come back in alphabetical order, and launchToken is absent because nothing was offered.
  EXPECT_EQ(keys, (std::vector<std::string>{"arch", "cleanCacheCount", "engine", "native", "os", "ruleCount",
                                            "rulePackVersion", "version"}));
  EXPECT_EQ((*json)["ruleCount"], 2);
  EXPECT_EQ((*json)["rulePackVersion"], "9.9");
  EXPECT_EQ((*json)["native"], true);
  EXPECT_EQ((*json)["version"], "1.0.0");
  EXPECT_EQ((*json)["cleanCacheCount"], 0);

  // Committing one clean hash takes cleanCacheCount from 0 to 1 on the next ping; eraseFindings
  // afterwards empties the shared store again for later tests.
  ASSERT_TRUE(s.core->store().commitScans({{}, {{std::string(64, 'a'), "2026-11-18T13:55:00Z"}}, {}}).ok());
  auto after = core::parseObject(rawRequest(s.port, "GET", "/api/local/ping").body);
  EXPECT_EQ((*after)["cleanCacheCount"], 1);
  ASSERT_TRUE(s.core->store().eraseFindings().ok());
}

// Loopback is shared by every local user: the ping hands the token only to the window the
// host opened (its one-time ticket) or to a caller that holds the token already.
TEST(Ping, GivesTheTokenOnlyForTheWindowsTicket) {
  auto& s = server();
  // A ticket made from this run's window key; the table offers it twice, and the second offer
  // shows the first one used it up.
  const std::string ticket = core::makeWindowTicket(s.core->windowKey());
  const struct {
    const char* name;
    std::string offered;
    bool token;
  } kCases[] = {
      {"nothing offered", "", false},
      {"a guess", std::string(48, 'a'), false},
      {"another run's ticket", core::makeWindowTicket(std::string(64, '0')), false},
      {"the window's ticket", ticket, true},
      {"the same ticket again", ticket, false},
      {"the token itself (a page reloaded)", s.core->launchToken(), true},
  };
  // The cases must run in table order, since "the same ticket again" relies on the previous case
  // having redeemed it.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> headers;
    // An empty offer sends no header at all rather than an empty one.
    if (!c.offered.empty()) headers.emplace_back("X-Vardel-Token", c.offered);
    auto json = core::parseObject(rawRequest(s.port, "GET", "/api/local/ping", headers).body);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->contains("launchToken"), c.token);
    if (c.token) {
      EXPECT_EQ((*json)["launchToken"], s.core->launchToken());
    }
    EXPECT_EQ((*json)["native"], true);
  }
}

TEST(RequestGuard, HostOriginAndTokenTable) {
  auto& s = server();
  const std::string token = s.core->launchToken();
  const std::string own = "127.0.0.1:" + std::to_string(s.port);
  // A Host one port away; at 65535 the next number is not a port, so 1 is used instead.
  const std::string other = "127.0.0.1:" + std::to_string(s.port == 65535 ? 1 : s.port + 1);
  const struct {
    const char* name;
    std::string target, host, origin, token;
    int status;
    std::string error;
  } kCases[] = {
      {"no origin, right token", "/api/local/heartbeat", own, "", token, 200, ""},
      {"localhost origin any port", "/api/local/heartbeat", own, "http://localhost:5173", token, 200, ""},
      {"loopback origin", "/api/local/heartbeat", own, "http://127.0.0.1:1", token, 200, ""},
      {"localhost host name", "/api/local/heartbeat", "localhost:" + std::to_string(s.port), "", token, 200, ""},
      {"origin null", "/api/local/heartbeat", own, "null", token, 403, "foreign origin refused"},
      {"origin without port", "/api/local/heartbeat", own, "http://127.0.0.1", token, 403, "foreign origin refused"},
      {"foreign site", "/api/local/heartbeat", own, "https://evil.example", token, 403, "foreign origin refused"},
      {"lookalike origin", "/api/local/heartbeat", own, "http://127.0.0.1.evil.example", token, 403,
       "foreign origin refused"},
      {"missing token", "/api/local/heartbeat", own, "", "", 401, "invalid launch token"},
      {"wrong token", "/api/local/heartbeat", own, "", std::string(48, 'a'), 401, "invalid launch token"},
      {"token prefix", "/api/local/heartbeat", own, "", token.substr(0, 47), 401, "invalid launch token"},
      {"both wrong: origin first", "/api/local/heartbeat", own, "https://evil.example", "", 403,
       "foreign origin refused"},
      {"rebound name", "/api/local/heartbeat", "attacker.example:" + std::to_string(s.port), "", token, 403,
       "foreign host refused"},
      {"other port", "/api/local/heartbeat", other, "", token, 403, "foreign host refused"},
      {"no host header", "/api/local/heartbeat", "", "", token, 403, "foreign host refused"},
      {"rebound name on ping", "/api/local/ping", "attacker.example:" + std::to_string(s.port), "", "", 403,
       "foreign host refused"},
      {"rebound name on static", "/", "attacker.example", "", "", 403, "foreign host refused"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Host comes from the table in every case, even when it is empty.
    std::vector<std::pair<std::string, std::string>> headers{{"Host", c.host}};
    if (!c.origin.empty()) headers.emplace_back("Origin", c.origin);
    if (!c.token.empty()) headers.emplace_back("X-Vardel-Token", c.token);
    auto reply = rawRequest(s.port, "POST", c.target, headers);
    EXPECT_EQ(reply.status, c.status);
    if (!c.error.empty()) {
      // Refusals carry the exact JSON error object followed by a newline.
      EXPECT_EQ(reply.body, "{\"error\":\"" + c.error + "\"}\n");
    }
  }
}

// Which status each route gives each method, through the real server: the wrong-method
// answers carry no body and no content type, and routes without a method check take anything.
TEST(Routes, MethodTable) {
  auto& s = server();
  const std::string jobs = "/api/local/scan-jobs";
  const struct {
    const char* method;
    std::string target;
    int status;
    bool emptyBody;
  } kCases[] = {
      {"GET", "/api/local/scan-file", 405, true},
      {"PUT", "/api/local/scan-file", 405, true},
      {"GET", "/api/local/scan-upload?name=a", 405, true},
      {"GET", "/api/local/erase-data", 405, true},
      {"DELETE", "/api/local/erase-data", 405, true},
      {"POST", "/api/local/events", 405, true},
      {"GET", "/api/local/events", 200, false},
      {"PUT", jobs, 405, true},
      {"GET", jobs, 200, false},
      {"POST", jobs + "/job-nope", 405, true},
      {"GET", jobs + "/job-nope", 404, false},
      {"GET", jobs + "/job-nope/cancel", 405, true},
      {"POST", jobs + "/job-nope/cancel", 404, false},
      {"DELETE", "/api/local/exclusions", 405, true},
      {"GET", "/api/local/exclusions", 200, false},
      {"PUT", "/api/local/allowlist", 405, true},
      {"GET", "/api/local/allowlist", 200, false},
      {"DELETE", "/api/local/quarantine", 200, true},  // the vault list's own answer
      {"PATCH", "/api/local/quarantine", 200, true},
      {"GET", "/api/local/quarantine", 200, false},
      {"PUT", "/api/local/state", 200, false},  // no method check
      {"DELETE", "/api/local/url-precheck", 200, false},
      {"GET", "/api/local/heartbeat", 200, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // The valid token goes with every request, so the method answer is never hidden behind a 401.
    // Job ids that exist nowhere give 404 under the right method and 405 under the wrong one, and
    // cancel accepts only POST.
    auto reply = rawRequest(s.port, c.method, c.target, {{"X-Vardel-Token", s.core->launchToken()}});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.empty(), c.emptyBody) << reply.body;
    // A 405 has neither body nor Content-Type; quarantine's DELETE and PATCH answers are empty too
    // and get the same header check.
    if (c.emptyBody) {
      EXPECT_FALSE(reply.hasHeader("Content-Type"));
    }
  }
}

TEST(Liveness, RefusedRequestsStampAndOnlyHeartbeatOrStaticSetTheFlag) {
  // A server of its own, so requests from other tests cannot touch these liveness fields; like
  // server(), it is never freed because its thread serves to the end.
  static LiveServer* own = new LiveServer();  // its own liveness pair, never destroyed
  LiveServer& s = *own;
  const std::string token = s.core->launchToken();
  // Reset to 0 so that a positive stamp can only come from the refused request that follows.
  s.liveness.activityStamp = 0;
  rawRequest(s.port, "GET", "/api/local/state", {{"Origin", "https://evil.example"}});
  // A request refused for its Origin still counts as activity, as does one refused for its Host
  // below.
  EXPECT_GT(s.liveness.activityStamp.load(), 0);
  s.liveness.activityStamp = 0;
  rawRequest(s.port, "GET", "/api/local/state", {{"Host", "evil.example"}});
  EXPECT_GT(s.liveness.activityStamp.load(), 0);

  // None of the next three sets heartbeatSeen: a plain ping, a static request refused for its
  // Host, and a heartbeat without token.
  rawRequest(s.port, "GET", "/api/local/ping");
  rawRequest(s.port, "GET", "/", {{"Host", "evil.example"}});
  rawRequest(s.port, "GET", "/api/local/heartbeat");  // no token: refused
  EXPECT_FALSE(s.liveness.heartbeatSeen.load());
  // Only a heartbeat that passes the token check sets the flag.
  rawRequest(s.port, "GET", "/api/local/heartbeat", {{"X-Vardel-Token", token}});
  EXPECT_TRUE(s.liveness.heartbeatSeen.load());
}

TEST(StaticRoute, ServesTheEmbeddedTree) {
  auto& s = server();
  // Any index.html redirects to "./", and a folder named without its slash redirects to the name
  // plus "/". Dot segments are resolved before lookup, queries are ignored, and paths under
  // /api/local that match no route fall through to the plain static 404.
  const struct {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body, contentType, location;
  } kCases[] = {
      {"/", {}, 200, "<!doctype html><title>t</title>", "text/html; charset=utf-8", ""},
      {"/index.html", {}, 301, "", "", "./"},
      {"/assets/index.html", {}, 301, "", "", "./"},
      {"/assets", {}, 301, "", "", "assets/"},
      {"/logo.png", {}, 200, "\x89PNG\r\n\x1a\n", "image/png", ""},
      {"/assets/../assets/app-1a2b.js", {}, 200, "console.log(1)", "text/javascript; charset=utf-8", ""},
      {"/assets/app-1a2b.js", {{"Range", "bytes=0-6"}}, 206, "console", "text/javascript; charset=utf-8", ""},
      {"/assets/app-1a2b.js", {{"Range", "bytes=-3"}}, 206, "(1)", "text/javascript; charset=utf-8", ""},
      {"/missing.js", {}, 404, "404 page not found\n", "text/plain; charset=utf-8", ""},
      {"/api/local/state/", {}, 404, "404 page not found\n", "text/plain; charset=utf-8", ""},
      {"/api/local/nothing", {}, 404, "404 page not found\n", "text/plain; charset=utf-8", ""},
      {"/?q=1", {}, 200, "<!doctype html><title>t</title>", "text/html; charset=utf-8", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    auto reply = rawRequest(s.port, "GET", c.target, c.headers);
    EXPECT_EQ(reply.status, c.status);
    // The policy header is on every static reply, redirects and 404s included.
    EXPECT_EQ(reply.header("Content-Security-Policy"), kCsp);
    if (!c.body.empty()) {
      EXPECT_EQ(reply.body, c.body);
    }
    if (!c.contentType.empty()) {
      EXPECT_EQ(reply.header("Content-Type"), c.contentType);
    }
    if (!c.location.empty()) {
      EXPECT_EQ(reply.header("Location"), c.location);
    }
  }
  // The script "console.log(1)" is 14 bytes, so bytes=0-6 returns 7 of them, "console", and the
  // range header reports 0-6/14; bytes=-3 above takes the last three, "(1)".
  auto range = rawRequest(s.port, "GET", "/assets/app-1a2b.js", {{"Range", "bytes=0-6"}});
  EXPECT_EQ(range.header("Content-Range"), "bytes 0-6/14");
  // A folder asked for with its trailing slash gets a listing that names its files.
  auto listing = rawRequest(s.port, "GET", "/assets/");
  EXPECT_EQ(listing.status, 200);
  EXPECT_NE(listing.body.find("app-1a2b.js"), std::string::npos);
  // Content-Length is the index body's size: "<!doctype html>" 15, "<title>" 7, "t" 1, "</title>"
  // 8, together 31.
  auto head = rawRequest(s.port, "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "31");
}

// Each client sends its requests one after another over a single connection, so every reply
// after the first is served on a connection the server kept open.
TEST(Server, KeepsAliveAndServesConcurrentClients) {
  namespace http = boost::beast::http;
  auto& s = server();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  // Eight clients of ten requests each: ok counts only 200 replies that also keep the connection
  // alive, so 80 means no request failed and no connection closed early.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket socket(io);
      boost::system::error_code ec;
      socket.connect({boost::asio::ip::make_address("127.0.0.1"), s.port}, ec);
      boost::beast::flat_buffer buffer;
      // The loop stops at the first error, so a connection closed early lowers the count instead
      // of failing loudly.
      for (int i = 0; i < 10 && !ec; ++i) {
        // Beast writes versions as 10 times major plus minor, so 11 is HTTP/1.1, where keep-alive
        // is the default.
        http::request<http::empty_body> req{http::verb::get, "/api/local/ping", 11};
        // The Host must name this very port, or the guard refuses the ping.
        req.set(http::field::host, "127.0.0.1:" + std::to_string(s.port));
        req.keep_alive(true);
        http::write(socket, req, ec);
        http::response<http::string_body> res;
        if (!ec) http::read(socket, buffer, res, ec);
        if (!ec && res.result_int() == 200 && res.keep_alive()) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 80);
}

// Only a request head: the request line, this port's Host, any extra header lines in more (each
// ending in CRLF), then the blank line, with no body.
std::string head(const std::string& method, const std::string& target, std::uint16_t port,
                 const std::string& more = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more + "\r\n";
}

// The JSON upload is decoded as it arrives, in whatever pieces the network gives: a body with a
// length and one sent in odd-sized chunks both read as the file, as the raw upload does.
TEST(Server, JsonUploadIsDecodedAsItArrives) {
  auto& s = server();
  // 300 KiB plus one byte, 307201 in all, filled with a fixed pattern so that the hashes are the
  // same on every run.
  std::string file(300 * 1024 + 1, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 7919) >> 3);
  const std::string body = R"({"filename":"C:\\in\\up.bin","base64":")" + platform::toBase64(file) + "\"}";
  const std::string token = s.core->launchToken();

  const auto whole = rawRequest(s.port, "POST", "/api/local/scan-file",
                                {{"X-Vardel-Token", token}, {"Content-Type", "application/json"}}, body);
  ASSERT_EQ(whole.status, 200) << whole.body;
  const auto result = core::parseJson(whole.body);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["sha256"], platform::sha256Hex(file));
  EXPECT_EQ((*result)["size_bytes"], file.size());
  EXPECT_EQ((*result)["filename"], "up.bin");
  EXPECT_EQ((*result)["md5"], platform::md5Hex(file));

  // The same bytes sent raw must give the same hashes, size, entropy and verdict as the JSON form.
  const auto raw = rawRequest(s.port, "POST", "/api/local/scan-upload?name=up.bin",
                              {{"X-Vardel-Token", token}, {"Content-Type", "application/octet-stream"}}, file);
  ASSERT_EQ(raw.status, 200) << raw.body;
  const auto rawResult = core::parseJson(raw.body);
  ASSERT_TRUE(rawResult.has_value());
  for (const char* key : {"sha256", "md5", "size_bytes", "shannon_entropy", "verdict"}) {
    EXPECT_EQ((*rawResult)[key], (*result)[key]) << key;
  }

  host::testing::RawConnection conn(s.port);
  ASSERT_TRUE(conn.connected());
  // Connection: close lets readUntilClosed end as soon as the reply is complete.
  std::string chunked = head("POST", "/api/local/scan-file", s.port,
                             "X-Vardel-Token: " + token + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n");
  // Pieces of 997 bytes, the last one shorter, split the base64 text at arbitrary points; each
  // chunk's size goes out in hex, 997 being 3e5.
  for (std::size_t at = 0; at < body.size(); at += 997) {
    const std::string piece = body.substr(at, 997);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  // A zero-size chunk followed by an empty trailer ends the body.
  chunked += "0\r\n\r\n";
  ASSERT_TRUE(conn.send(chunked));
  const std::string reply = conn.readUntilClosed(std::chrono::seconds(60));
  EXPECT_EQ(host::testing::statusOf(reply), 200) << reply.substr(0, 300);
  EXPECT_NE(reply.find("\"sha256\":\"" + platform::sha256Hex(file) + "\""), std::string::npos);

  // A body cut short is refused as a whole.
  const auto broken =
      rawRequest(s.port, "POST", "/api/local/scan-file", {{"X-Vardel-Token", token}}, body.substr(0, body.size() - 2));
  // Dropping the last two characters loses the closing quote and brace, so the JSON never
  // completes and nothing of it is scanned.
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken.body, "{\"error\":\"invalid scan request or exceeds 32 MB local scan cap\"}\n");
}

// Bodies are checked against their route's limit from the declared length, before the token
// and before anything is read or reserved: a client without the token can make the host hold
// no more than the limit.
TEST(Bounds, BodiesOverTheirRouteLimitAreRefusedBeforeTheToken) {
  auto& s = server();
  // Each declared length is one byte past its route's limit: 4097 past 4096, 65537 past 64 KiB,
  // 50331649 past 48 MiB and 34603009 past 33 MiB. The scan route answers with its own 400 and cap
  // message rather than 413. The last case declares a length no allocation could hold.
  const struct {
    const char* name;
    std::string target;
    std::string declared;
    int status;
    std::string error;
  } kCases[] = {
      {"ping", "/api/local/ping", "4097", 413, "request body too large"},
      {"static route", "/index.html", "4097", 413, "request body too large"},
      {"heartbeat", "/api/local/heartbeat", "4097", 413, "request body too large"},
      {"toggle", "/api/local/vardel/toggle", "4097", 413, "request body too large"},
      {"dismissal", "/api/local/scan-dismiss", "65537", 413, "request body too large"},
      {"quarantine", "/api/local/quarantine", "50331649", 413, "request body too large"},
      {"scan upload", "/api/local/scan-file", "34603009", 400, "invalid scan request or exceeds 32 MB local scan cap"},
      {"a size no memory holds", "/api/local/ping", "4000000000000000000", 413, "request body too large"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host::testing::RawConnection conn(s.port);
    ASSERT_TRUE(conn.connected());
    // The head only: the server must answer without waiting for a body it will not read.
    ASSERT_TRUE(conn.send(head("POST", c.target, s.port, "Content-Length: " + c.declared + "\r\n")));
    // The server must answer from the head alone and then close, otherwise this read waits out its
    // 30 seconds.
    const std::string reply = conn.readUntilClosed(std::chrono::seconds(30));
    EXPECT_EQ(host::testing::statusOf(reply), c.status) << reply;
    EXPECT_NE(reply.find("{\"error\":\"" + c.error + "\"}"), std::string::npos) << reply;
  }
  // A chunked body carries no length up front: reading stops at the limit.
  host::testing::RawConnection conn(s.port);
  std::string chunked = head("POST", "/api/local/ping", s.port, "Transfer-Encoding: chunked\r\n");
  // Five chunks of 0x400 bytes make 5120 bytes, past ping's 4096, so the reply is 413 even though
  // no length was declared up front.
  for (int i = 0; i < 5; ++i) chunked += "400\r\n" + std::string(1024, 'x') + "\r\n";
  chunked += "0\r\n\r\n";
  ASSERT_TRUE(conn.send(chunked));
  EXPECT_EQ(host::testing::statusOf(conn.readUntilClosed(std::chrono::seconds(30))), 413);
  // Within the limit all is as before.
  EXPECT_EQ(rawRequest(s.port, "POST", "/api/local/ping", {}, std::string(4096, ' ')).status, 200);
}

TEST(Bounds, HeadsAndIdleConnectionsHaveDeadlines) {
  // Short deadlines, so the test waits little; the waits for the outcome stay generous.
  ServerLimits limits;
  limits.headDeadline = std::chrono::milliseconds(300);
  limits.idleDeadline = std::chrono::milliseconds(300);
  // A server of its own with 300 ms head and idle deadlines, never freed, like the others.
  static LiveServer* s = new LiveServer(limits);
  const auto generous = std::chrono::seconds(30);

  host::testing::RawConnection silent(s->port);  // connects and says nothing
  bool closed = false;
  // A connection that sends nothing is closed with no reply at all.
  EXPECT_EQ(silent.readUntilClosed(generous, &closed), "");
  EXPECT_TRUE(closed);

  host::testing::RawConnection slow(s->port);  // starts a head and never ends it
  // The head lacks its closing blank line, so it never completes, and the head deadline closes the
  // connection without an answer.
  ASSERT_TRUE(slow.send("GET /api/local/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s->port) + "\r\n"));
  EXPECT_EQ(slow.readUntilClosed(generous, &closed), "");
  EXPECT_TRUE(closed);

  host::testing::RawConnection idle(s->port);  // one request kept alive, then nothing
  ASSERT_TRUE(idle.send(head("GET", "/api/local/ping", s->port)));
  // The request is answered normally, and the idle deadline then closes the kept-alive connection.
  const std::string reply = idle.readUntilClosed(generous, &closed);
  EXPECT_EQ(host::testing::statusOf(reply), 200);
  EXPECT_NE(reply.find("\"native\":true"), std::string::npos);
  EXPECT_TRUE(closed);
}

TEST(Bounds, ConnectionsPastTheCapAreAnswered503) {
  ServerLimits limits;
  limits.maxConnections = 3;
  // Long deadlines keep the three held connections open for as long as the test runs.
  limits.headDeadline = limits.idleDeadline = std::chrono::seconds(300);  // held for the whole test
  static LiveServer* s = new LiveServer(limits);
  const auto generous = std::chrono::seconds(30);
  std::vector<std::unique_ptr<host::testing::RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<host::testing::RawConnection>(s->port));
    ASSERT_TRUE(held.back()->send(head("GET", "/api/local/ping", s->port)));  // kept alive
    // Waiting for each reply ensures the server has accepted and counted that connection before
    // the next one opens.
    ASSERT_NE(held.back()->readUntil("\"native\":true", generous).find("\"native\":true"), std::string::npos);
  }

  // One more, without any token: answered 503 at once and closed.
  host::testing::RawConnection extra(s->port);
  // The extra connection sends nothing; the 503 arrives on accept alone, followed by the close.
  const std::string reply = extra.readUntilClosed(generous);
  EXPECT_EQ(host::testing::statusOf(reply), 503) << reply;
  EXPECT_NE(reply.find("{\"error\":\"too many open connections\"}\n"), std::string::npos);

  // A freed slot serves again (once the server has seen the close).
  held.pop_back();
  int status = 0;
  // Up to 600 tries 50 ms apart, 30 seconds in all, give the server time to notice the dropped
  // connection and free its slot.
  for (int attempt = 0; attempt < 600 && status != 200; ++attempt) {
    status = rawRequest(s->port, "GET", "/api/local/ping").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace host::api
