/*
 * Implements case-insensitive header lookup and replacement for Request and Response, the writers
 * that fill a Response with a JSON value, an error object or no body, and the mapping from
 * platform error codes to HTTP statuses. The writers all funnel through writeJSON, so every JSON
 * reply carries the same content type.
 */
#include "api/http.h"

#include <cctype>

namespace host::api {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsIgnoreCase(k, name)) return v;
  }
  return {};
}

bool Request::hasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsIgnoreCase(k, name)) return true;
  }
  return false;
}

void Response::setHeader(std::string_view name, std::string value) {
  for (auto it = headers.begin(); it != headers.end();) {
    // Every earlier header of that name is removed, not just the first, so the new value is the
    // only one and sits at the end.
    it = equalsIgnoreCase(it->first, name) ? headers.erase(it) : it + 1;
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsIgnoreCase(k, name)) return v;
  }
  return {};
}

void writeJSON(Response& w, int status, const core::Json& value) {
  w.setHeader("Content-Type", "application/json; charset=utf-8");
  w.status = status;
  w.body = core::encodeReply(value);
}

void writeError(Response& w, int status, std::string_view message) {
  writeJSON(w, status, core::Json{{"error", std::string(message)}});
}

int statusFor(platform::ErrorCode code) {
  switch (code) {
    case platform::ErrorCode::kInvalidInput:
      return 400;
    case platform::ErrorCode::kNotFound:
      return 404;
    case platform::ErrorCode::kUnavailable:
      return 503;
    case platform::ErrorCode::kInternal:
      return 500;
  }
  // Reached only for a code value outside the enumerators handled above.
  return 500;
}

// Only the status and body change; headers set earlier stay on the response.
void writeEmpty(Response& w, int status) {
  w.status = status;
  w.body.clear();
}

}  // namespace host::api
