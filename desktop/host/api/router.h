#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/http.h"
#include "api/liveness.h"
#include "api/route_context.h"
#include "core/embedded.h"

namespace host::api {

// Largest request bodies, by what a route reads: nothing much, a few texts, or a specimen.
inline constexpr std::uint64_t kSmallBodyLimit = 4 * 1024;
inline constexpr std::uint64_t kTextBodyLimit = 64 * 1024;
// A 32 MiB specimen in Base64 inside a JSON object.
inline constexpr std::uint64_t kSpecimenBodyLimit = 48 * 1024 * 1024;

struct Route {
  std::string path;
  bool guarded = false;
  Handler handler;
  std::uint64_t bodyLimit = kSmallBodyLimit;
  // The reply to a body over the limit.
  int tooLargeStatus = 413;
  std::string tooLargeMessage = "request body too large";
  // Also matches every path below this one ("<path>/..."), for routes that carry an id.
  bool withSubpaths = false;
  // With sub-paths: only those ending in this text ("<path>/<id>/cancel"); they win over the
  // route with the same path and no ending.
  std::string subpathEnding{};
  // The methods the route takes. Empty: the route does not look at the method. Any other method
  // is answered with `wrongMethodStatus` and an empty body, after admission, before the handler.
  std::vector<std::string> methods{};
  int wrongMethodStatus = 405;
  // Set on a route whose handler reads the body through a sink of its own as it arrives
  // (Request::streamedBody) rather than as one text; given the declared length, if any.
  std::function<std::shared_ptr<BodySink>(std::optional<std::uint64_t> declaredLength)> streamBody{};
};

// What the router checks before a body is read, and how it dispatches afterwards. Exact path
// matching, except that a route marked withSubpaths also takes the paths below it; anything
// not in the table goes to the static route.
class Router {
 public:
  // The bound port decides which Host headers are ours.
  Router(RouteContext& ctx, Liveness& liveness, std::uint16_t boundPort, std::string contentSecurityPolicy,
         std::span<const core::EmbeddedFile> uiFiles);

  // The route for a path; the static route when no entry matches.
  const Route& match(const std::string& path) const;

  // Runs the checks that need only the request head: the Host check on every route, and the
  // request guard on guarded ones. Fills `w` and returns false when the request is refused.
  bool admit(const Route& route, const Request& r, Response& w) const;

  // Fills `w` with the route's reply to a body over its limit (checked before admission: it
  // needs no token, and the body is never read). Refusals count as activity.
  void refuseTooLarge(const Route& route, Response& w) const;

  void setBoundPort(std::uint16_t port) { boundPort_ = port; }
  const std::vector<Route>& routes() const { return routes_; }

 private:
  RouteContext& ctx_;
  Liveness& liveness_;
  std::uint16_t boundPort_;
  std::vector<Route> routes_;
  Route static_;
};

// The page's Content-Security-Policy: seven directives over the cloud origin and four hosts.
std::string buildContentSecurityPolicy(const std::string& cloudBaseUrl, const std::string& cloudImageHost,
                                       const std::string& avatarHost, const std::string& fontCssHost,
                                       const std::string& fontFileHost);

// True when Host names this loopback server: "127.0.0.1:<port>" or "localhost:<port>".
bool isOwnHost(const std::string& hostHeader, std::uint16_t port);

}  // namespace host::api
