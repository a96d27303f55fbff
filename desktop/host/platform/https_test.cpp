/*
 * Tests sendHttps against a local TLS server that records each request and replays scripted
 * answers, then tests the URL helpers. Before each test the fixture makes certificates in a temp
 * directory, and get trusts only that authority's file, so a passing request shows the
 * trusted-roots file is honoured.
 */
#include "platform/https.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/testing/tls_test_server.h"
#include "platform/url.h"
#include "tests/support/temp_dir.h"

namespace host::platform {
namespace {

using testing::RecordedRequest;
using testing::ScriptedAnswer;
using testing::TlsTestServer;

class HttpsTest : public ::testing::Test {
 protected:
  // A fatal failure here stops the test body from running.
  void SetUp() override {
    auto certs = testing::makeTestCertificates(dir_);
    ASSERT_TRUE(certs.ok()) << certs.error().message;
    certs_ = certs.value();
  }

  // A failed start marks the test failed and yields nullptr.
  std::unique_ptr<TlsTestServer> serve(testing::Responder responder) {
    auto s = TlsTestServer::start(certs_, std::move(responder));
    EXPECT_TRUE(s.ok());
    return s.ok() ? std::move(s).value() : nullptr;
  }
  HttpsRequest get(const std::string& url, long timeoutMs = 5000) {
    HttpsRequest r;
    r.url = url;
    r.timeoutMs = timeoutMs;
    r.trustedRootsFile = certs_.caFile;
    return r;
  }

  // Declared before dir_, so the temp directory exists when dir_ copies its path.
  host::testing::TempDir tmp_{"cv-https"};
  std::string dir_ = tmp_.path;
  testing::TestCertificates certs_;
};

// Two requests are expected: /old gets the 302, its target gets the 404, and that 404 comes back
// as the answer, not an error. Host is the only header on each.
TEST_F(HttpsTest, GetSendsNoHeadersOfItsOwnAndFollowsRedirects) {
  auto server = serve([](const RecordedRequest& r) {
    if (r.target == "/old") return ScriptedAnswer{testing::httpAnswer(302, "", "", {{"Location", "/new?a=1"}})};
    return ScriptedAnswer{testing::httpAnswer(404, "application/json", "{\"moved\":true}")};
  });
  auto res = sendHttps(get(server->origin() + "/old"));
  ASSERT_TRUE(res.ok()) << res.error().message;
  EXPECT_EQ(res.value().status, 404);
  EXPECT_EQ(res.value().body, "{\"moved\":true}");
  EXPECT_TRUE(res.value().bodyError.empty());

  const auto reqs = server->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/new?a=1");
  for (const auto& r : reqs) {
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Host");
  }
}

TEST_F(HttpsTest, PostSendsBodyWithItsLengthAndGivenHeaders) {
  auto server = serve([](const RecordedRequest&) { return ScriptedAnswer{testing::httpAnswer(201, "", "ok")}; });
  HttpsRequest req = get(server->origin() + "/up");
  req.method = "POST";
  req.headers = {{"Content-Type", "multipart/form-data; boundary=xyz"}, {"User-Agent", "Probe/1"}};
  // 200000 filler bytes plus a NUL and a 0xFF byte give the 200002 checked below, showing the body
  // is sent by length, not as a C string.
  req.body = std::string(200000, 'b') + std::string("\0\xFF", 2);  // large enough that curl would ask to continue
  auto res = sendHttps(req);
  ASSERT_TRUE(res.ok()) << res.error().message;
  EXPECT_EQ(res.value().status, 201);

  const auto reqs = server->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, req.body);
  EXPECT_EQ(reqs[0].headerValues("Content-Length"), std::vector<std::string>{"200002"});
  EXPECT_EQ(reqs[0].headerValues("Content-Type"), std::vector<std::string>{"multipart/form-data; boundary=xyz"});
  EXPECT_EQ(reqs[0].headerValues("User-Agent"), std::vector<std::string>{"Probe/1"});
  EXPECT_TRUE(reqs[0].headerValues("Expect").empty());
  EXPECT_TRUE(reqs[0].headerValues("Accept").empty());
}

// Without the roots file, verification fails during the handshake, so no request reaches the
// server.
TEST_F(HttpsTest, RefusesServerOutsideTrustedRoots) {
  auto server = serve([](const RecordedRequest&) { return ScriptedAnswer{testing::httpAnswer(200, "", "x")}; });
  HttpsRequest req = get(server->origin() + "/");
  req.trustedRootsFile.clear();  // the system's roots do not know the test authority
  auto res = sendHttps(req);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().code, ErrorCode::kUnavailable);
  EXPECT_TRUE(server->requests().empty());
}

// /silent never answers, so sendHttps fails; /partial sends a head and then stalls, so the call
// succeeds with the five bytes read and a bodyError.
TEST_F(HttpsTest, TimeOutBeforeAndDuringTheBody) {
  auto server = serve([](const RecordedRequest& r) {
    if (r.target == "/silent") return ScriptedAnswer{"", true};
    // The head promises 100 bytes; only 5 ever come.
    return ScriptedAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", true};
  });
  const auto started = std::chrono::steady_clock::now();
  auto silent = sendHttps(get(server->origin() + "/silent", 300));
  ASSERT_FALSE(silent.ok());
  // Matching "imed out" accepts either capitalisation of the time-out text.
  EXPECT_NE(silent.error().message.find("imed out"), std::string::npos) << silent.error().message;

  // Long enough for the handshake and the head on a loaded machine.
  auto partial = sendHttps(get(server->origin() + "/partial", 3000));
  ASSERT_TRUE(partial.ok()) << partial.error().message;
  EXPECT_EQ(partial.value().status, 200);
  EXPECT_EQ(partial.value().body, "{\"a\":");
  EXPECT_FALSE(partial.value().bodyError.empty());
  // Bounded by the two time-outs, not by the server, which never finishes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(HttpsTest, UnreachableServerFails) {
  auto res = sendHttps(get("https://127.0.0.1:1/", 2000));
  ASSERT_FALSE(res.ok());
  EXPECT_FALSE(res.error().message.empty());
}

// Unreserved characters pass through, space becomes +, and reserved characters, + and % included,
// are percent-encoded.
TEST(Url, EncodesQueryValues) {
  const struct {
    std::string in, want;
  } kCases[] = {{"stable", "stable"},
                {"2026.11.17.1", "2026.11.17.1"},
                {"a b&c=d/e?f", "a+b%26c%3Dd%2Fe%3Ff"},
                {"~_-.", "~_-."},
                {"\xC3\xA9+%", "%C3%A9%2B%25"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encodeQueryValue(c.in), c.want);
  }
}

// Without a scheme and "//" there is no authority and everything is path; a space in the host or a
// bad percent escape rejects the URL.
TEST(Url, ParsesAuthorityParts) {
  auto u = parseUrl("https://User:pw@Cloud.Example:8443/api?x=1#top");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->userinfo, "User:pw");
  EXPECT_EQ(u->host, "Cloud.Example");
  EXPECT_EQ(u->port, "8443");
  EXPECT_EQ(u->hostAndPort, "Cloud.Example:8443");
  EXPECT_EQ(u->path, "/api");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "top");

  auto relative = parseUrl("example.com/path");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->hasAuthority);
  EXPECT_EQ(relative->path, "example.com/path");

  EXPECT_EQ(parseUrl("http://[::1]:80/")->hostAndPort, "[::1]:80");
  EXPECT_FALSE(parseUrl("http://a b/"));
  EXPECT_FALSE(parseUrl("http://x/%zz"));
}

}  // namespace
}  // namespace host::platform
