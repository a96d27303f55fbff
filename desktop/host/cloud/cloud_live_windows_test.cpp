// The cloud client's real HTTPS path on Windows (WinHTTP, the system's trusted roots) against
// the local stand-in service. The test script starts the service, trusts its test authority in
// the throw-away Wine prefix and names the origin in CV_TEST_CLOUD_ORIGIN; it must be a host
// name (Wine's WinHTTP does not match certificates issued to IP addresses).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cloud/cloud_client.h"
#include "platform/crypto.h"
#include "platform/http_client.h"

namespace host::cloud {
namespace {

class CloudLive : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* origin = std::getenv("CV_TEST_CLOUD_ORIGIN");
    if (!origin || !*origin) GTEST_SKIP() << "CV_TEST_CLOUD_ORIGIN is not set (scripts/test-windows.sh sets it)";
    config_.baseUrl = origin;
  }
  CloudClientConfig config_;
};

TEST_F(CloudLive, UpdateCheckReadsTheServiceAnswer) {
  core::RulePack pack;
  pack.Version = "2026.12.15.1";
  pack.Rules.resize(24);
  const core::Json reply = checkForUpdates(config_, "stable", pack);
  ASSERT_TRUE(reply.is_object()) << reply.dump();
  EXPECT_EQ(reply.value("channel", ""), "stable");
  EXPECT_EQ(reply.value("latestRulePack", ""), "2026.12.15.1");
  EXPECT_EQ(reply.value("upToDate", false), true);  // the offline reply would say otherwise
  EXPECT_EQ(platform::httpGetStatus(config_.baseUrl + std::string(kUpdatesPath), 8000), 200);
}

TEST_F(CloudLive, SpecimenUploadArrivesByteForByte) {
  // Every byte value, CR LF runs and a would-be boundary line: the multipart body must carry
  // them unchanged through the client.
  std::string content;
  for (int round = 0; round < 400; ++round) {
    for (int b = 0; b < 256; ++b) content.push_back(static_cast<char>(b));
    content += "\r\n--\r\n\r\n";
  }
  const std::string name = "Sample \"one\".bin";
  auto res = uploadSpecimen(config_, name, content, "");
  ASSERT_TRUE(res.ok()) << res.error().message;
  EXPECT_EQ(res.value().status, 200) << res.value().body;
  const auto answer = core::parseObject(res.value().body);
  ASSERT_TRUE(answer.has_value()) << res.value().body;
  EXPECT_EQ((*answer)["sha256"], platform::sha256Hex(content));
  EXPECT_EQ((*answer)["size"], content.size());
  EXPECT_EQ((*answer)["filename"], name);
  EXPECT_EQ((*answer)["status"], "QUEUED");
}

}  // namespace
}  // namespace host::cloud
