/*
 * Serves the scan routes: two ways to upload a file for analysis, dismissing a finding, scanning
 * the user's downloads and scanning a given local path. `handleScanFile` takes a JSON body
 * carrying Base64 content, either decoded as it arrived or decoded here from text.
 * `handleScanUpload` takes the raw bytes, with the name in the query. Both end in `answerUpload`,
 * which caps the size, checks exclusions and analyses the bytes. After a body over `kLargeBody` is
 * answered, freed memory is handed back to the system.
 */
#include "api/handlers.h"

#include "api/upload_body.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/url.h"
#include "scan/scan.h"

namespace host::api {
namespace {

// Past this size a request's buffers go straight back to the system once it is answered.
constexpr std::size_t kLargeBody = 1 << 20;

// Analyses an uploaded file and answers with the result; the same for both upload routes.
void answerUpload(RouteContext& ctx, Response& w, std::string_view filename, std::string_view data) {
  // This is checked on the decoded bytes, so the same cap holds for both upload routes whatever
  // their own body limits.
  if (data.size() > scan::kMaxScanBytes) return writeError(w, 413, kOverScanCap);
  // Only the last element of the given name is kept, so a name sent with directories is checked
  // for exclusion and analysed as the bare file name.
  const std::string name = platform::lastPathElementOrRoot(filename);
  if (scan::isExcluded(ctx.core, name)) return writeError(w, 400, "excluded from scans: " + name);
  writeJSON(w, 200, core::toJson(scan::analyzeBuffer(ctx.core, name, "", data, false)));
}

}  // namespace

// A home directory set on the context wins over the platform's, so both directory scans below use
// the same one.
std::string homeOf(const RouteContext& ctx) { return ctx.homeDir ? ctx.homeDir() : platform::homeDir(); }

void handleScanFile(RouteContext& ctx, Response& w, const Request& r) {
  // Served, the body was decoded as it arrived; called directly, it is here as text.
  auto* stream = dynamic_cast<UploadStream*>(r.streamedBody.get());
  const std::uint64_t bodySize = stream ? stream->bytesTaken() : r.body.size();
  // An over-long body here gets a 400 with the route's usual bad-request text, not the 413 the raw
  // upload route sends.
  if (r.bodyTooLarge || bodySize > kScanFileBodyLimit) return writeError(w, 400, kBadScanRequest);
  // A stream has already decoded what it took, so `finish` only closes it; a text body is decoded
  // in one pass here.
  UploadDecode upload = stream ? stream->finish() : decodeUploadBody(r.body);
  if (upload.outcome == UploadDecode::kMalformed) return writeError(w, 400, kBadScanRequest);
  if (upload.outcome == UploadDecode::kBadBase64) return writeError(w, 400, "invalid base64 data");
  answerUpload(ctx, w, upload.body.filename, upload.body.content);
  if (bodySize > kLargeBody) {
    // The decoded upload is dropped before the release, so its buffers are already free when
    // memory is handed back.
    upload = {};
    platform::releaseFreeMemory();
  }
}

void handleScanUpload(RouteContext& ctx, Response& w, const Request& r) {
  if (r.bodyTooLarge || r.body.size() > scan::kMaxScanBytes) return writeError(w, 413, kOverScanCap);
  const std::string type = r.header("Content-Type");
  // An absent Content-Type is accepted. `rfind` at position 0 is a prefix test, so a type with
  // parameters after it also passes.
  if (!type.empty() && type.rfind("application/octet-stream", 0) != 0) {
    return writeError(w, 415, "scan-upload takes the file as an application/octet-stream body");
  }
  const auto query = r.target.find('?');
  std::optional<std::string> name;
  if (query != std::string::npos) name = platform::queryValue(std::string_view(r.target).substr(query + 1), "name");
  // A name that is missing, or that holds only spaces, gets the same reply.
  if (!name || platform::trimUnicodeSpace(*name).empty()) {
    return writeError(w, 400, "the file name is required as ?name=<percent-encoded name>");
  }
  answerUpload(ctx, w, *name, r.body);
  // The body belongs to the request and is not cleared here; only the memory already freed is
  // released.
  if (r.body.size() > kLargeBody) platform::releaseFreeMemory();
}

void handleScanDismiss(RouteContext& ctx, Response& w, const Request& r) {
  constexpr std::string_view kRequired = "sha256 and dismissal reason are required";
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, kRequired);
  std::string sha256, reason;
  core::FieldReader f(*body);
  f.text("sha256", sha256);
  f.text("reason", reason);
  // A body that is not an object, a field of the wrong type and a blank field all get the same
  // message.
  if (!f.ok() || platform::trimUnicodeSpace(sha256).empty() || platform::trimUnicodeSpace(reason).empty()) {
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
  if (!f.ok() || platform::trimUnicodeSpace(path).empty()) return writeError(w, 400, kRequired);
  if (auto tooLong = core::textTooLong("path", path, core::kMaxLocalPathBytes)) return writeError(w, 400, *tooLong);
  const auto results = scan::scanCustomPath(ctx.core, path, homeOf(ctx));
  // The scanner's own error text is sent to the client as the reply.
  if (!results) return writeError(w, 400, results.error().message);
  writeJSON(w, 200, core::toJsonList(results.value()));
}

}  // namespace host::api
