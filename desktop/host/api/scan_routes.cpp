#include "api/handlers.h"

#include "platform/paths.h"
#include "scan/scan.h"

namespace host::api {
namespace {

std::string homeOf(const RouteContext& ctx) { return ctx.homeDir ? ctx.homeDir() : platform::homeDir(); }

// A text member by reference, so a Base64 body of tens of megabytes is not copied again.
// Absent or null reads as empty; any other type is an error (nullptr).
const std::string* textMember(const core::Json& obj, const char* key) {
  static const std::string kEmpty;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return &kEmpty;
  if (!it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

void handleScanFile(RouteContext& ctx, Response& w, const Request& r) {
  if (r.method != "POST") return writeEmpty(w, 405);
  if (r.bodyTooLarge || r.body.size() > kScanFileBodyLimit) return writeError(w, 400, kBadScanRequest);
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, kBadScanRequest);
  const std::string* filename = textMember(*body, "filename");
  const std::string* base64 = textMember(*body, "base64");
  const std::string* content = textMember(*body, "content");
  if (!filename || !base64 || !content) return writeError(w, 400, kBadScanRequest);

  std::string data;
  if (!base64->empty()) {
    auto decoded = scan::decodeBase64(*base64);
    if (!decoded) return writeError(w, 400, "invalid base64 data");
    data = std::move(*decoded);
  } else {
    data = *content;
  }
  if (data.size() > scan::kMaxScanBytes) {
    return writeError(w, 413, "File exceeds 32 MB local scan cap. Please use Cloud Parlune Sandbox analysis.");
  }
  const auto result = scan::analyzeBuffer(ctx.core, scan::lastPathElement(*filename), "", data, false);
  writeJSON(w, 200, core::toJson(result));
}

void handleScanDismiss(RouteContext& ctx, Response& w, const Request& r) {
  constexpr std::string_view kRequired = "sha256 and dismissal reason are required";
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, kRequired);
  std::string sha256, reason;
  core::FieldReader f(*body);
  f.text("sha256", sha256);
  f.text("reason", reason);
  if (!f.ok() || scan::trimSpace(sha256).empty() || scan::trimSpace(reason).empty()) {
    return writeError(w, 400, kRequired);
  }
  // Stored for good and written with every save: a text of any size would slow every change.
  if (auto tooLong = core::textTooLong("sha256", sha256, core::kMaxShortTextBytes)) return writeError(w, 400, *tooLong);
  if (auto tooLong = core::textTooLong("reason", reason, core::kMaxReasonBytes)) return writeError(w, 400, *tooLong);
  const auto history = scan::dismissFinding(ctx.core, sha256, reason);
  writeJSON(w, 200, core::sortedObject({{"scanHistory", core::toJsonList(history)}}));
}

void handleScanDownloads(RouteContext& ctx, Response& w, const Request&) {
  const auto results = scan::scanUserDownloads(ctx.core, homeOf(ctx));
  writeJSON(w, 200, results ? core::toJsonList(*results) : core::Json(nullptr));
}

void handleScanPath(RouteContext& ctx, Response& w, const Request& r) {
  constexpr std::string_view kRequired = "local path is required";
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, kRequired);
  std::string path;
  core::FieldReader f(*body);
  f.text("path", path);
  if (!f.ok() || scan::trimSpace(path).empty()) return writeError(w, 400, kRequired);
  if (auto tooLong = core::textTooLong("path", path, core::kMaxLocalPathBytes)) return writeError(w, 400, *tooLong);
  const auto results = scan::scanCustomPath(ctx.core, path, homeOf(ctx));
  if (!results) return writeError(w, 400, results.error().message);
  writeJSON(w, 200, core::toJsonList(results.value()));
}

}  // namespace host::api
