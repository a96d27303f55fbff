#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/result.h"

// Test support only: a certificate authority made with the openssl tool, and a small HTTPS
// server on 127.0.0.1 that records requests and answers them from a script.
namespace host::platform::testing {

struct TestCertificates {
  std::string caFile;    // PEM of the authority that signed the server certificate
  std::string certFile;  // server certificate for 127.0.0.1 and localhost
  std::string keyFile;
};

// Makes a fresh authority and server certificate under dir with the openssl command-line tool.
Result<TestCertificates> makeTestCertificates(const std::string& dir);

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // Every value of the header (case-insensitive), in order.
  std::vector<std::string> headerValues(const std::string& name) const;
};

struct ScriptedAnswer {
  std::string bytes;  // written as they stand (status line, headers, body)
  bool hang = false;  // after writing, keep the connection open without a word
};

using Responder = std::function<ScriptedAnswer(const RecordedRequest&)>;

// Raw HTTP/1.1 answer with Content-Length and Connection: close.
std::string httpAnswer(int status, const std::string& contentType, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});

class TlsTestServer {
 public:
  // Listens on 127.0.0.1 at a free port; one thread per connection, one request each.
  static Result<std::unique_ptr<TlsTestServer>> start(const TestCertificates& certs, Responder responder);
  ~TlsTestServer();  // stops accepting, releases hanging connections, joins every thread

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::vector<RecordedRequest> requests() const;

  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

 private:
  TlsTestServer() = default;
  void acceptLoop();
  void serve(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  Responder responder_;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace host::platform::testing
