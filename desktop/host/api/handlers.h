#pragma once

#include "api/http.h"
#include "api/route_context.h"

// One handler per route of the local API, grouped by the file that implements them. Each is
// thin: decode the body, call the subsystem's plain function, encode the result.
namespace host::api {

// state_routes.cpp
void handleState(RouteContext& ctx, Response& w, const Request& r);
void handleVardelToggle(RouteContext& ctx, Response& w, const Request& r);
void handleModulesToggle(RouteContext& ctx, Response& w, const Request& r);
void handleEraseData(RouteContext& ctx, Response& w, const Request& r);

// The user's home folder: the context's seam when set, else the platform's answer.
std::string homeOf(const RouteContext& ctx);

// scan_routes.cpp
inline constexpr std::size_t kScanFileBodyLimit = 34'603'008;
inline constexpr std::string_view kBadScanRequest = "invalid scan request or exceeds 32 MB local scan cap";
inline constexpr std::string_view kOverScanCap =
    "File exceeds 32 MB local scan cap. Please use Cloud Parlune Sandbox analysis.";
void handleScanFile(RouteContext& ctx, Response& w, const Request& r);
void handleScanDownloads(RouteContext& ctx, Response& w, const Request& r);
void handleScanPath(RouteContext& ctx, Response& w, const Request& r);
void handleScanDismiss(RouteContext& ctx, Response& w, const Request& r);
void handleScanUpload(RouteContext& ctx, Response& w, const Request& r);

// job_routes.cpp
inline constexpr std::string_view kScanJobsPath = "/api/local/scan-jobs";
void handleScanJobs(RouteContext& ctx, Response& w, const Request& r);
// Paths under kScanJobsPath + "/": "<id>", and "<id>/cancel" for the second.
inline constexpr std::string_view kScanJobCancelEnding = "/cancel";
void handleScanJob(RouteContext& ctx, Response& w, const Request& r);
void handleScanJobCancel(RouteContext& ctx, Response& w, const Request& r);
void handleExclusions(RouteContext& ctx, Response& w, const Request& r);
void handleAllowList(RouteContext& ctx, Response& w, const Request& r);

// vault_routes.cpp
void handleQuarantine(RouteContext& ctx, Response& w, const Request& r);
void handleQuarantineRestore(RouteContext& ctx, Response& w, const Request& r);
void handleQuarantineDelete(RouteContext& ctx, Response& w, const Request& r);
void handleQuarantineExport(RouteContext& ctx, Response& w, const Request& r);

// threat_routes.cpp
void handleSystemAudit(RouteContext& ctx, Response& w, const Request& r);
void handleUrlPrecheck(RouteContext& ctx, Response& w, const Request& r);
void handleCloudDetonate(RouteContext& ctx, Response& w, const Request& r);
void handleUpdaterCheck(RouteContext& ctx, Response& w, const Request& r);

// guard_routes.cpp
// Events of real-time protection after ?after=<seq> (0 when absent), oldest first.
void handleEvents(RouteContext& ctx, Response& w, const Request& r);
// What real-time protection watches now and its last event: running, folders, lastEvent.
core::Json guardStatusJson(const RouteContext& ctx);

// handover_routes.cpp
void handleOpenFolder(RouteContext& ctx, Response& w, const Request& r);
void handleOpenExternal(RouteContext& ctx, Response& w, const Request& r);

}  // namespace host::api
