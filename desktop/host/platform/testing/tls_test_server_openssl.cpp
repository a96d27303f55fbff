/*
 * Makes test certificates by running the openssl tool through a shell, and serves TLS on the
 * loopback address with OpenSSL. start loads the certificate into one SSL_CTX, binds a free port
 * and launches the accept thread; each connection gets a thread that handshakes, reads one request
 * up to its Content-Length body, records it under the mutex and writes the responder's answer. The
 * stop flag, polled in every wait, lets the destructor join all threads before freeing the
 * context.
 */
#include "platform/testing/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace host::platform::testing {
namespace {

bool lowerEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Waits until fd is readable or the server stops; false on stop.
bool waitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // Each 50 ms timeout rechecks the stop flag, so a stopping server is noticed within about that
    // long.
    const int n = ::poll(&p, 1, 50);
    if (n > 0) return true;
  }
  return false;
}

}  // namespace

Result<TestCertificates> makeTestCertificates(const std::string& dir) {
  TestCertificates c{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  {
    std::ofstream ext(dir + "/server.ext");
    ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
  }
  // The paths are a temporary folder of our own; nothing outside the test reaches this line.
  const std::string q = "'" + dir + "'";
  // Three steps run in the folder, each only if the last succeeded: a self-signed P-256 authority,
  // a server key and signing request, then the server certificate signed with the names and
  // CA:FALSE from server.ext, all valid two days.
  const std::string cmd =
      "cd " + q +
      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
      " -days 2 -subj '/CN=Vardel Test CA' >/dev/null 2>&1"
      " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr"
      " -subj '/CN=127.0.0.1' >/dev/null 2>&1"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
      " -extfile server.ext >/dev/null 2>&1";
  // Any nonzero exit of the shell, including openssl not being found, fails the whole call.
  if (std::system(cmd.c_str()) != 0) return makeError(ErrorCode::kInternal, "openssl could not make certificates");
  return c;
}

std::vector<std::string> RecordedRequest::headerValues(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (lowerEquals(k, name)) out.push_back(v);
  }
  return out;
}

std::string httpAnswer(int status, const std::string& contentType, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& extraHeaders) {
  // Extra headers come before Content-Length and Connection, which always end the head; a body
  // "hi" gives "Content-Length: 2".
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  if (!contentType.empty()) out += "Content-Type: " + contentType + "\r\n";
  for (const auto& [k, v] : extraHeaders) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return out;
}

Result<std::unique_ptr<TlsTestServer>> TlsTestServer::start(const TestCertificates& certs, Responder responder) {
  // The constructor is private, so plain new is used instead of make_unique.
  std::unique_ptr<TlsTestServer> s(new TlsTestServer());
  s->responder_ = std::move(responder);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return makeError(ErrorCode::kInternal, "SSL_CTX_new failed");
  // Stored at once so that an early error return still frees the context through the destructor.
  s->ctx_ = ctx;
  if (SSL_CTX_use_certificate_file(ctx, certs.certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, certs.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return makeError(ErrorCode::kInternal, "cannot load the test certificate");
  }
  s->listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, read back by getsockname below.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (s->listenFd_ < 0 || ::bind(s->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s->listenFd_, 16) != 0 || ::getsockname(s->listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return makeError(ErrorCode::kInternal, "cannot listen on 127.0.0.1");
  }
  s->port_ = ntohs(addr.sin_port);
  // The raw pointer stays valid: the object never moves inside its unique_ptr, and the destructor
  // joins this thread first.
  s->acceptThread_ = std::thread([raw = s.get()] { raw->acceptLoop(); });
  return s;
}

TlsTestServer::~TlsTestServer() {
  // Setting stop ends the accept loop and every wait in serve; joining the accept thread before
  // the swap means no connection thread is added afterwards.
  stop_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> conns;
  {
    std::scoped_lock lock(mutex_);
    conns.swap(connections_);
  }
  // Joined outside the lock, since each serving thread takes the same mutex to record its request.
  for (auto& t : conns) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<RecordedRequest> TlsTestServer::requests() const {
  std::scoped_lock lock(mutex_);
  return requests_;
}

void TlsTestServer::acceptLoop() {
  while (waitReadable(listenFd_, stop_)) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::scoped_lock lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsTestServer::serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  auto finish = [&] {
    SSL_free(ssl);
    ::close(fd);
  };
  if (SSL_accept(ssl) != 1) {  // a client that refused our certificate ends here
    ERR_clear_error();
    return finish();
  }
  std::string data;
  char buf[16384];
  size_t headEnd = std::string::npos;
  size_t contentLength = 0;
  RecordedRequest req;
  while (true) {
    if (headEnd == std::string::npos) {
      // The head is parsed once, as soon as its blank line has arrived; later reads only grow the
      // body.
      headEnd = data.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::string head = data.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        req.method = first.substr(0, sp1);
        // The target is the text between the first and last space, so "GET /a b HTTP/1.1" gives
        // "/a b".
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
          size_t end = head.find("\r\n", pos);
          if (end == std::string::npos) end = head.size();
          std::string line = head.substr(pos, end - pos);
          size_t colon = line.find(':');
          if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            req.headers.emplace_back(line.substr(0, colon), value);
            if (lowerEquals(line.substr(0, colon), "content-length")) contentLength = std::stoul(value);
          }
          pos = end + 2;
        }
      }
    }
    // Done when the head, its four-byte blank line and every body byte are in: a head ending at
    // 100 with length 5 needs 109 bytes.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength) break;
    // Bytes already decrypted inside OpenSSL do not make the socket readable, so polling is
    // skipped while SSL_pending reports some.
    if (SSL_pending(ssl) == 0 && !waitReadable(fd, stop_)) return finish();
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) return finish();
    data.append(buf, static_cast<size_t>(n));
  }
  req.body = data.substr(headEnd + 4, contentLength);
  {
    std::scoped_lock lock(mutex_);
    // Recorded before the responder runs, so a test sees the request even when the answer hangs.
    requests_.push_back(req);
  }
  const ScriptedAnswer answer = responder_(req);
  if (!answer.bytes.empty()) (void)SSL_write(ssl, answer.bytes.data(), static_cast<int>(answer.bytes.size()));
  if (answer.hang) {
    // Silent until the client gives up (its read sees the close) or the server stops.
    while (waitReadable(fd, stop_)) {
      // Anything the client sends is read and dropped; its close or an error ends the wait.
      if (SSL_read(ssl, buf, sizeof buf) <= 0) break;
    }
  } else {
    SSL_shutdown(ssl);
  }
  finish();
}

}  // namespace host::platform::testing
