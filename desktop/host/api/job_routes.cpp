/*
 * Route handlers for background scan jobs, folder and extension exclusions, and the allow-list.
 * The ScanJobs object lives in the context's shared slot. The first handler to need it creates it
 * under the slot's mutex, and every later call reuses it to list, start, snapshot or cancel jobs.
 * Exclusion and allow-list changes decode an "op" with its text fields and hand them to the scan
 * subsystem. The reply is the whole resulting state, built with core::sortedObject.
 */
#include "api/handlers.h"

#include "platform/paths.h"
#include "scan/scan.h"

// Scan jobs, exclusions and the allow-list. Replies are map-built, in camelCase.
namespace host::api {
namespace {

// The lock covers only the check-and-create step. The returned reference is used unlocked and
// stays valid as long as the slot owns the jobs. The home folder is read once, when the jobs are
// first made.
scan::ScanJobs& jobsOf(RouteContext& ctx) {
  std::scoped_lock lock(ctx.scanJobs->mutex);
  if (!ctx.scanJobs->jobs) {
    ctx.scanJobs->jobs = std::make_unique<scan::ScanJobs>(ctx.core, scan::JobOptions{{}, 0, homeOf(ctx)});
  }
  return *ctx.scanJobs->jobs;
}

// Both lists are copied in the order the store holds them. Empty lists still appear as [] so
// callers always find both keys.
core::Json exclusionsJson(const store::Exclusions& ex) {
  core::Json folders = core::Json::array(), extensions = core::Json::array();
  for (const auto& f : ex.folders) folders.push_back(f);
  for (const auto& e : ex.extensions) extensions.push_back(e);
  return core::sortedObject({{"folders", std::move(folders)}, {"extensions", std::move(extensions)}});
}

core::Json allowListJson(const std::vector<store::AllowEntry>& entries) {
  core::Json list = core::Json::array();
  for (const auto& e : entries) {
    // Each entry becomes an object with exactly four keys: sha256, filename, addedAt and how.
    list.push_back(
        core::sortedObject({{"sha256", e.sha256}, {"filename", e.filename}, {"addedAt", e.addedAt}, {"how", e.how}}));
  }
  return core::sortedObject({{"entries", std::move(list)}});
}

// The 404 names the id, which is whatever path element the caller sent.
void unknownJob(Response& w, const std::string& id) { writeError(w, 404, "no scan job with id " + id); }

}  // namespace

// Defaulted here rather than in the header, because here scan::ScanJobs is a complete type and the
// unique_ptr can destroy it.
ScanJobsSlot::ScanJobsSlot() = default;
ScanJobsSlot::~ScanJobsSlot() = default;

// GET lists the jobs. Any other method reaching this handler is treated as a start request, and
// the router admits only GET and POST here.
void handleScanJobs(RouteContext& ctx, Response& w, const Request& r) {
  if (r.method == "GET") {
    core::Json list = core::Json::array();
    for (const auto& job : jobsOf(ctx).list()) list.push_back(scan::toJson(job, false));
    return writeJSON(w, 200, core::sortedObject({{"jobs", std::move(list)}}));
  }
  // Fields missing from the body keep the JobRequest defaults. A field of the wrong type makes the
  // reader fail and the whole request is refused.
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, "a JSON object with \"paths\" is required");
  scan::JobRequest request;
  core::FieldReader f(*body);
  f.textList("paths", request.paths);
  f.boolean("recursive", request.recursive);
  f.boolean("fullRescan", request.fullRescan);
  if (!f.ok())
    return writeError(w, 400, "\"paths\" must be a list of texts, \"recursive\" and \"fullRescan\" true or false");
  // A started job answers 202 with its id. A refused start uses statusFor, so bad input gives 400
  // and an unavailable service 503.
  auto id = jobsOf(ctx).start(request);
  if (!id) return writeError(w, statusFor(id.error().code), id.error().message);
  writeJSON(w, 202, core::sortedObject({{"id", id.value()}}));
}

namespace {

// The job id of a path under the jobs route, with the ending taken off; empty when the rest is
// not one path element.
std::string jobIdOf(const std::string& path, std::string_view ending) {
  // For "/api/local/scan-jobs/abc/cancel", the prefix plus "/" is 21 characters, leaving
  // "abc/cancel". Dropping the 7-character "/cancel" leaves "abc". The ending itself is not
  // rechecked, because the router chose this route by it. std::min keeps both steps in range for a
  // path shorter than expected.
  std::string rest = path.substr(std::min(path.size(), kScanJobsPath.size() + 1));
  rest.resize(rest.size() - std::min(rest.size(), ending.size()));
  return rest.find('/') == std::string::npos ? rest : std::string();
}

}  // namespace

// The router sends here any sub-path that the cancel route did not take.
// "/api/local/scan-jobs/x/y" leaves "x/y", which contains "/" and so answers the route-level 404,
// not the unknown-job one.
void handleScanJob(RouteContext& ctx, Response& w, const Request& r) {
  const std::string id = jobIdOf(r.path, "");
  if (id.empty()) return writeError(w, 404, "no such scan job route");
  const auto job = jobsOf(ctx).snapshot(id);
  return job ? writeJSON(w, 200, scan::toJson(*job)) : unknownJob(w, id);
}

// The reply is the job as it stands after the cancel request, or a 404 when no job has that id.
void handleScanJobCancel(RouteContext& ctx, Response& w, const Request& r) {
  const std::string id = jobIdOf(r.path, kScanJobCancelEnding);
  if (id.empty()) return writeError(w, 404, "no such scan job route");
  const auto job = jobsOf(ctx).cancel(id);
  return job ? writeJSON(w, 200, scan::toJson(*job)) : unknownJob(w, id);
}

void handleExclusions(RouteContext& ctx, Response& w, const Request& r) {
  // The store's exclusions are dereferenced directly for GET.
  if (r.method == "GET") return writeJSON(w, 200, exclusionsJson(*ctx.core.store().exclusions()));
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, "a JSON object with \"op\" is required");
  std::string op, folder, extension;
  core::FieldReader f(*body);
  f.text("op", op);
  f.text("folder", folder);
  f.text("extension", extension);
  if (!f.ok()) return writeError(w, 400, "\"op\", \"folder\" and \"extension\" must be texts");
  // The op and both texts go through unchecked. What each op means and which op/field combinations
  // are refused is decided by scan::changeExclusions, which also gets the home folder.
  auto changed = scan::changeExclusions(ctx.core, op, folder, extension, homeOf(ctx));
  if (!changed) return writeError(w, statusFor(changed.error().code), changed.error().message);
  writeJSON(w, 200, exclusionsJson(changed.value()));
}

void handleAllowList(RouteContext& ctx, Response& w, const Request& r) {
  if (r.method == "GET") return writeJSON(w, 200, allowListJson(ctx.core.store().allowList()));
  const auto body = core::parseObject(r.body);
  if (!body) return writeError(w, 400, "a JSON object with \"op\" is required");
  std::string op, sha256, filename;
  core::FieldReader f(*body);
  f.text("op", op);
  f.text("sha256", sha256);
  f.text("filename", filename);
  if (!f.ok()) return writeError(w, 400, "\"op\", \"sha256\" and \"filename\" must be texts");
  // As with exclusions, the op is interpreted only by scan::changeAllowList. An empty sha256 or
  // filename is passed on as it is.
  auto changed = scan::changeAllowList(ctx.core, op, sha256, filename);
  if (!changed) return writeError(w, statusFor(changed.error().code), changed.error().message);
  writeJSON(w, 200, allowListJson(changed.value()));
}

}  // namespace host::api
