#pragma once

#include <string>
#include <string_view>

#include "core/json_codec.h"
#include "core/records.h"
#include "platform/https.h"
#include "platform/result.h"

// The client side of the maker's cloud service: the update query and the specimen upload.
// Every call is one bounded HTTPS exchange with certificates verified; nothing is retried.
namespace host::cloud {

// Where and how the cloud is reached. Production sets only baseUrl (the build setting); tests
// shorten the time-outs and trust a certificate authority of their own.
struct CloudClientConfig {
  std::string baseUrl;           // https origin, no trailing slash
  long updateTimeoutMs = 8000;   // the whole update exchange
  long uploadTimeoutMs = 20000;  // the whole upload exchange
  std::string trustedRootsFile;  // empty: the system's trusted roots
};

inline constexpr std::string_view kUpdatesPath = "/api/v1/desktop/updates";
inline constexpr std::string_view kUploadPath = "/api/v1/analysis/upload";
inline constexpr std::string_view kDesktopUserAgent = "CorvaneVardelDesktop/1.0.0";

// "<base>/api/v1/desktop/updates?channel=..&version=..&rules=..", each value percent-encoded.
std::string buildUpdateQueryUrl(std::string_view baseUrl, std::string_view channel, std::string_view version,
                                std::string_view rules);

// Asks the cloud whether a newer release or rule pack exists and gives the reply for the page:
// the cloud's JSON object (keys sorted, numbers as floating point), JSON null when the cloud
// said null, the current-versions reply when it answered anything else (any status), the
// offline reply when it could not be reached. Sends no headers of its own. Blocking, up to
// config.updateTimeoutMs; takes no lock; any thread.
core::Json checkForUpdates(const CloudClientConfig& config, std::string_view channel, const core::RulePack& pack);

// The two replies the host makes up by itself.
core::Json offlineUpdateReply(const core::RulePack& pack);
core::Json currentVersionsReply(const core::RulePack& pack);

// Reads the first JSON value of an update answer: an object comes back with its keys sorted
// (at every depth) and its numbers as floating point, null as null; nullopt for anything else.
std::optional<core::Json> decodeUpdateAnswer(std::string_view body);

struct MultipartForm {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string body;
};

// A multipart/form-data body with exactly one part: field "file", the file name (backslash and
// double quote escaped with a backslash), type application/octet-stream, the bytes as given.
MultipartForm buildSpecimenForm(std::string_view fileName, std::string_view content, std::string_view boundary);
// 60 random hexadecimal characters, fresh for every upload.
std::string newFormBoundary();

// POSTs the specimen to the analysis upload with the desktop user agent and, when the token is
// not empty, "Authorization: Bearer <token>". Any answer is a success, whatever its status.
// Fails with kInternal when the request cannot be built (the base URL does not parse) and
// with kUnavailable and the client's own text when no answer came. Blocking, up to
// config.uploadTimeoutMs; any thread.
platform::Result<platform::HttpsResponse> uploadSpecimen(const CloudClientConfig& config, std::string_view fileName,
                                                         std::string_view content, std::string_view token);

// The host name of the cloud origin ("cloud.example" for "https://cloud.example:8443"), or the
// whole origin text when it does not parse.
std::string cloudHostName(std::string_view baseUrl);

}  // namespace host::cloud
