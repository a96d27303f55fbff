/*
 * Builds the local server's route table, picks the route for a request path and decides whether a
 * request may reach its handler. Each route carries its own body limit, allowed methods,
 * over-limit status and message, and optional sub-path matching. Any path no route claims falls to
 * the static UI route. Admission checks the Host header on every route. On guarded routes it also
 * checks the Origin header and the launch token, and it records activity in the shared Liveness.
 * The file also builds the Content-Security-Policy that the static route attaches to UI pages.
 */
#include "api/router.h"

#include <string_view>

#include "api/frame_routes.h"
#include "api/handlers.h"
#include "api/static_files.h"
#include "api/upload_body.h"
#include "platform/crypto.h"
#include "scan/scan.h"

namespace host::api {
namespace {

std::string bareHost(std::string origin) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (origin.starts_with(scheme)) origin.erase(0, scheme.size());
  }
  if (auto cut = origin.find_first_of(":/"); cut != std::string::npos) origin.erase(cut);
  return origin;
}

// The cloud origin's host, with its port when the origin names one: a source without a port
// only matches 443, so dropping it would make the page refuse every call to such an origin.
std::string cloudHostSource(std::string origin) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (origin.starts_with(scheme)) origin.erase(0, scheme.size());
  }
  if (auto cut = origin.find('/'); cut != std::string::npos) origin.erase(cut);
  return origin;
}

}  // namespace

bool isOwnHost(const std::string& hostHeader, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (hostHeader.size() <= suffix.size() || !hostHeader.ends_with(suffix)) return false;
  const std::string name = hostHeader.substr(0, hostHeader.size() - suffix.size());
  return name == "127.0.0.1" || equalsIgnoreCase(name, "localhost");
}

// Every source is forced to https whatever scheme the inputs carry. Only the cloud origin keeps
// its port, and the image, avatar and font hosts are reduced to bare names. Frames and plugin
// objects are refused outright.
std::string buildContentSecurityPolicy(const std::string& cloudBaseUrl, const std::string& cloudImageHost,
                                       const std::string& avatarHost, const std::string& fontCssHost,
                                       const std::string& fontFileHost) {
  const std::string cloud = "https://" + cloudHostSource(cloudBaseUrl);
  const std::string images = "https://" + bareHost(cloudImageHost);
  return "default-src 'self' " + cloud + " " + images + "; connect-src 'self' " + cloud +
         "; img-src 'self' data: blob: " + cloud + " " + images + " https://" + bareHost(avatarHost) +
         "; style-src 'self' 'unsafe-inline' https://" + bareHost(fontCssHost) + "; font-src 'self' https://" +
         bareHost(fontFileHost) + "; frame-src 'none'; object-src 'none'";
}

Router::Router(RouteContext& ctx, Liveness& liveness, std::uint16_t boundPort, std::string contentSecurityPolicy,
               std::span<const core::EmbeddedFile> uiFiles)
    : ctx_(ctx), liveness_(liveness), boundPort_(boundPort) {
  // Each guarded route binds its handler to ctx by reference, so the context must outlive the
  // router. An empty method list is passed on unchanged for the router to interpret.
  auto guarded = [&ctx](std::string path, void (*fn)(RouteContext&, Response&, const Request&),
                        std::uint64_t bodyLimit = kSmallBodyLimit, std::vector<std::string> methods = {}) {
    Route route{std::move(path), true, [&ctx, fn](Response& w, const Request& r) { fn(ctx, w, r); }, bodyLimit};
    route.methods = std::move(methods);
    return route;
  };
  const std::vector<std::string> post{"POST"}, get{"GET"}, getOrPost{"GET", "POST"};
  // The ping route is not guarded, so it needs no token or Origin check, but it still has to pass
  // the Host check in admit.
  routes_.push_back(Route{"/api/local/ping", false,
                          [&ctx, &liveness](Response& w, const Request& r) { handlePing(ctx, liveness, w, r); }});
  routes_.push_back(Route{"/api/local/heartbeat", true,
                          [&liveness](Response& w, const Request& r) { handleHeartbeat(liveness, w, r); }});
  routes_.push_back(guarded("/api/local/state", handleState));
  Route scanFile = guarded("/api/local/scan-file", handleScanFile, kScanFileBodyLimit, post);
  // An over-limit scan-file body gets 400 with the scan-request message instead of the route
  // default.
  scanFile.tooLargeStatus = 400;
  scanFile.tooLargeMessage = std::string(kBadScanRequest);
  // Decoded as it arrives: the Base64 text is a third larger than the file and never needed whole.
  scanFile.streamBody = [](std::optional<std::uint64_t> declared) { return std::make_shared<UploadStream>(declared); };
  routes_.push_back(std::move(scanFile));
  routes_.push_back(guarded("/api/local/scan-downloads", handleScanDownloads));
  routes_.push_back(guarded("/api/local/scan-path", handleScanPath, kTextBodyLimit));
  routes_.push_back(guarded("/api/local/system-audit", handleSystemAudit));
  routes_.push_back(guarded("/api/local/open-folder", handleOpenFolder));
  routes_.push_back(guarded("/api/local/scan-dismiss", handleScanDismiss, kTextBodyLimit));
  // The vault list answers any other method with an empty 200, as callers have always seen it.
  Route quarantine = guarded("/api/local/quarantine", handleQuarantine, kSpecimenBodyLimit, getOrPost);
  quarantine.wrongMethodStatus = 200;
  routes_.push_back(std::move(quarantine));
  routes_.push_back(guarded("/api/local/quarantine/restore", handleQuarantineRestore));
  routes_.push_back(guarded("/api/local/quarantine/delete", handleQuarantineDelete));
  routes_.push_back(guarded("/api/local/quarantine/export", handleQuarantineExport));
  routes_.push_back(guarded("/api/local/url-precheck", handleUrlPrecheck, kTextBodyLimit));
  routes_.push_back(guarded("/api/local/cloud-detonate", handleCloudDetonate, kSpecimenBodyLimit));
  routes_.push_back(guarded("/api/local/vardel/toggle", handleVardelToggle));
  routes_.push_back(guarded("/api/local/modules/toggle", handleModulesToggle));
  routes_.push_back(guarded("/api/local/updater/check", handleUpdaterCheck));
  routes_.push_back(guarded("/api/local/erase-data", handleEraseData, kSmallBodyLimit, post));
  routes_.push_back(guarded("/api/local/open-external", handleOpenExternal, kTextBodyLimit));
  // The raw file itself: over the cap it is refused before a byte of it is read.
  Route scanUpload = guarded("/api/local/scan-upload", handleScanUpload, scan::kMaxScanBytes, post);
  scanUpload.tooLargeMessage = std::string(kOverScanCap);
  routes_.push_back(std::move(scanUpload));
  // Three routes share the scan-jobs path. The exact path lists or starts jobs, the sub-path
  // ending in "/cancel" cancels (POST only), and any other sub-path reads one job (GET only).
  // match tries them in that order.
  routes_.push_back(guarded(std::string(kScanJobsPath), handleScanJobs, kTextBodyLimit, getOrPost));
  Route scanJob = guarded(std::string(kScanJobsPath), handleScanJob, kSmallBodyLimit, get);
  scanJob.withSubpaths = true;
  routes_.push_back(std::move(scanJob));
  Route cancelJob = guarded(std::string(kScanJobsPath), handleScanJobCancel, kSmallBodyLimit, post);
  cancelJob.withSubpaths = true;
  cancelJob.subpathEnding = std::string(kScanJobCancelEnding);
  routes_.push_back(std::move(cancelJob));
  routes_.push_back(guarded("/api/local/exclusions", handleExclusions, kTextBodyLimit, getOrPost));
  routes_.push_back(guarded("/api/local/allowlist", handleAllowList, kTextBodyLimit, getOrPost));
  routes_.push_back(guarded("/api/local/events", handleEvents, kSmallBodyLimit, get));

  // The fallback for every path no route claims. It is unguarded, and serving any UI file counts
  // as activity and marks the interface as seen.
  static_ =
      Route{"/", false, [&liveness, csp = std::move(contentSecurityPolicy), uiFiles](Response& w, const Request& r) {
              liveness.touch();
              // A plain store of true; the earlier value is discarded.
              liveness.heartbeatSeen.exchange(true);
              w.setHeader("Content-Security-Policy", csp);
              serveStaticFile(uiFiles, r, w);
              w.setHeader("Content-Security-Policy", csp);  // redirects and 404s carry it too
            }};
}

// Three passes: exact paths, then sub-path routes with an ending, then sub-path routes without
// one. "/api/local/scan-jobs/abc/cancel" matches no exact path, then matches the cancel route in
// the second pass. "/api/local/scan-jobs/abc" reaches the third pass and the single-job route.
const Route& Router::match(const std::string& path) const {
  // Exact paths first, so a route with sub-paths never shadows one of them.
  for (const auto& route : routes_) {
    if (!route.withSubpaths && route.path == path) return route;
  }
  // The length test requires at least one character between the route's "/" and its ending.
  // "/api/local/scan-jobs//cancel" is 28 characters, not more than 20+1+7, so it skips the cancel
  // route and falls to the single-job route.
  const auto below = [&path](const Route& route) {
    return path.size() > route.path.size() + 1 + route.subpathEnding.size() && path.starts_with(route.path) &&
           path[route.path.size()] == '/' && path.ends_with(route.subpathEnding);
  };
  for (const auto& route : routes_) {
    if (route.withSubpaths && !route.subpathEnding.empty() && below(route)) return route;
  }
  for (const auto& route : routes_) {
    if (route.withSubpaths && route.subpathEnding.empty() && below(route)) return route;
  }
  return static_;
}

// The body of a refused request was never read, so the connection is closed after the reply rather
// than reused.
void Router::refuseTooLarge(const Route& route, Response& w) const {
  liveness_.touch();
  writeError(w, route.tooLargeStatus, route.tooLargeMessage);
  w.closeConnection = true;
}

// The order matters. The Host check runs first and applies to every route, the static one and the
// ping included. Unguarded routes are admitted once it passes. Guarded routes then need an
// acceptable Origin and the launch token.
bool Router::admit(const Route& route, const Request& r, Response& w) const {
  // A page on another site can rebind its own name to 127.0.0.1 and then talk to us as if
  // same-origin, without any Origin header; only the Host header still gives it away.
  if (!isOwnHost(r.header("Host"), boundPort_)) {
    liveness_.touch();
    writeError(w, 403, "foreign host refused");
    return false;
  }
  if (!route.guarded) return true;

  liveness_.touch();  // refused requests count as activity too
  const std::string origin = r.header("Origin");
  // A missing Origin is accepted. A present one only has to start with one of these two loopback
  // prefixes; its port is not compared with the bound port.
  if (!origin.empty() && !origin.starts_with("http://127.0.0.1:") && !origin.starts_with("http://localhost:")) {
    writeError(w, 403, "foreign origin refused");
    return false;
  }
  // A missing token header reads as empty and is compared like any other value, so it fails unless
  // the core's launch token is also empty. The comparison's time does not depend on where the
  // texts differ.
  if (!platform::constantTimeEquals(r.header("X-Vardel-Token"), ctx_.core.launchToken())) {
    writeError(w, 401, "invalid launch token");
    return false;
  }
  return true;
}

}  // namespace host::api
