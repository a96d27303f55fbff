/*
 * Tests the relay in two layers. Decoding and specimen selection are called directly with
 * table-driven cases, while the whole relay runs against a local TLS test server built from fresh
 * test certificates. The fixture makes the certificates in SetUp. Each relay test calls serve with
 * a responder first, because config_ points at that server. The server records each request, so
 * the uploaded multipart body and headers can be inspected.
 */
#include "threats/cloud_relay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/testing/tls_test_server.h"
#include "tests/support/temp_dir.h"

namespace host::threats {
namespace {

using platform::testing::httpAnswer;
using platform::testing::RecordedRequest;
using platform::testing::ScriptedAnswer;
using platform::testing::TlsTestServer;

using host::testing::TempDir;

TEST(CloudRelay, RejectsBodiesThatAreNotTextFields) {
  // Each body is empty, is not JSON, is not an object, or has a known field of the wrong type.
  for (const std::string body : {"", "not json", "[]", "\"x\"", "{\"filename\":1}", "{\"content\":{}}",
                                 "{\"token\":true}", "{\"base64\":[]}", "{\"local_path\":2}"}) {
    SCOPED_TRACE(body);
    auto r = decodeSandboxRelayRequest(body);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, platform::ErrorCode::kInvalidInput);
    EXPECT_EQ(r.error().message, "invalid payload");
  }
  // A null field counts as absent, and unknown keys are ignored.
  auto ok = decodeSandboxRelayRequest("{\"filename\":\"a\",\"token\":null,\"other\":5}");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().Filename, "a");
  EXPECT_EQ(ok.value().Token, "");
}

TEST(CloudRelay, SpecimenBytesFromEachSource) {
  TempDir t;
  const std::string file = t.path + "/specimen.bin";
  // The six bytes include an embedded zero, so the explicit length is needed to keep the byte
  // after it.
  std::ofstream(file, std::ios::binary) << std::string(
      "\x7F"
      "ELF\0\x01",
      6);

  // Each case pairs a request with the expected bytes, or with nullopt and the expected error. The
  // cases cover source precedence, line breaks in Base64, bad padding and characters, and local
  // paths that are missing or are folders.
  const struct {
    std::string name;
    SandboxRelayRequest req;
    std::optional<std::string> want;  // nullopt: fails
    std::string error;
  } kCases[] = {
      {"content as it stands", {"f", "TVqQAA==", "", "", ""}, "TVqQAA==", ""},
      {"base64 decoded", {"f", "ignored", "TVqQAP8=", "", ""}, std::string("MZ\x90\0\xFF", 5), ""},
      {"base64 before local_path", {"f", "", "QQ==", file, ""}, "A", ""},
      {"base64 with line breaks", {"f", "", "QUJD\r\nREVG", "", ""}, "ABCDEF", ""},
      {"bad base64", {"f", "", "QQ=", "", ""}, std::nullopt, "invalid payload"},
      {"base64 outside the alphabet", {"f", "", "QQ-=", "", ""}, std::nullopt, "invalid payload"},
      {"local file",
       {"f", "", "", file, ""},
       std::string("\x7F"
                   "ELF\0\x01",
                   6),
       ""},
      {"missing local file",
       {"f", "", "", t.path + "/none", ""},
       std::nullopt,
       "open " + t.path + "/none: no such file or directory"},
      {"folder", {"f", "", "", t.path, ""}, std::nullopt, "not a regular file: " + t.path},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto got = specimenBytes(c.req);
    // Prints the error message when success does not match the expectation.
    ASSERT_EQ(got.ok(), c.want.has_value()) << (got.ok() ? "" : got.error().message);
    if (got.ok()) {
      EXPECT_EQ(got.value(), *c.want);
    } else {
      EXPECT_EQ(got.error().code, platform::ErrorCode::kInvalidInput);
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

class CloudRelayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto certs = platform::testing::makeTestCertificates(dir_.path);
    ASSERT_TRUE(certs.ok()) << certs.error().message;
    certs_ = certs.value();
  }
  void serve(platform::testing::Responder responder) {
    auto s = TlsTestServer::start(certs_, std::move(responder));
    ASSERT_TRUE(s.ok());
    server_ = std::move(s).value();
    // serve must run before any relay: it points config_ at the new server's origin and the test
    // CA file.
    config_ = {server_->origin(), 400, 400, certs_.caFile};
  }
  TempDir dir_;
  platform::testing::TestCertificates certs_;
  std::unique_ptr<TlsTestServer> server_;
  cloud::CloudClientConfig config_;
};

TEST_F(CloudRelayServerTest, PassesTheCloudAnswerThroughVerbatim) {
  serve([](const RecordedRequest&) {
    // A 401 whose body is not clean JSON checks that error statuses and trailing text come back
    // unchanged.
    return ScriptedAnswer{httpAnswer(401, "text/html", "{\"error\":\"token required\"} trailing")};
  });
  // The content looks like Base64 but must be uploaded as written.
  auto got = relayToCloudSandbox(config_, "{\"filename\":\"C:\\\\tmp\\\\x.ps1\",\"content\":\"V3JpdGUtSG9zdA==\"}");
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got.value().Status, 401);
  EXPECT_EQ(got.value().Body, "{\"error\":\"token required\"} trailing");

  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_NE(reqs[0].body.find("filename=\"x.ps1\"\r\n"), std::string::npos);
  // Content text travels as its bytes, not decoded.
  EXPECT_NE(reqs[0].body.find("\r\n\r\nV3JpdGUtSG9zdA==\r\n--"), std::string::npos);
  // No token was given, so no Authorization header is sent.
  EXPECT_TRUE(reqs[0].headerValues("Authorization").empty());
}

TEST_F(CloudRelayServerTest, SilentCloudIsAFailureNamingTheHost) {
  serve([](const RecordedRequest&) { return ScriptedAnswer{"", true}; });
  // The elapsed time shows the relay gives up on the silent server within a minute.
  const auto started = std::chrono::steady_clock::now();
  auto got = relayToCloudSandbox(config_, "{\"filename\":\"a\",\"content\":\"b\",\"token\":\"t\"}");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code, platform::ErrorCode::kUnavailable);
  EXPECT_TRUE(got.error().message.starts_with("Failed to reach 127.0.0.1 cloud sandbox: ")) << got.error().message;
  // Text must follow the fixed prefix: the client's own error message.
  EXPECT_GT(got.error().message.size(), std::string("Failed to reach 127.0.0.1 cloud sandbox: ").size());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));  // the cloud never answers
}

}  // namespace
}  // namespace host::threats
