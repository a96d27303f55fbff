/*
 * Probes a URL's status with libcurl. Each call builds its own easy handle, bounds it by one
 * overall time-out, discards the body and reads only the response code.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace host::platform {
namespace {

// call_once lets concurrent first callers share one curl_global_init, which must run before
// curl_easy_init.
void ensureCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reporting every byte as consumed keeps curl from failing the transfer; nothing is stored.
size_t discardBody(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

}  // namespace

int httpGetStatus(const std::string& url, long timeoutMs) {
  ensureCurlInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return 0;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);  // time-outs from worker threads
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");  // loopback probes never go through a proxy
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardBody);
  // Any transfer failure, time-out included, collapses to 0.
  if (curl_easy_perform(curl.get()) != CURLE_OK) return 0;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

}  // namespace host::platform
