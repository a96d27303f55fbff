/*
 * Tests the cloud client against an in-process TLS server that answers each request with a
 * scripted reply and records what it received. The fixture makes a certificate authority and
 * server certificate in a temporary directory. serve() starts a server with a given responder,
 * points the config at it, trusts only that authority and shortens both time-outs. The update
 * tests compare encoded replies byte for byte. The upload tests rebuild the expected form from the
 * boundary each request carried. The remaining tests exercise the pure helpers without a server.
 */
#include "cloud/cloud_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/testing/tls_test_server.h"
#include "tests/support/temp_dir.h"

namespace host::cloud {
namespace {

using platform::testing::httpAnswer;
using platform::testing::RecordedRequest;
using platform::testing::ScriptedAnswer;
using platform::testing::TlsTestServer;

// Only the rule count matters to the replies, so the rules are default-constructed and sized to
// the requested count.
core::RulePack pack(const std::string& version, int rules) {
  core::RulePack p;
  p.Version = version;
  p.Rules.resize(static_cast<size_t>(rules));
  return p;
}

class CloudClientTest : public ::testing::Test {
 protected:
  // The assertion stops the test before its body runs when the certificates cannot be made.
  void SetUp() override {
    auto certs = platform::testing::makeTestCertificates(dir_);
    ASSERT_TRUE(certs.ok()) << certs.error().message;
    certs_ = certs.value();
  }

  // Each call replaces server_, so a loop can start a fresh server per case. The 400 ms time-outs
  // keep the silent and cut-off cases short.
  void serve(platform::testing::Responder responder) {
    auto s = TlsTestServer::start(certs_, std::move(responder));
    ASSERT_TRUE(s.ok());
    server_ = std::move(s).value();
    config_.baseUrl = server_->origin();
    config_.trustedRootsFile = certs_.caFile;
    config_.updateTimeoutMs = 400;
    config_.uploadTimeoutMs = 400;
  }

  host::testing::TempDir tmp_{"cv-cloud"};
  std::string dir_ = tmp_.path;
  platform::testing::TestCertificates certs_;
  std::unique_ptr<TlsTestServer> server_;
  CloudClientConfig config_;
};

TEST_F(CloudClientTest, UpdateCheckRepliesFromWhateverTheCloudSays) {
  const core::RulePack p = pack("2026.11.17.1", 24);
  // The expected texts list keys in sorted order and end in a newline, as encodeReply writes them.
  const std::string offline =
      "{\"appVersion\":\"1.0.0\",\"message\":\"Offline mode: running verified embedded rule pack v2026.11.17.1\","
      "\"offline\":true,\"ruleCount\":24,\"rulePackVersion\":\"2026.11.17.1\",\"upToDate\":true}\n";
  const std::string current =
      "{\"appVersion\":\"1.0.0\",\"message\":\"Verified latest release v1.0.0 and rule pack v2026.11.17.1\","
      "\"ruleCount\":24,\"rulePackVersion\":\"2026.11.17.1\",\"upToDate\":true}\n";
  // A 404 carrying an object still yields that object, normalized. Any non-object body (HTML, a
  // list, a string or nothing) yields the current-versions reply, and text after an object is
  // dropped. Only a server that sends nothing gives the offline reply. A body shorter than its
  // Content-Length fails to decode and gives the current-versions reply.
  const struct {
    std::string name;
    ScriptedAnswer answer;
    std::string want;
  } kCases[] = {
      {"json object with 404",
       {httpAnswer(404, "application/json", "{\"z\":1,\"latestVersion\":\"1.1.0\",\"n\":{\"b\":2.5,\"a\":[3]}}")},
       "{\"latestVersion\":\"1.1.0\",\"n\":{\"a\":[3],\"b\":2.5},\"z\":1}\n"},
      {"html 500", {httpAnswer(500, "text/html", "<html><body>Internal Server Error</body></html>")}, current},
      {"null", {httpAnswer(200, "application/json", "null")}, "null\n"},
      {"list", {httpAnswer(200, "application/json", "[{\"a\":1}]")}, current},
      {"text", {httpAnswer(200, "application/json", "\"up to date\"")}, current},
      {"empty body", {httpAnswer(204, "", "")}, current},
      {"trailing garbage", {httpAnswer(200, "application/json", "{\"a\":true} <html>")}, "{\"a\":true}\n"},
      {"silent", {"", true}, offline},
      {"cut off in the body", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"upToDate\":", true}, current},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps the scripted answer and recorded requests of earlier cases
    // out of this one.
    serve([&](const RecordedRequest&) { return c.answer; });
    EXPECT_EQ(core::encodeReply(checkForUpdates(config_, "stable", p)), c.want);
  }
}

TEST_F(CloudClientTest, UpdateQueryCarriesChannelVersionsAndNoHeadersOfItsOwn) {
  serve([](const RecordedRequest&) { return ScriptedAnswer{httpAnswer(200, "application/json", "{}")}; });
  (void)checkForUpdates(config_, "beta", pack("2027.01.02.3", 3));
  (void)checkForUpdates(config_, "a b&c", pack("x/y", 3));
  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/api/v1/desktop/updates?channel=beta&version=1.0.0&rules=2027.01.02.3");
  EXPECT_EQ(reqs[1].target, "/api/v1/desktop/updates?channel=a+b%26c&version=1.0.0&rules=x%2Fy");
  // Host is the only header received, so checkForUpdates adds none of its own.
  ASSERT_EQ(reqs[0].headers.size(), 1u);
  EXPECT_EQ(reqs[0].headers[0].first, "Host");
}

TEST_F(CloudClientTest, UpdateCheckIsOfflineWhenTheCloudCannotBeTrustedOrReached) {
  serve([](const RecordedRequest&) { return ScriptedAnswer{httpAnswer(200, "application/json", "{\"a\":1}")}; });
  CloudClientConfig untrusted = config_;
  // Clearing the roots file falls back to the system's roots, which lack the test authority, so
  // certificate verification fails.
  untrusted.trustedRootsFile.clear();
  CloudClientConfig unreachable = config_;
  // Nothing listens on loopback port 1 here, so the connection cannot be made.
  unreachable.baseUrl = "https://127.0.0.1:1";
  for (const auto* c : {&untrusted, &unreachable}) {
    const core::Json reply = checkForUpdates(*c, "stable", pack("9.9", 2));
    EXPECT_EQ(reply.value("offline", false), true);
    EXPECT_EQ(reply.value("message", ""), "Offline mode: running verified embedded rule pack v9.9");
    EXPECT_EQ(reply.value("ruleCount", 0), 2);
  }
}

// In the second case the first value wins over a later one, 1e2 becomes 100, and the 20-digit
// integer stays a double because it is beyond the integer bound. A duplicate key keeps its last
// value. A lone Latin-1 byte is replaced by U+FFFD's bytes rather than failing the answer.
TEST(UpdateAnswer, DecodesTheFirstValueAsAMapOfDoubles) {
  const struct {
    std::string body;
    std::optional<std::string> want;  // encoded reply, nullopt for "not an object"
  } kCases[] = {
      {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}\n"},
      {"  {\"big\":12345678901234567891,\"f\":0.1,\"e\":1e2}\n{\"second\":1}",
       "{\"big\":1.2345678901234567e+19,\"e\":100,\"f\":0.1}\n"},
      {"{\"k\":1,\"k\":2}", "{\"k\":2}\n"},
      {"{\"t\":\"caf\xE9\"}", "{\"t\":\"caf\xEF\xBF\xBD\"}\n"},
      {"null", "null\n"},
      {"[]", std::nullopt},
      {"42", std::nullopt},
      {"{\"a\":", std::nullopt},
      {"<html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    auto got = decodeUpdateAnswer(c.body);
    // Comparing presence first keeps the dereference of c.want below from running on nullopt.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(core::encodeReply(*got), *c.want);
    }
  }
}

TEST(SpecimenForm, ExactBytesWithEscapedFileName) {
  // The length 6 is given explicitly because the content holds a NUL byte that would otherwise end
  // the string.
  const std::string content("MZ\0\xFF\r\n", 6);
  // The expected filename shows each quote and backslash prefixed with a backslash, while the
  // binary content passes through unchanged.
  const MultipartForm f = buildSpecimenForm("we\"ird\\name.exe", content, "b0undary");
  EXPECT_EQ(f.contentType, "multipart/form-data; boundary=b0undary");
  EXPECT_EQ(f.body,
            "--b0undary\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"we\\\"ird\\\\name.exe\"\r\n"
            "Content-Type: application/octet-stream\r\n"
            "\r\n" +
                content + "\r\n--b0undary--\r\n");
}

TEST(SpecimenForm, BoundaryIsFreshHex) {
  std::set<std::string> seen;
  // Four draws must each be 60 lowercase hex characters, and all must differ.
  for (int i = 0; i < 4; ++i) {
    const std::string b = newFormBoundary();
    EXPECT_EQ(b.size(), 60u);
    EXPECT_EQ(b.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(CloudClientTest, UploadSendsTheFormWithUserAgentAndOptionalBearer) {
  // A 401 answer still counts as a successful result, carrying its status and body to the caller.
  serve([](const RecordedRequest&) { return ScriptedAnswer{httpAnswer(401, "text/plain", "{\"error\":\"no\"}")}; });
  for (const std::string token : {"", "tok-123"}) {
    SCOPED_TRACE(token);
    auto res = uploadSpecimen(config_, "sample.bin", std::string("\x00\x01zz", 4), token);
    ASSERT_TRUE(res.ok()) << res.error().message;
    EXPECT_EQ(res.value().status, 401);
    EXPECT_EQ(res.value().body, "{\"error\":\"no\"}");
  }
  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(reqs[0].headerValues("Authorization").empty());
  EXPECT_EQ(reqs[1].headerValues("Authorization"), std::vector<std::string>{"Bearer tok-123"});
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/v1/analysis/upload");
    EXPECT_EQ(r.headerValues("User-Agent"), std::vector<std::string>{"CorvaneVardelDesktop/1.0.0"});
    const auto type = r.headerValues("Content-Type");
    ASSERT_EQ(type.size(), 1u);
    // The boundary is random, so it is read back from the request's Content-Type and used to
    // rebuild the exact expected body. The 9 is the length of "boundary=".
    const std::string boundary = type[0].substr(type[0].find("boundary=") + 9);
    EXPECT_EQ(r.body, buildSpecimenForm("sample.bin", std::string("\x00\x01zz", 4), boundary).body);
  }
  // The two uploads must have used different boundaries.
  EXPECT_NE(reqs[0].headerValues("Content-Type"), reqs[1].headerValues("Content-Type"));
}

TEST_F(CloudClientTest, UploadFailsWhenNoAnswerComes) {
  serve([](const RecordedRequest&) { return ScriptedAnswer{"", true}; });
  // When no answer comes back, the result is an error with kUnavailable.
  auto silent = uploadSpecimen(config_, "a", "b", "");
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().code, platform::ErrorCode::kUnavailable);

  CloudClientConfig broken = config_;
  // The space in the host makes URL parsing fail, so no request is built and the code is
  // kInternal.
  broken.baseUrl = "https://bad host";
  auto unbuildable = uploadSpecimen(broken, "a", "b", "");
  ASSERT_FALSE(unbuildable.ok());
  EXPECT_EQ(unbuildable.error().code, platform::ErrorCode::kInternal);
}

TEST(CloudHostName, DropsSchemePortAndBrackets) {
  // The scheme and port are dropped, and an IPv6 literal loses its brackets.
  EXPECT_EQ(cloudHostName("https://cloud.corvane-vardel.example"), "cloud.corvane-vardel.example");
  EXPECT_EQ(cloudHostName("https://127.0.0.1:8443"), "127.0.0.1");
  EXPECT_EQ(cloudHostName("https://[::1]:8443"), "::1");
}

}  // namespace
}  // namespace host::cloud
