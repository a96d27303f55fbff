/*
 * Calls the threat route handlers directly against a real DesktopCore on a temporary data
 * directory. The fixture makes a test certificate authority and points the cloud at loopback port
 * 1, where nothing listens. A test that calls serve starts a scripted TLS server and repoints
 * cloudBaseUrl at it. Tests compare whole encoded replies, so sorted key order and the trailing
 * newline matter.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "api/handlers.h"
#include "core/desktop_core.h"
#include "core/embedded.h"
#include "platform/testing/tls_test_server.h"
#include "tests/support/temp_dir.h"

namespace host::api {
namespace {

using platform::testing::httpAnswer;
using platform::testing::RecordedRequest;
using platform::testing::ScriptedAnswer;
using platform::testing::TlsTestServer;

// A core on a fresh data directory and a context whose cloud is a loopback TLS server with a
// certificate authority of the test's own and short time-outs.
class ThreatRoutesTest : public ::testing::Test {
 protected:
  // Certificates come before the core because startCore copies their CA file path into the
  // context.
  void SetUp() override {
    auto certs = platform::testing::makeTestCertificates(root_);
    ASSERT_TRUE(certs.ok()) << certs.error().message;
    certs_ = certs.value();
    startCore();
  }
  void TearDown() override {
    // The context is built from *core_, so it is released before the core.
    ctx_.reset();
    core_.reset();
  }

  // Also used as a restart: the old context goes first, then a new core reads the same data
  // directory. This is how the override pack test sees its file.
  void startCore() {
    ctx_.reset();
    core_ = std::make_unique<core::DesktopCore>(root_ + "/data", core::embeddedRulePackText());
    ctx_ = std::make_unique<RouteContext>(RouteContext{*core_, "https://127.0.0.1:1", nullptr, nullptr});
    // Short time-outs keep the port-1 failure quick.
    ctx_->cloudUpdateTimeoutMs = 400;
    ctx_->cloudUploadTimeoutMs = 400;
    ctx_->cloudTrustedRootsFile = certs_.caFile;
  }

  // Must follow any startCore call, since startCore rebuilds the context and resets cloudBaseUrl
  // to port 1.
  void serve(platform::testing::Responder responder) {
    auto s = TlsTestServer::start(certs_, std::move(responder));
    ASSERT_TRUE(s.ok());
    server_ = std::move(s).value();
    ctx_->cloudBaseUrl = server_->origin();
  }

  // Each call gets a fresh Response, and the request carries no headers. The method defaults to
  // POST.
  Response call(void (*handler)(RouteContext&, Response&, const Request&), std::string body,
                std::string method = "POST") {
    Request r;
    r.method = std::move(method);
    r.body = std::move(body);
    Response w;
    handler(*ctx_, w, r);
    return w;
  }

  host::testing::TempDir tmp_{"cv-threat-routes"};
  // Initialised from tmp_, which is declared first and so already exists.
  std::string root_ = tmp_.path;
  platform::testing::TestCertificates certs_;
  std::unique_ptr<core::DesktopCore> core_;
  std::unique_ptr<RouteContext> ctx_;
  std::unique_ptr<TlsTestServer> server_;
};

// Replies the handlers encode themselves carry this charset, unlike the relayed cloud reply.
const std::string kJsonType = "application/json; charset=utf-8";
const std::string kClean = "No local Punycode homograph, authority confusion, or credential-lure patterns detected.";

// Spaces around url are dropped from raw_url. An empty body, a body that is not JSON and a
// non-text url all rate as the empty url.
TEST_F(ThreatRoutesTest, UrlPrecheckRatesTheUrlOrAnEmptyText) {
  const struct {
    std::string body, want;
  } kCases[] = {
      {"{\"url\":\"  HTTP://Shop.TOP/x \"}",
       "{\"raw_url\":\"HTTP://Shop.TOP/"
       "x\",\"normalized_host\":\"Shop.TOP\",\"risk_score\":60,\"verdict\":\"MALICIOUS\","
       "\"findings\":[\"Unencrypted HTTP transport (no TLS cryptographic protection).\","
       "\"High-abuse or file-extension lookalike TLD (.top).\"]}\n"},
      {"", "{\"raw_url\":\"\",\"normalized_host\":\"\",\"risk_score\":0,\"verdict\":\"CLEAN\",\"findings\":[\"" +
               kClean + "\"]}\n"},
      {"{\"url\":42}",
       "{\"raw_url\":\"\",\"normalized_host\":\"\",\"risk_score\":0,\"verdict\":\"CLEAN\",\"findings\":[\"" + kClean +
           "\"]}\n"},
      {"<not json>",
       "{\"raw_url\":\"\",\"normalized_host\":\"\",\"risk_score\":0,\"verdict\":\"CLEAN\",\"findings\":[\"" + kClean +
           "\"]}\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    const Response w = call(handleUrlPrecheck, c.body);
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(w.header("Content-Type"), kJsonType);
    EXPECT_EQ(w.body, c.want);
  }
}

TEST_F(ThreatRoutesTest, SystemAuditReportsItsKeysAndTheCoreDirectories) {
  const Response w = call(handleSystemAudit, "", "GET");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header("Content-Type"), kJsonType);
  const auto report = core::parseObject(w.body);
  ASSERT_TRUE(report);
  std::vector<std::string> keys;
  for (const auto& [k, _] : report->items()) keys.push_back(k);
  // Keys come back sorted, so this alphabetical list pins the report's full key set.
  EXPECT_EQ(keys, (std::vector<std::string>{"arch", "auditedAt", "connections", "cpuCores", "customHosts",
                                            "customHostsCount", "dataDir", "establishedCount", "homeDir", "hostname",
                                            "hostsCustomLines", "hostsPath", "hostsStandardCount", "listeningCount",
                                            "netConnections", "os", "startupItems", "startupSources", "vaultDir"}));
  EXPECT_EQ((*report)["dataDir"], core_->dataDir());
  EXPECT_EQ((*report)["vaultDir"], core_->vaultDir());
  EXPECT_TRUE((*report)["netConnections"].is_array());
  EXPECT_TRUE((*report)["startupItems"].is_array());
}

TEST_F(ThreatRoutesTest, UpdaterCheckAsksWithTheStoredChannelAndRelaysTheObject) {
  // The cloud answers 404, yet the route replies 200 with the object re-encoded with sorted keys.
  serve([](const RecordedRequest&) {
    return ScriptedAnswer{httpAnswer(404, "application/json", "{\"upToDate\":false,\"latestVersion\":\"1.2.0\"}")};
  });
  {
    auto lock = core_->lock();
    // Saved under the lock, so the handler's locked copy reads "beta".
    core_->stateLocked().Vardel.UpdateChannel = "beta";
    core_->saveStateLocked();
  }
  const Response w = call(handleUpdaterCheck, "", "GET");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header("Content-Type"), kJsonType);
  EXPECT_EQ(w.body, "{\"latestVersion\":\"1.2.0\",\"upToDate\":false}\n");
  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The query carries the stored channel, the app version and the loaded pack version.
  EXPECT_EQ(reqs[0].target, "/api/v1/desktop/updates?channel=beta&version=1.0.0&rules=2026.12.15.1");
}

TEST_F(ThreatRoutesTest, UpdaterCheckOfflineFollowsTheLoadedPack) {
  // With no serve call the cloud is port 1, so the check reports offline with the embedded pack's
  // version and rule count.
  Response w = call(handleUpdaterCheck, "", "GET");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body,
            "{\"appVersion\":\"1.0.0\",\"message\":\"Offline mode: running verified embedded rule pack v2026.12.15.1\","
            "\"offline\":true,\"ruleCount\":24,\"rulePackVersion\":\"2026.12.15.1\",\"upToDate\":true}\n");

  // An override pack in the data directory replaces the embedded one at the next start.
  auto pack = core::parseObject(core::embeddedRulePackText());
  ASSERT_TRUE(pack);
  (*pack)["version"] = "2099.01.02.3";
  auto& rules = (*pack)["rules"];
  while (rules.size() > 2) rules.erase(rules.size() - 1);
  std::ofstream(root_ + "/data/rule_pack.json") << core::encodeStore(*pack);
  startCore();
  w = call(handleUpdaterCheck, "", "GET");
  EXPECT_EQ(w.body,
            "{\"appVersion\":\"1.0.0\",\"message\":\"Offline mode: running verified embedded rule pack v2099.01.02.3\","
            "\"offline\":true,\"ruleCount\":2,\"rulePackVersion\":\"2099.01.02.3\",\"upToDate\":true}\n");
}

TEST_F(ThreatRoutesTest, CloudDetonateRelaysTheCloudAnswerVerbatim) {
  serve([](const RecordedRequest&) {
    // A 401 with a text type checks that status and body pass through unchanged while the type is
    // replaced.
    return ScriptedAnswer{httpAnswer(401, "text/plain; charset=latin1", "{\"error\": \"login required\"}")};
  });
  const Response w = call(handleCloudDetonate, "{\"filename\":\"a/b.exe\",\"content\":\"MZ\",\"token\":\"\"}");
  EXPECT_EQ(w.status, 401);
  EXPECT_EQ(w.header("Content-Type"), "application/json");
  EXPECT_EQ(w.body, "{\"error\": \"login required\"}");
  ASSERT_EQ(server_->requests().size(), 1u);
  // An empty token in the body sends no Authorization header.
  EXPECT_TRUE(server_->requests()[0].headerValues("Authorization").empty());
}

TEST_F(ThreatRoutesTest, CloudDetonateErrorReplies) {
  const struct {
    std::string body;
    int status;
    std::string error;
  } kCases[] = {
      {"", 400, "invalid payload"},
      {"{\"filename\":[]}", 400, "invalid payload"},
      {"{\"base64\":\"***\"}", 400, "invalid payload"},
      {"{\"local_path\":\"" + root_ + "/missing\"}", 400, "open " + root_ + "/missing: no such file or directory"},
  };
  // These answer 400, not the 502 that port 1 would give, so they are decided without reaching the
  // cloud.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    const Response w = call(handleCloudDetonate, c.body);
    EXPECT_EQ(w.status, c.status);
    EXPECT_EQ(w.header("Content-Type"), kJsonType);
    EXPECT_EQ(w.body, core::encodeReply(core::Json{{"error", c.error}}));
  }
  // Nothing listens on port 1.
  const Response w = call(handleCloudDetonate, "{\"filename\":\"x\",\"content\":\"y\"}");
  // The error text names the host that could not be reached.
  EXPECT_EQ(w.status, 502);
  const auto reply = core::parseObject(w.body);
  ASSERT_TRUE(reply);
  EXPECT_TRUE((*reply)["error"].get<std::string>().starts_with("Failed to reach 127.0.0.1 cloud sandbox: "));
}

}  // namespace
}  // namespace host::api
