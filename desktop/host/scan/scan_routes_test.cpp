// The scan routes' handlers called in process, without a server: status, body, and the state
// they leave behind.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/crypto.h"
#include "platform/paths.h"

#include "api/handlers.h"
#include "api/upload_body.h"
#include "core/json_codec.h"
#include "scan/scan.h"
#include "scan/test_support.h"
#include "vault/vault.h"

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

  // Builds a Request with only the method and body filled in and runs the handler synchronously on
  // the shared context, so each call sees the state left by earlier calls in the same test.
  Response call(void (*handler)(RouteContext&, Response&, const Request&), std::string body,
                std::string method = "POST") {
    Request r;
    r.method = std::move(method);
    r.body = std::move(body);
    Response w;
    handler(ctx, w, r);
    return w;
  }
  // The JSON upload as the server hands it over: decoded as it arrived, in pieces of this size.
  Response callStreamed(std::string_view body, std::size_t piece) {
    Request r;
    r.method = "POST";
    // The stream is sized up front with the full body length before any bytes are taken.
    auto stream = std::make_shared<UploadStream>(body.size());
    for (std::size_t at = 0; at < body.size(); at += piece) stream->take(body.substr(at, piece));
    r.streamedBody = stream;
    Response w;
    handleScanFile(ctx, w, r);
    return w;
  }
  // A reply that does not parse fails the current test with its body shown, and a default Json is
  // handed back so the calling test can carry on to its next check.
  static core::Json json(const Response& w) {
    auto j = core::parseJson(w.body);
    EXPECT_TRUE(j.has_value()) << w.body;
    return j.value_or(core::Json());
  }
  // Replies without an "error" string member give "", which is how success replies line up with
  // cases that expect no error.
  static std::string error(const Response& w) {
    const auto j = json(w);
    return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : "";
  }
};

// The Windows path in "filename" is cut to its base name, and the "content" member is ignored
// because "base64" is present.
TEST_F(ScanRoutesTest, ScanFileAnswersTheResult) {
  const auto w = call(
      handleScanFile,
      R"({"filename":"C:\\Users\\me\\Downloads\\a.pdf","base64":"WDVPIVAlQEFQWzRcUFpYNTQoUF4pN0NDKTd9JEVJQ0FSLVNUQU5EQVJELUFOVElWSVJVUy1URVNULUZJTEUhJEgrSCo=","content":"ignored"})");
  ASSERT_EQ(w.status, 200) << w.body;
  EXPECT_EQ(w.header("Content-Type"), "application/json; charset=utf-8");
  const auto j = json(w);
  EXPECT_EQ(j["filename"], "a.pdf");
  // Uploads carry no local path, and a first scan of this content is not served from the clean
  // cache.
  EXPECT_FALSE(j.contains("local_path"));
  EXPECT_FALSE(j.contains("from_clean_cache"));
  // The SHA-256 asserted here is the same one DismissRecordsAndAnswersHistory expects for its
  // literal content.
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

// Text in "content" is scanned as the file's bytes; an empty object still scans, as a zero-byte
// file named ".".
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
  // A CLEAN verdict adds the digest to the store's known-clean set.
  EXPECT_TRUE(core.store().isKnownClean(j["sha256"].get<std::string>()));
}

// Every malformed body is answered 400 with the generic message, except Base64 that does not
// decode, which gets its own message.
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
      {R"({"content":"x"} trailing)", 400, kBad},
      {R"("just text")", 400, kBad},
      {R"({"filename":"a","content":{"nested":"x"}})", 400, kBad},
      {R"({"filename":"a","base64":"Zm9v","base64":"Zg="})", 400, "invalid base64 data"},  // the last one counts
  };
  // Each case is run whole and then streamed in 1-byte and 3-byte pieces, which must give the same
  // status and message.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    const auto w = call(handleScanFile, c.body);
    EXPECT_EQ(w.status, c.status);
    EXPECT_EQ(error(w), c.error);
    // Arriving a byte or a few at a time, an error is found just the same.
    for (const std::size_t piece : {1, 3}) {
      const auto streamed = callStreamed(c.body, piece);
      EXPECT_EQ(streamed.status, c.status) << "pieces of " << piece;
      EXPECT_EQ(error(streamed), c.error) << "pieces of " << piece;
    }
  }

  // A body already flagged too large by the server is answered 400 with the generic message here,
  // unlike scan-upload, which answers 413.
  Request tooLarge;
  tooLarge.method = "POST";
  tooLarge.bodyTooLarge = true;
  Response w;
  handleScanFile(ctx, w, tooLarge);
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(error(w), kBad);

  // Plain text content just over 32 MiB fits the body limit but not the scan cap.
  w = call(handleScanFile, R"({"filename":"big.txt","content":")" + std::string(scan::kMaxScanBytes + 1, 'a') + "\"}");
  EXPECT_EQ(w.status, 413);
  EXPECT_EQ(error(w), "File exceeds 32 MB local scan cap. Please use Cloud Parlune Sandbox analysis.");

  // The core lock is held while its state is read; none of the refused requests above may have
  // left a history entry.
  auto lock = core.lock();
  EXPECT_TRUE(core.stateLocked().ScanHistory.empty());
}

TEST_F(ScanRoutesTest, JsonUploadDecodesEscapesInBase64AndPrefersItOverContent) {
  // "/" may be written escaped in JSON; the Base64 text is what the escapes stand for.
  const auto w = call(handleScanFile, R"({"filename":"a.bin","content":"ignored","base64":"P\/8A\u0041QQ="})");
  ASSERT_EQ(w.status, 200) << w.body;
  EXPECT_EQ(json(w)["sha256"], platform::sha256Hex(std::string("\x3f\xff\x00\x01\x04", 5)));
  EXPECT_EQ(json(w)["size_bytes"], 5);
  // Split anywhere, even inside an escape or a Base64 quantum, the upload reads the same.
  for (const std::size_t piece : {1, 2, 5}) {
    const auto streamed = callStreamed(R"({"filename":"a.bin","content":"ignored","base64":"P\/8A\u0041QQ="})", piece);
    ASSERT_EQ(streamed.status, 200) << streamed.body;
    EXPECT_EQ(json(streamed)["sha256"], json(w)["sha256"]);
    EXPECT_EQ(json(streamed)["filename"], "a.bin");
  }
  // Blanks after the object, null members and unknown members of any shape are fine.
  EXPECT_EQ(call(handleScanFile, R"({"filename":"a","base64":"Zg=="} )").status, 200);
  // Null members are treated as absent, and "other" is skipped whole even though it holds a
  // "base64" key with a number.
  EXPECT_EQ(call(handleScanFile, R"({"filename":null,"base64":"Zm9v","content":null,"other":[{"base64":5}]})").status,
            200);
}

TEST_F(ScanRoutesTest, RawUploadAnswersLikeTheJsonUpload) {
  Request raw;
  raw.method = "POST";
  // The name is percent-decoded with "+" read as a space, then cut to its base name, "invoice
  // 2026.pdf"; the extra "x" parameter is ignored.
  raw.target = "/api/local/scan-upload?name=C%3A%5CUsers%5Cme%5CDownloads%5Cinvoice+2026.pdf&x=1";
  raw.headers = {{"Content-Type", "application/octet-stream"}};
  raw.body = kEicar;
  Response w;
  handleScanUpload(ctx, w, raw);
  ASSERT_EQ(w.status, 200) << w.body;
  auto j = json(w);
  EXPECT_EQ(j["filename"], "invoice 2026.pdf");
  EXPECT_FALSE(j.contains("local_path"));
  EXPECT_EQ(j["verdict"], "MALICIOUS");
  const auto viaJson = json(call(
      handleScanFile,
      R"({"filename":"invoice 2026.pdf","base64":"WDVPIVAlQEFQWzRcUFpYNTQoUF4pN0NDKTd9JEVJQ0FSLVNUQU5EQVJELUFOVElWSVJVUy1URVNULUZJTEUhJEgrSCo="})"));
  // The id matches too, so the same content and name produce the same record whether sent raw or
  // as JSON.
  for (const char* key : {"id", "sha256", "md5", "risk_score", "yara_hits", "file_format", "shannon_entropy"}) {
    EXPECT_EQ(j[key], viaJson[key]) << key;
  }

  // A missing name, a name that decodes to a blank, and a malformed escape all get the same
  // message; a JSON content type gets 415, and a body flagged too large gets 413.
  const struct {
    std::string method, target, type;
    bool tooLarge;
    int status;
    std::string error;
  } kCases[] = {
      {"POST", "/api/local/scan-upload", "", false, 400, "the file name is required as ?name=<percent-encoded name>"},
      {"POST", "/api/local/scan-upload?name=%20", "", false, 400,
       "the file name is required as ?name=<percent-encoded name>"},
      {"POST", "/api/local/scan-upload?name=%zz", "", false, 400,
       "the file name is required as ?name=<percent-encoded name>"},
      {"POST", "/api/local/scan-upload?name=a", "application/json", false, 415,
       "scan-upload takes the file as an application/octet-stream body"},
      {"POST", "/api/local/scan-upload?name=a", "application/octet-stream", true, 413,
       "File exceeds 32 MB local scan cap. Please use Cloud Parlune Sandbox analysis."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target + " " + c.type);
    Request r;
    r.method = c.method;
    r.target = c.target;
    if (!c.type.empty()) r.headers = {{"Content-Type", c.type}};
    r.bodyTooLarge = c.tooLarge;
    // Every case except the too-large one sends a one-byte body, so each refusal comes from the
    // name, type or size check.
    r.body = c.tooLarge ? "" : "x";
    Response e;
    handleScanUpload(ctx, e, r);
    EXPECT_EQ(e.status, c.status);
    if (c.error.empty()) {
      EXPECT_TRUE(e.body.empty());
    } else {
      EXPECT_EQ(error(e), c.error);
    }
  }
  // No content type at all is taken as raw bytes; an empty file is scanned.
  Request bare;
  bare.method = "POST";
  bare.target = "/api/local/scan-upload?name=empty.txt";
  Response b;
  handleScanUpload(ctx, b, bare);
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(json(b)["size_bytes"], 0);
}

TEST_F(ScanRoutesTest, JobExclusionAndAllowListRoutes) {
  writeFile(home.file("eicar.com"), kEicar);
  // The extension is stored with a leading dot added, and the folder is kept as one entry.
  auto w = call(handleExclusions, R"({"op":"add","extension":"iso","folder":"~/private"})");
  ASSERT_EQ(w.status, 200) << w.body;
  EXPECT_EQ(json(w)["extensions"], core::Json::array({".iso"}));
  EXPECT_EQ(json(call(handleExclusions, "", "GET"))["folders"].size(), 1u);
  // An "add" with neither extension nor folder is refused.
  EXPECT_EQ(call(handleExclusions, R"({"op":"add"})").status, 400);
  EXPECT_EQ(error(call(handleExclusions, R"({"op":"x","folder":"/a"})")), R"(op must be "add" or "remove")");

  const std::string sha = platform::sha256Hex(kEicar);
  w = call(handleAllowList, R"({"op":"add","sha256":")" + sha + R"(","filename":"eicar.com"})");
  ASSERT_EQ(w.status, 200) << w.body;
  const auto entry = json(w)["entries"][0];
  EXPECT_EQ(entry["sha256"], sha);
  EXPECT_EQ(entry["how"], "allowed from a result");
  // The added time is a 20-character string.
  EXPECT_EQ(entry["addedAt"].get<std::string>().size(), 20u);
  EXPECT_EQ(error(call(handleAllowList, R"({"op":"add","sha256":"12"})")), "sha256 must be 64 hexadecimal digits");
  w = call(handleAllowList, R"({"op":"remove","sha256":")" + sha + R"("})");
  EXPECT_EQ(json(w)["entries"], core::Json::array());

  // Starting a job answers 202 with its id; the scan then runs in the background and is polled
  // below.
  w = call(handleScanJobs, core::encodeReply(core::Json{{"paths", core::Json::array({home.path})}}));
  ASSERT_EQ(w.status, 202) << w.body;
  const std::string id = json(w)["id"];
  Request get;
  get.method = "GET";
  get.path = std::string(kScanJobsPath) + "/" + id;
  core::Json job;
  // Polls every 10 ms, up to 12000 times, about two minutes in all, and stops at the first state
  // other than "running".
  for (int i = 0; i < 12000; ++i) {
    Response r;
    handleScanJob(ctx, r, get);
    ASSERT_EQ(r.status, 200);
    job = json(r);
    if (job["state"] != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(job["state"], "done");
  EXPECT_EQ(job["findingCount"], 1);
  // Findings from a job carry the file's full local path, unlike uploads.
  EXPECT_EQ(job["findings"][0]["local_path"], platform::joinPath(home.path, "eicar.com"));
  EXPECT_EQ(job["recursive"], true);

  Request cancel;
  cancel.method = "POST";
  // Cancel routes are the job's path with "/cancel" appended.
  cancel.path = get.path + "/cancel";
  Response c;
  handleScanJobCancel(ctx, c, cancel);
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(json(c)["state"], "done");  // already over: nothing changes

  const struct {
    void (*handler)(RouteContext&, Response&, const Request&);
    std::string path;
    std::string error;
  } kCases[] = {
      {handleScanJob, std::string(kScanJobsPath) + "/job-nope", "no scan job with id job-nope"},
      {handleScanJobCancel, std::string(kScanJobsPath) + "/job-nope/cancel", "no scan job with id job-nope"},
      {handleScanJob, get.path + "/extra", "no such scan job route"},
      {handleScanJobCancel, get.path + "/extra/cancel", "no such scan job route"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.path);
    Request r;
    // Method chosen by handler: GET for the job lookup, POST for cancel.
    r.method = k.handler == handleScanJob ? "GET" : "POST";
    r.path = k.path;
    Response e;
    k.handler(ctx, e, r);
    EXPECT_EQ(e.status, 404);
    EXPECT_EQ(error(e), k.error);
  }
  // An empty "paths" array is refused with this message, and a string in place of an array is
  // refused with 400.
  EXPECT_EQ(error(call(handleScanJobs, R"({"paths":[]})")), "paths is required");
  EXPECT_EQ(call(handleScanJobs, R"({"paths":"/x"})").status, 400);
  const auto list = json(call(handleScanJobs, "", "GET"));
  ASSERT_EQ(list["jobs"].size(), 1u);
  // The job list omits each job's findings.
  EXPECT_FALSE(list["jobs"][0].contains("findings"));
}

// A file restored from quarantine still scans MALICIOUS, but the result records that the user
// allowed it.
TEST_F(ScanRoutesTest, RestoredContentIsReportedAsAllowedByTheUser) {
  platform::makeDirs(home.file("Downloads"));
  const std::string path = home.file("Downloads/tool.exe");
  writeFile(path, kEicar);
  vault::QuarantineRequest req;
  req.Filename = "tool.exe";
  req.LocalPath = path;
  req.SHA256 = platform::sha256Hex(kEicar);
  auto created = vault::quarantineSpecimen(core, req, home.path);
  ASSERT_TRUE(created.ok());
  (void)vault::restoreQuarantined(core, created.value()->front().ID);
  ASSERT_EQ(readWhole(path), kEicar);

  const auto scanned = scan::scanCustomPath(core, path, home.path);
  ASSERT_TRUE(scanned.ok());
  const auto j = core::toJson(scanned.value().at(0));
  EXPECT_EQ(j["verdict"], "MALICIOUS");
  EXPECT_EQ(j["allowed_by_user"]["how"], "restored by the user");
  EXPECT_EQ(j["allowed_by_user"]["allowed_at"].get<std::string>().size(), 20u);
  // Being allowed by restore does not put the digest in the known-clean set.
  EXPECT_FALSE(core.store().isKnownClean(req.SHA256));
  // Content nobody allowed carries no marker.
  EXPECT_FALSE(json(call(handleScanFile, R"({"content":"other"})")).contains("allowed_by_user"));
}

TEST_F(ScanRoutesTest, ExcludedUploadsAreRefused) {
  // Excluding ".iso" refuses an upload named "disk.ISO", so the extension match ignores case, and
  // the error names the base name.
  ASSERT_TRUE(scan::changeExclusions(core, "add", "", ".iso", home.path).ok());
  const auto w = call(handleScanFile, R"({"filename":"/x/disk.ISO","content":"x"})");
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(error(w), "excluded from scans: disk.ISO");
}

TEST_F(ScanRoutesTest, NamesWithControlCharactersSurviveTheStore) {
  const auto w = call(handleScanFile, R"({"filename":"dir/a\u0001\u001f<b>&.txt","content":"x"})");
  ASSERT_EQ(w.status, 200);
  EXPECT_NE(w.body.find("a\\u0001\\u001f\\u003cb\\u003e\\u0026.txt"), std::string::npos) << w.body;
  // The store file must still parse after holding such a name.
  EXPECT_TRUE(core::parseJson(readWhole(core.storePath())).has_value());
}

TEST_F(ScanRoutesTest, DismissRecordsAndAnswersHistory) {
  ASSERT_EQ(call(handleScanFile,
                 R"({"filename":"e.com","content":")" +
                     std::string("X5O!P%@AP[4\\\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*") + "\"}")
                .status,
            200);
  const std::string sha = "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f";

  // Non-JSON text, a blank sha256, a whitespace-only reason, a missing reason and a numeric sha256
  // are all refused with the same message.
  for (std::string body : {std::string("nope"), std::string(R"({"sha256":" ","reason":"r"})"),
                           std::string(R"({"sha256":"abc","reason":"\t"})"), std::string(R"({"sha256":"abc"})"),
                           std::string(R"({"sha256":1,"reason":"r"})")}) {
    SCOPED_TRACE(body);
    const auto w = call(handleScanDismiss, body);
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(error(w), "sha256 and dismissal reason are required");
  }

  // Sent as GET, the dismissal still succeeds; the reply holds the scan history as its only
  // member.
  auto w = call(handleScanDismiss, R"({"sha256":")" + sha + R"(","reason":"known test file"})", "GET");
  ASSERT_EQ(w.status, 200);
  auto j = json(w);
  ASSERT_EQ(j.size(), 1u);
  ASSERT_EQ(j["scanHistory"].size(), 1u);
  EXPECT_EQ(j["scanHistory"][0]["dismissed_reason"], "known test file");
  EXPECT_EQ(j["scanHistory"][0]["verdict"], "MALICIOUS");

  // Dismissing a digest that was never scanned answers 200 and adds no history entry.
  w = call(handleScanDismiss, R"({"sha256":"never-scanned","reason":"x"})");
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(json(w)["scanHistory"].size(), 1u);

  // Stored for good: texts past their caps are refused, and nothing of them is kept.
  const struct {
    std::string sha256, reason, error;
  } kTooLong[] = {
      {sha, std::string(4097, 'r'), "reason is longer than 4096 bytes"},
      {std::string(1025, 'a'), "r", "sha256 is longer than 1024 bytes"},
  };
  // Each over-long text is refused with a message naming its cap.
  for (const auto& c : kTooLong) {
    w = call(handleScanDismiss, core::encodeReply(core::Json{{"sha256", c.sha256}, {"reason", c.reason}}));
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(error(w), c.error);
  }
  // A run of eight "r" would appear in the store only if some refused reason had been written.
  EXPECT_EQ(readWhole(core.storePath()).find("rrrrrrrr"), std::string::npos);
  // Exactly 4096 bytes of reason is at the cap and accepted.
  w = call(handleScanDismiss, core::encodeReply(core::Json{{"sha256", sha}, {"reason", std::string(4096, 'r')}}));
  EXPECT_EQ(w.status, 200);
}

TEST_F(ScanRoutesTest, DownloadsAndPathRoutes) {
#ifdef _WIN32
  GTEST_SKIP() << "paths joined with \"/\" after \"~/\" and a file name that is not UTF-8, which Windows cannot hold";
#endif
  std::filesystem::create_directories(home.file("Downloads"));
  writeFile(home.file("Downloads/e.txt"), kEicar);

  auto w = call(handleScanDownloads, "", "GET");
  ASSERT_EQ(w.status, 200);
  ASSERT_EQ(json(w).size(), 1u);
  EXPECT_EQ(json(w)[0]["local_path"], home.file("Downloads/e.txt"));

  // With no home path the downloads route still answers 200, with a JSON null body; the home path
  // is put back right after.
  homePath.clear();
  w = call(handleScanDownloads, "");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body, "null\n");
  homePath = home.path;

  std::filesystem::create_directories(home.file("Desktop"));
  // Blanks around the path are trimmed and "~/" resolves against the home path.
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

  // With the odd file removed the empty Desktop folder gives an empty array, not null.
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
      // The system would stop reading at the NUL and scan another file than the one named.
      {R"({"path":"/etc/hostname\u0000.exe"})", "path contains a NUL byte"},
      {R"({"path":"/)" + std::string(4096, 'p') + R"("})", "path is longer than 4096 bytes"},
  };
  // Each bad path is answered 400 with the message for that case.
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.body);
    w = call(handleScanPath, c.body);
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(error(w), c.error);
  }
}

// Parallel uploads must each land in the history and the clean cache without losing any to a race.
TEST_F(ScanRoutesTest, ParallelUploadsAllLand) {
  constexpr int kUploads = 32;
  std::vector<std::thread> threads;
  std::vector<int> statuses(kUploads);
  for (int i = 0; i < kUploads; ++i) {
    // Each thread writes only its own slot of statuses, so no two threads write the same element.
    threads.emplace_back([this, i, &statuses] {
      // Every fourth one large enough to hash on two threads.
      std::string content(i % 4 == 0 ? 400 * 1024 : 64, 'q');
      // The index suffix makes every content distinct, so 32 digests give 32 history entries and
      // 32 clean-cache entries.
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
  // The store on disk holds one history entry for each upload.
  EXPECT_EQ((*stored)["scan_history"].size(), static_cast<std::size_t>(kUploads));
  EXPECT_EQ(core.cleanCacheCount(), kUploads);
}

}  // namespace
}  // namespace host::api
