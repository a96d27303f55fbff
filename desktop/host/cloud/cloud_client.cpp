/*
 * Builds and sends the two cloud exchanges, the update query and the specimen upload, and turns
 * what comes back into the JSON the page gets. checkForUpdates builds the query URL, sends it once
 * and hands the body to decodeUpdateAnswer, which sanitizes it, parses its first JSON value and
 * normalizes it. When the exchange fails, or the answer is neither an object nor null,
 * checkForUpdates falls back to one of the two replies versionsReply builds from the rule pack.
 * uploadSpecimen first checks that the URL parses, then wraps the bytes in a one-part multipart
 * form under a fresh random boundary and returns whatever response came. No state is kept between
 * calls.
 */
#include "cloud/cloud_client.h"

#include <cmath>

#include "core/version.h"
#include "platform/crypto.h"
#include "platform/url.h"

namespace host::cloud {
namespace {

// Sorted keys at every depth and every number a double: the answer travels on as the generic
// value a JSON decoder into maps makes of it. Integral values in the 64-bit range are written
// without a fraction, as such a decoder's encoder would write them.
core::Json normalize(const core::Json& v) {
  // Rebuilding each member through normalize and then sortedObject orders keys at every depth, so
  // {"z":1,"n":{"b":2.5,"a":[3]}} becomes {"n":{"a":[3],"b":2.5},"z":1}.
  if (v.is_object()) {
    std::vector<std::pair<std::string, core::Json>> members;
    for (const auto& [k, item] : v.items()) members.emplace_back(k, normalize(item));
    return core::sortedObject(std::move(members));
  }
  if (v.is_array()) {
    core::Json arr = core::Json::array();
    for (const auto& item : v) arr.push_back(normalize(item));
    return arr;
  }
  // The 9.2e18 bound stays under 2^63, so the cast cannot overflow. 1e2 becomes the integer 100
  // and 2.5 stays a double. 12345678901234567891 is past the bound, so it remains a double and is
  // written with an exponent.
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    return d;
  }
  return v;
}

// Both made-up replies carry the same fields. Only the message differs, and the offline one adds
// "offline": true. ruleCount is the size of the local pack's rule list.
core::Json versionsReply(const core::RulePack& pack, bool offline) {
  std::vector<std::pair<std::string, core::Json>> members = {
      {"upToDate", true},
      {"appVersion", std::string(core::kAppVersion)},
      {"rulePackVersion", pack.Version},
      {"ruleCount", static_cast<std::int64_t>(pack.Rules.size())},
      {"message",
       offline ? "Offline mode: running verified embedded rule pack v" + pack.Version
               : "Verified latest release v" + std::string(core::kAppVersion) + " and rule pack v" + pack.Version}};
  if (offline) members.emplace_back("offline", true);
  return core::sortedObject(std::move(members));
}

}  // namespace

// The base URL is used as given, so it must have no trailing slash. Only the three values are
// percent-encoded; for example, channel "a b&c" becomes "a+b%26c".
std::string buildUpdateQueryUrl(std::string_view baseUrl, std::string_view channel, std::string_view version,
                                std::string_view rules) {
  return std::string(baseUrl) + std::string(kUpdatesPath) + "?channel=" + platform::encodeQueryValue(channel) +
         "&version=" + platform::encodeQueryValue(version) + "&rules=" + platform::encodeQueryValue(rules);
}

core::Json offlineUpdateReply(const core::RulePack& pack) { return versionsReply(pack, true); }
core::Json currentVersionsReply(const core::RulePack& pack) { return versionsReply(pack, false); }

std::optional<core::Json> decodeUpdateAnswer(std::string_view body) {
  // Invalid UTF-8 in a text becomes U+FFFD rather than failing the whole answer.
  const std::string text = core::sanitizeUtf8(body);
  // Only the first value counts, so trailing text such as HTML after an object is ignored. An
  // empty or malformed body gives nullopt.
  auto parsed = core::parseFirstJson(text);
  if (!parsed) return std::nullopt;
  const core::Json& value = *parsed;
  // JSON null is passed through as null, distinct from nullopt, so the page sees the cloud's null
  // rather than the current-versions reply.
  if (value.is_null()) return core::Json(nullptr);
  // Arrays, strings and numbers give nullopt, and the caller then substitutes the current-versions
  // reply.
  if (!value.is_object()) return std::nullopt;
  return normalize(value);
}

core::Json checkForUpdates(const CloudClientConfig& config, std::string_view channel, const core::RulePack& pack) {
  platform::HttpsRequest req;
  req.url = buildUpdateQueryUrl(config.baseUrl, channel, core::kAppVersion, pack.Version);
  req.timeoutMs = config.updateTimeoutMs;
  req.trustedRootsFile = config.trustedRootsFile;
  auto res = platform::sendHttps(req);
  // Only a failed exchange leads to the offline reply, for example an unreachable host or an
  // unverified certificate. An HTTP error status still has its body decoded.
  if (!res.ok()) return offlineUpdateReply(pack);
  // A body cut short by the time-out is decoded as far as it came, which normally fails.
  auto decoded = decodeUpdateAnswer(res.value().body);
  return decoded ? std::move(*decoded) : currentVersionsReply(pack);
}

// Thirty random bytes written as hex give the 60 characters the boundary needs.
std::string newFormBoundary() { return platform::toHex(platform::randomBytes(30)); }

MultipartForm buildSpecimenForm(std::string_view fileName, std::string_view content, std::string_view boundary) {
  std::string escaped;
  // Each quote and backslash gets a backslash in front, so we"ird\name.exe becomes
  // we\"ird\\name.exe.
  for (char c : fileName) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  MultipartForm form;
  form.contentType = "multipart/form-data; boundary=" + std::string(boundary);
  // The extra 160 bytes cover the fixed header and delimiter text, so typical file names fit
  // without the string regrowing.
  form.body.reserve(content.size() + escaped.size() + 2 * boundary.size() + 160);
  form.body += "--" + std::string(boundary) + "\r\n";
  form.body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escaped + "\"\r\n";
  form.body += "Content-Type: application/octet-stream\r\n\r\n";
  form.body += content;
  form.body += "\r\n--" + std::string(boundary) + "--\r\n";
  return form;
}

platform::Result<platform::HttpsResponse> uploadSpecimen(const CloudClientConfig& config, std::string_view fileName,
                                                         std::string_view content, std::string_view token) {
  const std::string url = config.baseUrl + std::string(kUploadPath);
  auto parts = platform::parseUrl(url);
  // Checking the URL before building the form makes a base that does not parse, such as one with a
  // space in its host, fail with kInternal without reaching sendHttps.
  if (!parts || parts->scheme.empty() || !parts->hasAuthority) {
    return platform::makeError(platform::ErrorCode::kInternal, "parse \"" + url + "\": invalid URL");
  }
  MultipartForm form = buildSpecimenForm(fileName, content, newFormBoundary());
  platform::HttpsRequest req;
  req.method = "POST";
  req.url = url;
  req.timeoutMs = config.uploadTimeoutMs;
  req.trustedRootsFile = config.trustedRootsFile;
  req.headers = {{"Content-Type", form.contentType}, {"User-Agent", std::string(kDesktopUserAgent)}};
  // An empty token sends no Authorization header at all, rather than an empty bearer.
  if (!token.empty()) req.headers.emplace_back("Authorization", "Bearer " + std::string(token));
  req.body = std::move(form.body);
  // The response is returned whatever its status, so the caller must inspect status itself.
  return platform::sendHttps(req);
}

std::string cloudHostName(std::string_view baseUrl) {
  auto parts = platform::parseUrl(baseUrl);
  if (!parts || parts->host.empty()) return std::string(baseUrl);
  std::string host = parts->host;
  // Brackets around an IPv6 literal are removed, so "[::1]" gives "::1". The size check leaves a
  // bare "[]" unchanged.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace host::cloud
