#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_codec.h"
#include "platform/result.h"

// The request and reply shapes every handler sees. The server owns the sockets; handlers are
// plain functions from request to reply, so tests call them without any network.
namespace host::api {

// Takes a request body piece by piece as it arrives, for a route that reads a large body once
// and need not hold it whole.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual void take(std::string_view piece) = 0;
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent, with any query
  std::string path;    // target without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set instead of `body` on a route that streams its body: the route's own sink, fed all of it.
  std::shared_ptr<BodySink> streamedBody{};
  // The body ran past the route's limit; body then holds nothing usable.
  bool bodyTooLarge = false;

  // First header of that name (case-insensitive), or empty.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Asks the server to close the connection after this reply (set when a body was left unread).
  bool closeConnection = false;

  // Replaces any earlier value of the header (case-insensitive name).
  void setHeader(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

using Handler = std::function<void(Response&, const Request&)>;

// Writes the whole JSON reply: "application/json; charset=utf-8", the status, the compact
// encoding with one trailing newline.
void writeJSON(Response& w, int status, const core::Json& value);
// The error reply {"error": message}.
void writeError(Response& w, int status, std::string_view message);
// A status with no body and no content type (the method checks' 405).
void writeEmpty(Response& w, int status);

// The status that answers a failed operation: the caller's input 400, something missing 404,
// a service that is not there 503, our own fault 500.
int statusFor(platform::ErrorCode code);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace host::api
