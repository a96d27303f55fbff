/*
 * Drives the quarantine handlers directly through a RouteFixture, which supplies a home folder, a
 * data folder and a core, and checks replies, the vault folder and the files on disk. Each test
 * builds request bodies as JSON text, calls a handler with a method and body, and reads the reply
 * back with bodyJson. Several tests chain calls on one fixture, so each call sees the vault that
 * the earlier ones left, and one test restarts the fixture to see what a new start reads back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "api/handlers.h"
#include "api/route_test_support.h"
#include "platform/crypto.h"
#include "platform/paths.h"

namespace host::api {
namespace {

using testing::bodyJson;
using testing::keysOf;
using testing::RouteFixture;

// A quarantine request for a file on disk, with hashes of the given content and fixed verdict
// fields. size_bytes is always 3, whatever the content's length, so tests can tell the caller's
// figure from a measured one.
std::string createBody(const std::string& localPath, const std::string& content) {
  return core::encodeReply(core::Json{{"filename", host::testing::utf8Of(host::testing::fsPath(localPath).filename())},
                                      {"local_path", localPath},
                                      {"sha256", platform::sha256Hex(content)},
                                      {"md5", platform::md5Hex(content)},
                                      {"risk_score", 90},
                                      {"verdict", "MALICIOUS"},
                                      {"matched_rule", "CV_YARA_X"},
                                      {"size_bytes", 3}});
}

TEST(QuarantineRoutes, IntakeListRestoreThroughTheHandlers) {
#ifdef _WIN32
  GTEST_SKIP() << "Downloads paths written with \"/\" joins; the API smoke test covers the Windows intake";
#endif
  RouteFixture f;
  platform::makeDirs(f.home + "/Downloads");
  const std::string path = f.home + "/Downloads/payload.scr";
  const std::string content = platform::randomBytes(5000);
  ASSERT_TRUE(platform::writeFile(path, content));

  // A file inside Downloads is moved into the vault, so its path must be gone afterwards and
  // restore must bring the same 5000 bytes back.
  Response created = f.call(handleQuarantine, "POST", createBody(path, content));
  ASSERT_EQ(created.status, 200) << created.body;
  const core::Json list = bodyJson(created);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(keysOf(list[0]), (std::vector<std::string>{"id", "original_filename", "original_path", "sha256", "md5",
                                                       "risk_score", "verdict", "matched_rule", "encrypted_container",
                                                       "size_bytes", "quarantined_at", "status", "intake", "outcome"}));
  // The content is 5000 bytes, so a value of 3 shows the entry keeps the request's size_bytes.
  EXPECT_EQ(list[0]["size_bytes"], 3);  // the caller's figure, not the content's
  EXPECT_EQ(list[0]["original_filename"], "payload.scr");
  EXPECT_FALSE(platform::pathExists(path));
  // The outcome belongs to the intake's reply; the list itself keeps what became of the file.
  core::Json listed = list;
  // The GET list must equal the intake reply minus only "outcome"; every other key, the id and the
  // timestamp included, must match.
  listed[0].erase("outcome");
  EXPECT_EQ(bodyJson(f.call(handleQuarantine, "GET", "")), listed);

  const std::string id = list[0]["id"];
  Response restored = f.call(handleQuarantineRestore, "POST", core::encodeReply(core::Json{{"id", id}}));
  ASSERT_EQ(restored.status, 200);
  // With the only entry restored the list is empty, which this reply encodes as "null\n", not
  // "[]".
  EXPECT_EQ(restored.body, "null\n");
  EXPECT_EQ(platform::readFile(path).value_or(""), content);
  EXPECT_EQ(f.call(handleQuarantine, "GET", "").body, "null\n");
  // The restored content is on the allow-list, not in the clean cache: the next Downloads
  // sweep analyses it and says the user allowed it.
  EXPECT_EQ(bodyJson(f.call(handleState, "GET", ""))["vardel"]["clean_cache_entries"], 0);
  EXPECT_EQ(bodyJson(f.call(handleAllowList, "GET", ""))["entries"][0]["how"], "restored by the user");
  // The sweep must name the restored path and report it as allowed by the user, not served from
  // the clean cache.
  const core::Json sweep = bodyJson(f.call(handleScanDownloads, "POST", ""));
  ASSERT_EQ(sweep.size(), 1u);
  EXPECT_EQ(sweep[0]["local_path"], path);
  EXPECT_FALSE(sweep[0].contains("from_clean_cache"));
  EXPECT_EQ(sweep[0]["allowed_by_user"]["how"], "restored by the user");

  // After a restart the empty vault is read back as "[]\n", unlike the "null\n" replies before it.
  f.restart();
  EXPECT_EQ(f.call(handleQuarantine, "GET", "").body, "[]\n");
}

// The router answers these methods with 200 and an empty body, and the list afterwards shows no
// entry was made.
TEST(QuarantineRoutes, OtherMethodsOnTheListRouteDoNothing) {
  RouteFixture f;
  for (const char* method : {"PUT", "DELETE", "PATCH"}) {
    SCOPED_TRACE(method);
    Response w = f.route(method, "/api/local/quarantine", R"({"filename":"x"})");
    EXPECT_EQ(w.status, 200);
    EXPECT_TRUE(w.body.empty());
  }
  EXPECT_EQ(f.call(handleQuarantine, "GET", "").body, "[]\n");
}

TEST(QuarantineRoutes, MalformedBodiesAreRefused) {
  RouteFixture f;
  const struct {
    void (*handler)(RouteContext&, Response&, const Request&);
    const char* body;
    const char* error;
  } kCases[] = {
      {handleQuarantine, "", "invalid quarantine payload"},
      {handleQuarantine, "not json", "invalid quarantine payload"},
      {handleQuarantine, "[1]", "invalid quarantine payload"},
      {handleQuarantine, R"({"risk_score":"high"})", "invalid quarantine payload"},
      {handleQuarantine, R"({"size_bytes":1.5})", "invalid quarantine payload"},
      {handleQuarantine, R"({"filename":5})", "invalid quarantine payload"},
      {handleQuarantine, R"({"base64":["aGk="]})", "invalid quarantine payload"},
      {handleQuarantineRestore, "", "invalid request"},
      {handleQuarantineRestore, R"({"id":5})", "invalid request"},
      {handleQuarantineDelete, "{", "invalid request"},
      {handleQuarantineDelete, R"({"id":["q-1"]})", "invalid request"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    Response w = f.call(c.handler, "POST", c.body);
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(bodyJson(w), (core::Json{{"error", c.error}}));
  }
  // No refused body may leave a container behind in the vault folder.
  EXPECT_TRUE(platform::listDirectory(f.core->vaultDir()).value().empty());
  EXPECT_EQ(f.call(handleQuarantine, "GET", "").body, "[]\n");
}

TEST(QuarantineRoutes, UnknownIdsChangeNothing) {
  RouteFixture f;
  Response created = f.call(handleQuarantine, "POST", R"({"filename":"a.exe","sha256":"ff"})");
  ASSERT_EQ(created.status, 200);
  const std::string listed = f.call(handleQuarantine, "GET", "").body;  // the list, without the intake's outcome
  // Each of these bodies decodes but names no entry: the one made above, a path-like id, an empty
  // object and a null id. Both restore and delete must answer with the unchanged list.
  for (const char* body : {R"({"id":"q-0"})", R"({"id":"../Quarantine/x"})", R"({})", R"({"id":null})"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(f.call(handleQuarantineRestore, "POST", body).body, listed);
    EXPECT_EQ(f.call(handleQuarantineDelete, "POST", body).body, listed);
  }
  const std::string id = bodyJson(created)[0]["id"];
  // A sealed entry lives in the vault folder as its id followed by ".cvq"; deleting it removes
  // that file and empties the list.
  EXPECT_TRUE(platform::pathExists(f.core->vaultDir() + "/" + id + ".cvq"));
  EXPECT_EQ(f.call(handleQuarantineDelete, "POST", core::encodeReply(core::Json{{"id", id}})).body, "null\n");
  EXPECT_FALSE(platform::pathExists(f.core->vaultDir() + "/" + id + ".cvq"));
}

// The steps run in order on one vault. Projects is refused until it has been scanned, Documents is
// never allowed, and a picked upload with no path is recorded. Sending the Downloads file or the
// picked upload again adds no entry, so the count stays at 3.
TEST(QuarantineRoutes, WhereTheFileLiesDecidesWhatTheIntakeDoes) {
  RouteFixture f;
  for (const char* folder : {"/Downloads", "/Projects", "/Documents"}) platform::makeDirs(f.home + folder);
  const std::string downloaded = f.home + "/Downloads/a.exe", chosen = f.home + "/Projects/b.exe",
                    outside = f.home + "/Documents/c.exe";
  for (const auto& p : {downloaded, chosen, outside}) ASSERT_TRUE(platform::writeFile(p, "MZ " + p));
  core::Json upload = {{"filename", "picked.exe"},
                       {"sha256", platform::sha256Hex("MZ picked")},
                       {"base64", platform::toBase64("MZ picked")}};
  // In order, on one vault: each step sees what the steps before it left.
  const struct {
    const char* name;
    std::string body;
    int status;
    std::string outcome;  // the reply's outcome, or the start of its error
    std::string file;     // the file the step names, if any
    bool fileStays;
    std::size_t entries;
  } kSteps[] = {
      {"inside Downloads", createBody(downloaded, "MZ " + downloaded), 200, "moved", downloaded, false, 1},
      {"not yet scanned", createBody(chosen, "MZ " + chosen), 400, "not quarantined: ", chosen, true, 1},
      {"inside a folder the user scanned", createBody(chosen, "MZ " + chosen), 200, "moved", chosen, false, 2},
      {"outside every allowed place", createBody(outside, "MZ " + outside), 400, "not quarantined: ", outside, true, 2},
      {"a picked file", core::encodeReply(upload), 200, "recorded", "", false, 3},
      {"the same file again", createBody(downloaded, "MZ " + downloaded), 200, "already in the vault", "", false, 3},
      {"the same picked file again", core::encodeReply(upload), 200, "already in the vault", "", false, 3},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.name);
    // Scanning Projects just before this step is what turns the earlier refusal of the same file
    // into a move.
    if (std::string_view(step.name) == "inside a folder the user scanned") {
      ASSERT_EQ(f.call(handleScanPath, "POST", core::encodeReply(core::Json{{"path", f.home + "/Projects"}})).status,
                200);
    }
    Response w = f.call(handleQuarantine, "POST", step.body);
    ASSERT_EQ(w.status, step.status) << w.body;
    const core::Json j = bodyJson(w);
    if (step.status == 400) {
      const std::string error = j["error"];
      // rfind with position 0 only matches at the start, so this checks that the error begins with
      // the expected text.
      EXPECT_EQ(error.rfind(step.outcome, 0), 0u) << error;
      EXPECT_NE(error.find(host::testing::utf8Of(host::testing::fsPath(step.file).filename())), std::string::npos);
      EXPECT_NE(error.find("outside Downloads, Desktop and the folders you chose to scan"), std::string::npos);
    } else {
      // Exactly one entry of the reply carries "outcome": the one this step made or found.
      const auto mine = std::find_if(j.begin(), j.end(), [](const auto& e) { return e.contains("outcome"); });
      ASSERT_NE(mine, j.end()) << j;
      EXPECT_EQ((*mine)["outcome"], step.outcome);
      EXPECT_EQ(std::count_if(j.begin(), j.end(), [](const auto& e) { return e.contains("outcome"); }), 1);
      if (step.outcome == "recorded") {
        EXPECT_EQ((*mine)["intake"], "recorded");
        EXPECT_EQ((*mine)["original_path"], "");
      }
    }
    // Steps with an empty file name no path on disk to check, because their file was moved earlier
    // or never existed.
    if (!step.file.empty()) {
      EXPECT_EQ(platform::pathExists(step.file), step.fileStays);
    }
    EXPECT_EQ(bodyJson(f.call(handleQuarantine, "GET", "")).size(), step.entries);
  }
}

// Removing the vault folder makes sealing fail. That is the server's fault, so it answers 500,
// names the vault folder in the error, leaves the source file where it was and adds no entry.
TEST(QuarantineRoutes, SealFailureAnswers500AndKeepsTheSource) {
  RouteFixture f;
  platform::makeDirs(f.home + "/Desktop");
  const std::string path = f.home + "/Desktop/keep.lnk";
  ASSERT_TRUE(platform::writeFile(path, "L"));
  std::filesystem::remove_all(host::testing::fsPath(f.core->vaultDir()));
  Response w = f.call(handleQuarantine, "POST", createBody(path, "L"));
  EXPECT_EQ(w.status, 500);
  const core::Json j = bodyJson(w);
  ASSERT_TRUE(j.contains("error"));
  EXPECT_NE(j["error"].get<std::string>().find(f.core->vaultDir()), std::string::npos);
  EXPECT_TRUE(platform::pathExists(path));
  EXPECT_EQ(f.call(handleQuarantine, "GET", "").body, "[]\n");
}

TEST(QuarantineRoutes, RefusedPathsAndTextsAnswer400) {
  RouteFixture f;
  // Each refusal of a path or text is the caller's to fix and answers 400 with its exact message.
  // The 1025-byte texts are one byte over the 1024-byte limit the messages name.
  const struct {
    const char* name;
    core::Json body;
    std::string error;
  } kCases[] = {
      {"step up",
       {{"local_path", f.home + "/Downloads/../.config/CorvaneVardel/vault.key"}},
       "path must not contain '..': " + f.home + "/Downloads/../.config/CorvaneVardel/vault.key"},
      {"NUL byte", {{"local_path", std::string("/tmp/a\0b", 8)}}, "path contains a NUL byte"},
      {"data folder",
       {{"local_path", f.dataDir + "/local_store.json"}},
       "files of the vault's own data folder cannot be quarantined"},
      {"long file name", {{"filename", std::string(1025, 'f')}}, "filename is longer than 1024 bytes"},
      {"long rule", {{"matched_rule", std::string(1025, 'r')}}, "matched_rule is longer than 1024 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Response w = f.call(handleQuarantine, "POST", core::encodeReply(c.body));
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(bodyJson(w), (core::Json{{"error", c.error}}));
  }
  EXPECT_EQ(f.call(handleQuarantine, "GET", "").body, "[]\n");
}

TEST(QuarantineRoutes, LargeBase64SpecimenIsSealedWhole) {
  RouteFixture f;
  // 3 MiB is 3145728 bytes, a multiple of 3. The loop below therefore never reads past the end and
  // needs no padding, giving 4194304 Base64 characters.
  const std::string content = platform::randomBytes(3 * 1024 * 1024);
  std::string b64 = "";
  {
    // Encoded here by hand so the test does not lean on the decoder it checks.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < content.size(); i += 3) {
      const unsigned v = static_cast<unsigned char>(content[i]) << 16 |
                         static_cast<unsigned char>(content[i + 1]) << 8 | static_cast<unsigned char>(content[i + 2]);
      // Shifts of 18, 12, 6 and 0 cut the 24-bit group into four 6-bit indexes into the alphabet.
      for (int s = 18; s >= 0; s -= 6) b64.push_back(kAlphabet[v >> s & 63]);
    }
  }
  Response w =
      f.call(handleQuarantine, "POST", core::encodeReply(core::Json{{"filename", "big.bin"}, {"base64", b64}}));
  ASSERT_EQ(w.status, 200);
  const std::string id = bodyJson(w)[0]["id"];
  // The container must be exactly 28 bytes larger than the content, so no byte of the large upload
  // was lost or cut off.
  EXPECT_EQ(platform::statPath(f.core->vaultDir() + "/" + id + ".cvq")->size,
            static_cast<std::int64_t>(content.size() + 28));
}

TEST(QuarantineRoutes, ExportReportKeyOrder) {
  RouteFixture f;
  ASSERT_EQ(f.call(handleQuarantine, "POST", R"({"filename":"x"})").status, 200);
  Response w = f.call(handleQuarantineExport, "GET", "");
  ASSERT_EQ(w.status, 200);
  // Checking the raw text, not only the parsed object, shows that the keys are written in this
  // order and that appVersion comes first.
  EXPECT_EQ(w.body.rfind(R"({"appVersion":"1.0.0","exportedAt":")", 0), 0u) << w.body;
  const core::Json j = bodyJson(w);
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"appVersion", "exportedAt", "quarantineItems", "rulePackVersion",
                                                 "scanHistory"}));
  EXPECT_EQ(j["quarantineItems"].size(), 1u);
  // Only one quarantine entry exists and no scan was run, so the report's history must be an empty
  // array.
  EXPECT_EQ(j["scanHistory"], core::Json::array());
  EXPECT_EQ(j["rulePackVersion"], f.core->rulePack()->Version);
}

}  // namespace
}  // namespace host::api
