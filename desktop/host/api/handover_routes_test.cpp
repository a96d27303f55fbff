/*
 * Tests the open-external and open-folder handlers through RouteFixture, whose process starter
 * records each program and its arguments and returns startResult instead of launching anything.
 * Links with an http or https scheme in any letter case must be trimmed, have only their scheme
 * lower-cased and be handed to the default-browser command. Everything else must get a 400 and
 * start nothing. Each open-folder target must map to one folder that exists after the call and is
 * passed to the file manager.
 */
#include <gtest/gtest.h>

#include "api/handlers.h"
#include "api/route_test_support.h"
#include "platform/app_window.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace host::api {
namespace {

using testing::bodyJson;
using testing::RouteFixture;

TEST(OpenExternal, HttpAndHttpsLinksAreHandedOverNormalised) {
  const struct {
    const char* url;
    const char* handedOver;
  } kCases[] = {
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"  \thttp://example.com/\n", "http://example.com/"},
      {"HTTPS://Example.COM/Path", "https://Example.COM/Path"},
      {"hTTp://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    // A fresh fixture for each case, so started holds only this case's process and the size check
    // of one is meaningful.
    RouteFixture f;
    Response w = f.call(handleOpenExternal, "POST", core::encodeReply(core::Json{{"url", c.url}}));
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(bodyJson(w), (core::Json{{"opened", true}}));
    const platform::Command want = platform::defaultBrowserCommand(c.handedOver);
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0].program, want.program);
    EXPECT_EQ(f.started[0].args, want.args);
  }
}

// A body that parses but has no "url" leaves the text empty, and the empty link is refused by the
// browser hand-over. A body that does not parse, or whose "url" is not text, never gets that far
// and answers "invalid url".
TEST(OpenExternal, EverythingElseIsRefusedAndStartsNothing) {
  const struct {
    const char* body;
    const char* error;
  } kCases[] = {
      {R"({"url":"file:///etc/passwd"})", "only http/https URLs may be opened in system browser"},
      {R"x({"url":"javascript:alert(1)"})x", "only http/https URLs may be opened in system browser"},
      {R"({"url":"mailto:a@example.com"})", "only http/https URLs may be opened in system browser"},
      {R"({"url":"example.com/login"})", "only http/https URLs may be opened in system browser"},
      {R"({"url":"https://exa mple.com"})", "only http/https URLs may be opened in system browser"},
      {R"({"url":"--help"})", "only http/https URLs may be opened in system browser"},
      {R"({})", "only http/https URLs may be opened in system browser"},
      {"not json", "invalid url"},
      {"", "invalid url"},
      {R"({"url":42})", "invalid url"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    RouteFixture f;
    Response w = f.call(handleOpenExternal, "POST", c.body);
    EXPECT_EQ(w.status, 400);
    EXPECT_EQ(bodyJson(w), (core::Json{{"error", c.error}}));
    EXPECT_TRUE(f.started.empty());
  }
}

// The starter's error message is the reply, and the status stays 400 whatever the error code;
// statusFor is not used here.
TEST(OpenExternal, AFailedStartIsReported) {
  RouteFixture f;
  f.startResult = platform::makeError(platform::ErrorCode::kNotFound, "exec: \"xdg-open\": not found");
  Response w = f.call(handleOpenExternal, "POST", R"({"url":"https://example.com"})");
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(bodyJson(w), (core::Json{{"error", "exec: \"xdg-open\": not found"}}));
}

// Every target other than exactly "downloads" or "data" opens the vault folder. "Data" (letter
// case differs), a missing target and a numeric one all fall back to the vault, and so does
// "downloads" when the home folder is unknown.
TEST(OpenFolder, TargetsAndTheirFolders) {
#ifdef _WIN32
  GTEST_SKIP() << "folders found with \"/\" joins and opened with xdg-open";
#endif
  const struct {
    const char* body;
    bool homeKnown;
    const char* which;  // "downloads", "data" or "vault"
  } kCases[] = {
      {R"({"target":"downloads"})", true, "downloads"},
      {R"({"target":"downloads"})", false, "vault"},
      {R"({"target":"data"})", true, "data"},
      {R"({"target":"Data"})", true, "vault"},
      {R"({})", true, "vault"},
      {"not json", true, "vault"},
      {R"({"target":1})", true, "vault"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.body) + (c.homeKnown ? "" : " without home"));
    RouteFixture f;
    // An empty home folder stands for an unknown one, which rules out the Downloads folder.
    if (!c.homeKnown) f.ctx->homeDir = [] { return std::string(); };
    // The open-folder reply ignores the start result, so a failing file manager still gives 200
    // with the folder.
    f.startResult = platform::makeError(platform::ErrorCode::kNotFound, "no file manager");  // ignored
    const std::string want = std::string(c.which) == "downloads" ? f.home + "/Downloads"
                             : std::string(c.which) == "data"    ? f.core->dataDir()
                                                                 : f.core->vaultDir();
    Response w = f.call(handleOpenFolder, "POST", c.body);
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(bodyJson(w), (core::Json{{"opened", want}}));
    // The handler creates the folder before opening it, so even a Downloads folder that was never
    // there exists afterwards.
    EXPECT_TRUE(platform::isDirectory(want));
    const platform::Command cmd = platform::fileManagerCommand(want);
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0].program, cmd.program);
    // The file manager gets the folder as its only argument.
    EXPECT_EQ(f.started[0].args, (std::vector<std::string>{want}));
  }
}

}  // namespace
}  // namespace host::api
