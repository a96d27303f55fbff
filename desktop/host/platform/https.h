#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

// Outgoing HTTPS exchanges with a remote service. Certificates are always verified; an
// overall time-out bounds the whole exchange.
namespace host::platform {

struct HttpsRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  // Sent as given. Nothing else is added but Host and, with a body, Content-Length: no user
  // agent, no Accept, no Expect.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with its length when method is POST
  // Covers name lookup, connecting, the TLS handshake, redirects, the upload and reading the
  // whole answer.
  long timeoutMs = 30000;
  bool followRedirects = true;
  // PEM file of the roots to trust instead of the system's trusted roots. Empty in production:
  // tests set it to a certificate authority of their own. Verification is never switched off.
  std::string trustedRootsFile;
};

struct HttpsResponse {
  int status = 0;
  std::string body;
  // Set when the answer's head arrived but reading its body failed (a time-out, a broken
  // connection): body then holds what was read before the failure.
  std::string bodyError;
};

// Sends the request and reads the whole answer. Fails (kUnavailable, the client's own error
// text) when no answer head arrived: name lookup, connection, TLS, time-out or a broken
// exchange. Proxy settings come from the environment; loopback addresses never use a proxy.
// Blocking; any thread.
Result<HttpsResponse> sendHttps(const HttpsRequest& request);

}  // namespace host::platform
