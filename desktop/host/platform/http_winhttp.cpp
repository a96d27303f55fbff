// Outgoing HTTP(S) through WinHTTP: the system's certificate store and proxy settings.
//
// WinHTTP bounds each phase but not the whole exchange, so requests run in asynchronous mode
// and the caller waits against one deadline, then closes the request handle. Callbacks may
// still arrive after that, so their state lives on the heap and is released only by the
// handle-closing callback.
#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/http_client.h"
#include "platform/https.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

using win::narrow;
using win::widen;

struct Exchange {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;  // the caller has gone; the handle may be closed or even reused
  bool headDone = false;
  DWORD error = 0;
  int status = 0;
  std::string body;
  bool readBody = true;
  std::string sendBody;                                     // must outlive the send, which may complete later
  std::vector<char> buffer = std::vector<char>(64 * 1024);  // target of the pending read
};

using Holder = std::shared_ptr<Exchange>;

void finish(Exchange& ex, DWORD error) {
  {
    std::lock_guard lock(ex.mu);
    if (ex.done) return;
    ex.done = true;
    ex.error = error;
  }
  ex.cv.notify_all();
}

// No lock is held across a WinHTTP call: the callback may run inline from inside it.
void CALLBACK onStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) {
  auto* holder = reinterpret_cast<Holder*>(context);
  if (!holder) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete holder;
    return;
  }
  Exchange& ex = **holder;
  {
    // After the caller has given up, a late callback must not touch the handle: it is closed,
    // and some systems hand its value to the next request at once.
    std::lock_guard lock(ex.mu);
    if (ex.abandoned) return;
  }
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      if (!::WinHttpReceiveResponse(request, nullptr)) finish(ex, ::GetLastError());
      break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
      DWORD code = 0, size = sizeof code;
      ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX);
      {
        std::lock_guard lock(ex.mu);
        ex.status = static_cast<int>(code);
        ex.headDone = true;
      }
      if (!ex.readBody) {
        finish(ex, 0);
      } else if (!::WinHttpQueryDataAvailable(request, nullptr)) {
        finish(ex, ::GetLastError());
      }
      break;
    }
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      const DWORD available = info ? *static_cast<DWORD*>(info) : 0;
      if (available == 0) {
        finish(ex, 0);
        break;
      }
      const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(ex.buffer.size()));
      if (!::WinHttpReadData(request, ex.buffer.data(), want, nullptr)) finish(ex, ::GetLastError());
      break;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      if (infoLength == 0) {
        finish(ex, 0);
        break;
      }
      {
        std::lock_guard lock(ex.mu);
        ex.body.append(ex.buffer.data(), infoLength);
      }
      if (!::WinHttpQueryDataAvailable(request, nullptr)) finish(ex, ::GetLastError());
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      const auto* result = static_cast<WINHTTP_ASYNC_RESULT*>(info);
      finish(ex, result ? result->dwError : ERROR_WINHTTP_INTERNAL_ERROR);
      break;
    }
    default:
      break;
  }
}

struct Internet {
  HINTERNET h = nullptr;
  ~Internet() {
    if (h) ::WinHttpCloseHandle(h);
  }
};

bool isTimeout(DWORD err) { return err == ERROR_WINHTTP_TIMEOUT || err == WSAETIMEDOUT || err == ERROR_TIMEOUT; }

std::string describe(DWORD err) {
  std::string text;
  if (err >= WINHTTP_ERROR_BASE && err <= WINHTTP_ERROR_LAST) {
    wchar_t* buf = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                         ::GetModuleHandleW(L"winhttp.dll"), err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n > 0 && buf) text = narrow(std::wstring_view(buf, n));
    if (buf) ::LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  }
  if (text.empty()) text = win::errorText(err);
  // The kind of failure is named in words of our own, whatever code this system chose for it.
  if (isTimeout(err)) return "operation timed out (" + text + ", " + std::to_string(err) + ")";
  return text + " (" + std::to_string(err) + ")";
}

bool isLoopbackHost(const std::wstring& host) {
  return host == L"127.0.0.1" || host == L"localhost" || host == L"[::1]" || host == L"::1";
}

struct Outcome {
  bool headDone = false;
  int status = 0;
  std::string body;
  std::string error;  // empty when the exchange ended cleanly
};

Result<Outcome> exchange(const HttpsRequest& request, bool readBody, bool neverProxy) {
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return makeError(ErrorCode::kInvalidInput, "unsupported or malformed URL: " + request.url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  const bool direct = neverProxy || isLoopbackHost(host);
  Internet session{::WinHttpOpen(nullptr, direct ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)};
  if (!session.h && !direct) {
    // Systems before 8.1 know only the configured proxy.
    session.h = ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  if (!session.h) return makeError(ErrorCode::kInternal, "cannot open an HTTP session: " + describe(::GetLastError()));

  // Every phase is bounded by the whole budget; the deadline below bounds their sum.
  const int phase = static_cast<int>(std::max<long>(1, request.timeoutMs));
  ::WinHttpSetTimeouts(session.h, phase, phase, phase, phase);

  Internet connection{::WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
  if (!connection.h) return makeError(ErrorCode::kUnavailable, describe(::GetLastError()));

  const std::wstring method = widen(request.method == "POST" ? std::string("POST") : request.method);
  HINTERNET requestHandle = ::WinHttpOpenRequest(connection.h, method.c_str(), target.c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!requestHandle) return makeError(ErrorCode::kUnavailable, describe(::GetLastError()));

  auto ex = std::make_shared<Exchange>();
  ex->readBody = readBody;
  if (request.method == "POST") ex->sendBody = request.body;
  // From here the handle-closing callback owns this holder; it is set before anything can fail.
  auto* holder = new Holder(ex);
  DWORD_PTR contextValue = reinterpret_cast<DWORD_PTR>(holder);
  if (!::WinHttpSetOption(requestHandle, WINHTTP_OPTION_CONTEXT_VALUE, &contextValue, sizeof contextValue) ||
      ::WinHttpSetStatusCallback(requestHandle, onStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    const DWORD err = ::GetLastError();
    delete holder;
    ::WinHttpCloseHandle(requestHandle);
    return makeError(ErrorCode::kInternal, "cannot set up the HTTP request: " + describe(err));
  }
  Internet requestOwner{requestHandle};

  DWORD responseTimeout = static_cast<DWORD>(phase);
  ::WinHttpSetOption(requestHandle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof responseTimeout);
  if (!request.followRedirects) {
    DWORD off = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(requestHandle, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  }

  std::wstring headerBlock;
  for (const auto& [name, value] : request.headers) headerBlock += widen(name) + L": " + widen(value) + L"\r\n";
  const DWORD bodyLength = static_cast<DWORD>(ex->sendBody.size());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
  if (!::WinHttpSendRequest(requestHandle, headerBlock.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerBlock.c_str(),
                            headerBlock.empty() ? 0 : static_cast<DWORD>(-1L),
                            bodyLength ? ex->sendBody.data() : WINHTTP_NO_REQUEST_DATA, bodyLength, bodyLength,
                            contextValue)) {
    return makeError(ErrorCode::kUnavailable, describe(::GetLastError()));
  }

  Outcome out;
  std::unique_lock lock(ex->mu);
  const bool finished = ex->cv.wait_until(lock, deadline, [&] { return ex->done; });
  out.headDone = ex->headDone;
  out.status = ex->status;
  out.body = ex->body;
  ex->abandoned = true;
  if (!finished) {
    out.error = "operation timed out after " + std::to_string(request.timeoutMs) + " ms";
  } else if (ex->error != 0) {
    out.error = describe(ex->error);
  }
  return out;  // closing the request handle now cancels whatever is still under way
}

}  // namespace

Result<HttpsResponse> sendHttps(const HttpsRequest& request) {
  if (!request.trustedRootsFile.empty()) {
    // WinHTTP trusts the system store alone; a private root has to be added to that store.
    return makeError(ErrorCode::kUnavailable, "a private trusted-roots file is not supported on this build");
  }
  auto outcome = exchange(request, /*readBody=*/true, /*neverProxy=*/false);
  if (!outcome.ok()) return outcome.error();
  Outcome& o = outcome.value();
  if (!o.headDone) return makeError(ErrorCode::kUnavailable, o.error.empty() ? "no answer" : o.error);
  HttpsResponse res;
  res.status = o.status;
  res.body = std::move(o.body);
  res.bodyError = std::move(o.error);
  return res;
}

int httpGetStatus(const std::string& url, long timeoutMs) {
  HttpsRequest request;
  request.url = url;
  request.timeoutMs = timeoutMs;
  request.followRedirects = false;
  auto outcome = exchange(request, /*readBody=*/false, /*neverProxy=*/true);
  if (!outcome.ok() || !outcome.value().headDone) return 0;
  return outcome.value().status;
}

}  // namespace host::platform
