/*
 * Checks cleanPath on root, empty, slash, dot and dot-dot inputs. Also checks serveStaticFile on a
 * one-file tree: a near-miss name and a dot-dot escape both answer 404. A range past the five-byte
 * index answers 416 with the full length.
 */
#include "api/static_files.h"

#include <gtest/gtest.h>

namespace host::api {
namespace {

TEST(CleanPath, LexicalCleaning) {
  const struct {
    const char* in;
    const char* want;
  } kCases[] = {{"/", "/"},
                {"", "/"},
                {"/a/b/", "/a/b"},
                {"/a/../b", "/b"},
                {"/../../etc/passwd", "/etc/passwd"},
                {"//a//./b", "/a/b"},
                {"/a/b/..", "/a"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanPath(c.in), c.want);
  }
}

TEST(StaticFiles, UnsatisfiableRangeAndTraversalStayInsideTheTree) {
  const core::EmbeddedFile tree[] = {{"index.html", "hello"}};
  Request r;
  r.method = "GET";
  r.path = "/index.htm";
  Response w;
  serveStaticFile(tree, r, w);
  EXPECT_EQ(w.status, 404);

  r.path = "/../index.htm";
  w = Response{};
  serveStaticFile(tree, r, w);
  EXPECT_EQ(w.status, 404);

  // "/" is served through index.html, so the range applies to its five bytes.
  r.path = "/";
  r.headers = {{"Range", "bytes=10-20"}};
  w = Response{};
  serveStaticFile(tree, r, w);
  EXPECT_EQ(w.status, 416);
  EXPECT_EQ(w.header("Content-Range"), "bytes */5");
}

}  // namespace
}  // namespace host::api
