#include "platform/https.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace host::platform {
namespace {

void ensureCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Tells the final answer's head apart from the heads of redirects that curl follows on its
// own: only after the final head is complete does a later failure count as a body error.
struct Exchange {
  bool followRedirects = true;
  int headStatus = 0;
  bool headHasLocation = false;
  int finalStatus = 0;
  bool finalHeadDone = false;
  std::string body;
};

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

size_t onHeader(char* data, size_t size, size_t nitems, void* userp) {
  auto* ex = static_cast<Exchange*>(userp);
  const std::string_view line(data, size * nitems);
  if (line.starts_with("HTTP/")) {
    const size_t space = line.find(' ');
    ex->headStatus = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    ex->headHasLocation = false;
  } else if (startsWithIgnoreCase(line, "location:")) {
    ex->headHasLocation = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool informational = ex->headStatus >= 100 && ex->headStatus < 200;
    const bool redirect = ex->followRedirects && ex->headHasLocation &&
                          (ex->headStatus == 301 || ex->headStatus == 302 || ex->headStatus == 303 ||
                           ex->headStatus == 307 || ex->headStatus == 308);
    if (!informational && !redirect) {
      ex->finalStatus = ex->headStatus;
      ex->finalHeadDone = true;
    }
  }
  return size * nitems;
}

size_t onBody(char* data, size_t size, size_t nmemb, void* userp) {
  static_cast<Exchange*>(userp)->body.append(data, size * nmemb);
  return size * nmemb;
}

// The environment's proxy exclusions plus the loopback addresses, which never go through a
// proxy.
std::string noProxyList() {
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v && *v) {
      list = std::string(v) + "," + list;
      break;
    }
  }
  return list;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<HttpsResponse> sendHttps(const HttpsRequest& request) {
  ensureCurlInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return makeError(ErrorCode::kInternal, "cannot create an HTTP client");
  CURL* c = curl.get();

  curl_slist* list = nullptr;
  auto addHeader = [&list](const std::string& line) {
    // On failure curl leaves the list as it was; the header is then just not sent.
    if (curl_slist* head = curl_slist_append(list, line.c_str())) list = head;
  };
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    if (name.size() == 12 && startsWithIgnoreCase(name, "content-type")) hasContentType = true;
    addHeader(name + ": " + value);
  }
  // A header with an empty value removes one that curl would add by itself.
  addHeader("Accept:");
  addHeader("Expect:");
  if (!hasContentType) addHeader("Content-Type:");
  const std::unique_ptr<curl_slist, SlistDeleter> headers(list);

  Exchange ex;
  ex.followRedirects = request.followRedirects;
  char errorText[CURL_ERROR_SIZE] = {0};
  const std::string noProxy = noProxyList();

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // time-outs from worker threads
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.trustedRootsFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, request.trustedRootsFile.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);  // only the given roots, so a test proves the seam
  } else {
    // Windows keeps its roots in the system store, not in a bundle file; elsewhere curl ignores
    // this and uses the system bundle it was built with.
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode rc = curl_easy_perform(c);
  const std::string message = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(rc));
  if (rc != CURLE_OK && !ex.finalHeadDone) return makeError(ErrorCode::kUnavailable, message);

  HttpsResponse out;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  out.status = rc == CURLE_OK ? static_cast<int>(status) : ex.finalStatus;
  out.body = std::move(ex.body);
  if (rc != CURLE_OK) out.bodyError = message;
  return out;
}

}  // namespace host::platform
