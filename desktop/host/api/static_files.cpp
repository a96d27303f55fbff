/*
 * Answers requests for files in the embedded interface tree. The tree is a flat list of files
 * keyed by relative path, so folders exist only as shared path prefixes. serveStaticFile cleans
 * the URL path and looks for an exact file first, then a folder implied by those prefixes. A
 * folder is served through its index.html or, lacking one, an escaped HTML listing of its direct
 * entries. A slash mismatch or an explicit index.html request gets a relative 301 instead of
 * content. File bodies go through serveContent, which honours one byte range and picks the content
 * type from the extension.
 */
#include "api/static_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host::api {
namespace {

// Suffixes are tried in table order and the first match wins. The comparison is case-sensitive, so
// "A.PNG" falls through to application/octet-stream.
std::string_view contentTypeFor(std::string_view path) {
  static const struct {
    std::string_view ext, type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  };
  for (const auto& t : kTypes) {
    if (path.size() >= t.ext.size() && path.substr(path.size() - t.ext.size()) == t.ext) return t.type;
  }
  return "application/octet-stream";
}

// A linear scan over whole relative paths. If the tree repeats a path, the first entry wins.
const core::EmbeddedFile* findFile(std::span<const core::EmbeddedFile> tree, std::string_view rel) {
  for (const auto& f : tree) {
    if (f.path == rel) return &f;
  }
  return nullptr;
}

// Names directly inside a folder of the tree ("" is the root), folders with a trailing slash.
std::optional<std::set<std::string>> folderEntries(std::span<const core::EmbeddedFile> tree, const std::string& rel) {
  // With rel "a" the prefix is "a/", so "a/b.txt" yields "b.txt" and "a/c/d.js" yields "c/". The
  // set drops repeated folder names and keeps the listing sorted.
  const std::string prefix = rel.empty() ? std::string() : rel + "/";
  std::set<std::string> names;
  bool any = false;
  for (const auto& f : tree) {
    if (f.path.substr(0, prefix.size()) != prefix) continue;
    any = true;
    std::string_view rest = f.path.substr(prefix.size());
    auto slash = rest.find('/');
    names.insert(slash == std::string_view::npos ? std::string(rest) : std::string(rest.substr(0, slash + 1)));
  }
  // A non-root folder with no file under it does not exist. The root always exists, even for an
  // empty tree, and then lists nothing.
  if (!any && !rel.empty()) return std::nullopt;
  return names;
}

void redirect(Response& w, const std::string& location) {
  w.status = 301;
  w.setHeader("Location", location);
  w.setHeader("Content-Type", "text/html; charset=utf-8");
  // The link in the body is for clients that do not follow Location; it uses the same location
  // text as the header.
  w.body = "<a href=\"" + location + "\">Moved Permanently</a>.\n\n";
}

// The last element of a path (used for relative redirects).
std::string baseName(const std::string& path) {
  // Trailing slashes are stripped first, so "/a/b/" gives "b". A bare "/" keeps its one character,
  // and the text after its slash is "".
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

void notFound(Response& w) {
  w.status = 404;
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  // Keeps browsers from guessing a type other than plain text for the body.
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.body = "404 page not found\n";
}

// Used for both the href and the visible text of each listing entry.
std::string escapeHtml(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// One "bytes=first-last" range; nullopt for anything we do not serve as a range (several
// ranges, other units), in which case the whole file goes out, which the protocol allows.
struct ByteRange {
  std::uint64_t start, length;
};
// kNone means the whole file is sent with 200, and kUnsatisfiable means 416. out is written only
// for kSingle.
enum class RangeKind { kNone, kSingle, kUnsatisfiable };

RangeKind parseRange(const std::string& header, std::uint64_t size, ByteRange& out) {
  if (header.rfind("bytes=", 0) != 0) return RangeKind::kNone;
  std::string spec = header.substr(6);
  // Several ranges fall back to the whole file rather than a multipart reply.
  if (spec.find(',') != std::string::npos) return RangeKind::kNone;
  auto trim = [](std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
  };
  spec = trim(spec);
  auto dash = spec.find('-');
  if (dash == std::string::npos) return RangeKind::kNone;
  const std::string a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
  auto digits = [](const std::string& s) {
    // Fewer than 19 digits keeps the value below 10^18, so stoull cannot overflow or throw. A
    // longer number makes the header be ignored.
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (a.empty()) {  // suffix range: the last N bytes
    if (!digits(b)) return RangeKind::kNone;
    std::uint64_t n = std::stoull(b);
    if (n == 0 || size == 0) return RangeKind::kUnsatisfiable;
    // For size 5, "bytes=-3" gives {2, 3}. "bytes=-10" is clamped to the whole file, {0, 5}.
    n = std::min(n, size);
    out = {size - n, n};
    return RangeKind::kSingle;
  }
  if (!digits(a) || (!b.empty() && !digits(b))) return RangeKind::kNone;
  std::uint64_t first = std::stoull(a);
  // For a 5-byte file, "bytes=10-20" stops here.
  if (first >= size) return RangeKind::kUnsatisfiable;
  // An open or overlong end is clamped to the last byte: size 5 with "bytes=2-99" gives last 4, so
  // out is {2, 3}.
  std::uint64_t last = b.empty() ? size - 1 : std::min<std::uint64_t>(std::stoull(b), size - 1);
  // A reversed range such as "3-1" counts as no range, so the whole file goes out.
  if (last < first) return RangeKind::kNone;
  out = {first, last - first + 1};
  return RangeKind::kSingle;
}

void serveContent(const core::EmbeddedFile& file, const Request& r, Response& w) {
  w.setHeader("Content-Type", std::string(contentTypeFor(file.path)));
  w.setHeader("Accept-Ranges", "bytes");
  ByteRange range{};
  switch (parseRange(r.header("Range"), file.data.size(), range)) {
    case RangeKind::kSingle:
      w.status = 206;
      // The end is inclusive: start 2 and length 3 of a 5-byte file read "bytes 2-4/5".
      w.setHeader("Content-Range", "bytes " + std::to_string(range.start) + "-" +
                                       std::to_string(range.start + range.length - 1) + "/" +
                                       std::to_string(file.data.size()));
      w.body.assign(file.data.substr(range.start, range.length));
      return;
    case RangeKind::kUnsatisfiable:
      w.status = 416;
      w.setHeader("Content-Range", "bytes */" + std::to_string(file.data.size()));
      w.setHeader("Content-Type", "text/plain; charset=utf-8");
      w.body = "invalid range: failed to overlap\n";
      return;
    case RangeKind::kNone:
      w.status = 200;
      w.body.assign(file.data);
      return;
  }
}

}  // namespace

// i runs up to path.size() inclusive, so the text after the final slash is always seen as one more
// part. Empty and "." parts are dropped, and ".." pops a parent but never climbs above the root,
// so "/../x" becomes "/x". The result starts with "/" and has no trailing slash unless it is the
// root.
std::string cleanPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

void serveStaticFile(std::span<const core::EmbeddedFile> tree, const Request& r, Response& w) {
  std::string urlPath = r.path.empty() || r.path.front() != '/' ? "/" + r.path : r.path;
  constexpr std::string_view kIndex = "/index.html";
  // Checked on the raw path before cleaning. "/a/index.html" redirects to "./", which the browser
  // resolves to "/a/".
  if (urlPath.size() >= kIndex.size() && urlPath.compare(urlPath.size() - kIndex.size(), kIndex.size(), kIndex) == 0) {
    redirect(w, "./");
    return;
  }
  const std::string cleaned = cleanPath(urlPath);
  // Tree paths carry no leading slash, and the root becomes "".
  const std::string rel = cleaned.substr(1);

  if (const auto* file = findFile(tree, rel); file && !rel.empty()) {
    if (urlPath.back() == '/') {
      // A file asked for as a folder, "/a/b.txt/", goes to "../b.txt", which resolves against the
      // slash-ended URL to "/a/b.txt".
      redirect(w, "../" + baseName(cleaned));
      return;
    }
    serveContent(*file, r, w);
    return;
  }
  auto entries = folderEntries(tree, rel);
  if (!entries) {
    notFound(w);
    return;
  }
  if (urlPath.back() != '/') {
    // "/a/docs" goes to "docs/", which the browser resolves to "/a/docs/". Relative links in the
    // folder's page then resolve inside it.
    redirect(w, baseName(cleaned) + "/");
    return;
  }
  if (const auto* index = findFile(tree, rel.empty() ? "index.html" : rel + "/index.html")) {
    serveContent(*index, r, w);
    return;
  }
  // No index.html: the sorted entries are listed, folders with their trailing slash, so each link
  // works relative to this folder.
  w.status = 200;
  w.setHeader("Content-Type", "text/html; charset=utf-8");
  w.body = "<pre>\n";
  for (const auto& name : *entries) w.body += "<a href=\"" + escapeHtml(name) + "\">" + escapeHtml(name) + "</a>\n";
  w.body += "</pre>\n";
}

}  // namespace host::api
