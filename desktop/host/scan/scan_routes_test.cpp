// The scan routes' handlers called in process, without a server: status, body, and the state
// they leave behind.
#include <gtest/gtest.h>

#include <thread>

#include "api/handlers.h"
#include "core/json_codec.h"
#include "scan/scan.h"
#include "scan/test_support.h"

namespace host::api {
namespace {

using scan::testing_support::kEicar;
using scan::testing_support::readWhole;
using scan::testing_support::TempDir;
using scan::testing_support::writeFile;

class ScanRoutesTest : public ::testing::Test {
 protected:
  TempDir data;
  TempDir home;
  core::DesktopCore core{data.path, core::embeddedRulePackText()};
  RouteContext ctx{core, "https://cloud.example", nullptr, [this] { return homePath; }};
  std::string homePath = home.path;

  Response call(void (*handler)(RouteContext&, Response&, const Request&), std::string body,
                std::string method = "POST") {
    Request r;
    r.method = std::move(method);
    r.body = std::move(body);
    Response w;
    handler(ctx, w, r);
    return w;
  }
  static core::Json json(const Response& w) {
    auto j = core::parseJson(w.body);
    EXPECT_TRUE(j.has_value()) << w.body;
    return j.value_or(core::Json());
  }
  static std::string error(const Response& w) {
    const auto j = json(w);
    return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : "";
  }
};

TEST_F(ScanRoutesTest, ScanFileAnswersTheResult) {
  const auto w = call(
      handleScanFile,
      R"({"filename":"C:\\Users\\me\\Downloads\\a.pdf","base64":"WDVPIVAlQEFQWzRcUFpYNTQoUF4pN0NDKTd9JEVJQ0FSLVNUQU5EQVJELUFOVElWSVJVUy1URVNULUZJTEUhJEgrSCo=","content":"ignored"})");
  ASSERT_EQ(w.status, 200) << w.body;
  EXPECT_EQ(w.header("Content-Type"), "application/json; charset=utf-8");
  const auto j = json(w);
  EXPECT_EQ(j["filename"], "a.pdf");
  EXPECT_FALSE(j.contains("local_path"));
  EXPECT_FALSE(j.contains("from_clean_cache"));
  EXPECT_EQ(j["sha256"], "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f");
  EXPECT_EQ(j["verdict"], "MALICIOUS");
  EXPECT_EQ(j["yara_hits"][0]["rule_id"], "CV_YARA_EICAR_TEST_SIGNATURE");
  // Field order of the record, as the page and the store expect it.
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "size_bytes", "sha256", "md5", "file_format",
                                            "shannon_entropy", "risk_score", "verdict", "yara_hits",
                                            "static_indicators", "scanned_at", "engine_mode"}));
}

TEST_F(ScanRoutesTest, ScanFileContentAndEmptyBodies) {
  auto w = call(handleScanFile, R"x({"filename":"note.bas","content":"Sub AutoOpen()\nSub AutoClose()"})x");
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(json(w)["risk_score"], 65);

  w = call(handleScanFile, R"({})");
  ASSERT_EQ(w.status, 200);
  const auto j = json(w);
  EXPECT_EQ(j["filename"], ".");
  EXPECT_EQ(j["size_bytes"], 0);
  EXPECT_EQ(j["sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(j["md5"], "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(j["verdict"], "CLEAN");
  EXPECT_EQ(j["shannon_entropy"], 0.0);
  EXPECT_EQ(j["yara_hits"], core::Json::array());
  auto lock = core.lock();
  EXPECT_EQ(core.stateLocked().CleanSHA256Cache.count(j["sha256"].get<std::string>()), 1u);
}

TEST_F(ScanRoutesTest, ScanFileErrors) {
  constexpr std::string_view kBad = "invalid scan request or exceeds 32 MB local scan cap";
  const struct {
    std::string body;
    int status;
    std::string_view error;
  } kCases[] = {
      {"not json", 400, kBad},
      {R"({"filename":"a.txt","content":"abc")", 400, kBad},  // cut short
      {"[1,2]", 400, kBad},
      {R"({"filename":5,"content":"abc"})", 400, kBad},
      {R"({"filename":"a","base64":["x"]})", 400, kBad},
      {R"({"filename":"a","base64":"not base64!"})", 400, "invalid base64 data"},
      {R"({"filename":"a","base64":"Zg"})", 400, "invalid base64 data"},
      {"{\"filename\":\"a\xFF\",\"content\":\"x\"}", 400, kBad},  // invalid UTF-8 in the JSON text
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    const auto w = call(handleScanFile, c.body);
    EXPECT_EQ(w.status, c.status);
    EXPECT_EQ(error(w), c.error);
  }

  Request tooLarge;
  tooLarge.method = "POST";
  tooLarge.bodyTooLarge = true;
  Response w;
  handleScanFile(ctx, w, tooLarge);
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(error(w), kBad);

  w = call(handleScanFile, R"({"content":"x"})", "GET");
  EXPECT_EQ(w.status, 405);
  EXPECT_TRUE(w.body.empty());

  // Plain text content just over 32 MiB fits the body limit but not the scan cap.
  w = call(handleScanFile, R"({"filename":"big.txt","content":")" + std::string(scan::kMaxScanBytes + 1, 'a') + "\"}");
  EXPECT_EQ(w.status, 413);
  EXPECT_EQ(error(w), "File exceeds 32 MB local scan cap. Please use Cloud Parlune Sandbox analysis.");

  auto lock = core.lock();
  EXPECT_TRUE(core.stateLocked().ScanHistory.empty());
}

TEST_F(ScanRoutesTest, NamesWithControlCharactersSurviveTheStore) {
  const auto w = call(handleScanFile, R"({"filename":"dir/a\u0001\u001f<b>&.txt","content":"x"})");
  ASSERT_EQ(w.status, 200);
  EXPECT_NE(w.body.find("a\\u0001\\u001f\\u003cb\\u003e\\u0026.txt"), std::string::npos) << w.body;
  EXPECT_TRUE(core::parseJson(readWhole(core.storePath())).has_value());
}

TEST_F(ScanRoutesTest, DismissRecordsAndAnswersHistory) {
  ASSERT_EQ(call(handleScanFile,
                 R"({"filename":"e.com","content":")" +
                     std::string("X5O!P%@AP[4\\\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*") + "\"}")
                .status,
            200);
  const std::string sha = "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f";

  for (std::string body : {std::string("nope"), std::string(R"({"sha256":" ","reason":"r"})"),
                           std::string(R"({"sha256":"abc","reason":"\t"})"), std::string(R"({"sha256":"abc"})"),
                           std::string(R"({"sha256":1,"reason":"r"})")}) {
    SCOPED_TRACE(body);
    const auto w = call(handleScanDismiss, body);
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(error(w), "sha256 and dismissal reason are required");
  }

  auto w = call(handleScanDismiss, R"({"sha256":")" + sha + R"(","reason":"known test file"})", "GET");
  ASSERT_EQ(w.status, 200);
  auto j = json(w);
  ASSERT_EQ(j.size(), 1u);
  ASSERT_EQ(j["scanHistory"].size(), 1u);
  EXPECT_EQ(j["scanHistory"][0]["dismissed_reason"], "known test file");
  EXPECT_EQ(j["scanHistory"][0]["verdict"], "MALICIOUS");

  w = call(handleScanDismiss, R"({"sha256":"never-scanned","reason":"x"})");
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(json(w)["scanHistory"].size(), 1u);
}

TEST_F(ScanRoutesTest, DownloadsAndPathRoutes) {
  std::filesystem::create_directories(home.file("Downloads"));
  writeFile(home.file("Downloads/e.txt"), kEicar);

  auto w = call(handleScanDownloads, "", "GET");
  ASSERT_EQ(w.status, 200);
  ASSERT_EQ(json(w).size(), 1u);
  EXPECT_EQ(json(w)[0]["local_path"], home.file("Downloads/e.txt"));

  homePath.clear();
  w = call(handleScanDownloads, "");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "null\n");
  homePath = home.path;

  std::filesystem::create_directories(home.file("Desktop"));
  w = call(handleScanPath, R"({"path":" ~/Downloads "})");
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(json(w)[0]["filename"], "e.txt");

  // A file name that is not UTF-8 comes back with U+FFFD in the reply and in the store.
  writeFile(home.file("Desktop/bad\xFFname.txt"), "x");
  w = call(handleScanPath, R"({"path":"~/Desktop"})");
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(json(w)[0]["filename"], "bad\xEF\xBF\xBDname.txt");
  EXPECT_TRUE(core::parseJson(readWhole(core.storePath())).has_value());
  std::filesystem::remove(home.file("Desktop/bad\xFFname.txt"));

  w = call(handleScanPath, R"({"path":"~/Desktop"})");
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "[]\n");

  const struct {
    std::string body;
    std::string error;
  } kErrors[] = {
      {"garbage", "local path is required"},
      {R"({"path":"  "})", "local path is required"},
      {R"({"path":7})", "local path is required"},
      {R"({})", "local path is required"},
      {R"({"path":"/no/such/place"})", "path not found: /no/such/place"},
  };
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.body);
    w = call(handleScanPath, c.body);
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(error(w), c.error);
  }
}

TEST_F(ScanRoutesTest, ParallelUploadsAllLand) {
  constexpr int kUploads = 32;
  std::vector<std::thread> threads;
  std::vector<int> statuses(kUploads);
  for (int i = 0; i < kUploads; ++i) {
    threads.emplace_back([this, i, &statuses] {
      // Every fourth one large enough to hash on two threads.
      std::string content(i % 4 == 0 ? 400 * 1024 : 64, 'q');
      content += std::to_string(i);
      statuses[i] =
          call(handleScanFile, R"({"filename":"u)" + std::to_string(i) + R"(.txt","content":")" + content + "\"}")
              .status;
    });
  }
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
  const auto stored = core::parseJson(readWhole(core.storePath()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["scan_history"].size(), static_cast<std::size_t>(kUploads));
  EXPECT_EQ((*stored)["clean_sha256_cache"].size(), static_cast<std::size_t>(kUploads));
}

}  // namespace
}  // namespace host::api
