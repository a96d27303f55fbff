#pragma once

// A bare HTTP/1.1 client for tests: sends exactly the headers given (Host included), so
// tests can play a foreign page, a stale token or a rebinding attack against our server.

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host::testing {

struct RawReply {
  int status = 0;  // 0: no reply (connection refused or broken)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (boost::beast::iequals(k, name)) return v;
    }
    return {};
  }
  bool hasHeader(const std::string& name) const {
    for (const auto& [k, v] : headers) {
      if (boost::beast::iequals(k, name)) return true;
    }
    return false;
  }
};

// headers: sent as given; a "Host" entry overrides the default "127.0.0.1:<port>", and a Host
// entry with an empty value sends no Host header at all.
inline RawReply rawRequest(std::uint16_t port, const std::string& method, const std::string& target,
                           std::vector<std::pair<std::string, std::string>> headers = {},
                           const std::string& body = "") {
  namespace beast = boost::beast;
  namespace http = beast::http;
  using tcp = boost::asio::ip::tcp;
  RawReply out;
  try {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    bool hostGiven = false;
    for (const auto& [k, v] : headers) {
      if (beast::iequals(k, "Host")) {
        hostGiven = true;
        if (v.empty()) continue;
      }
      req.insert(k, v);
    }
    if (!hostGiven) req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.body() = body;
    req.prepare_payload();
    req.keep_alive(false);
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    if (method == "HEAD") parser.skip(true);
    http::read(socket, buffer, parser);
    auto& res = parser.get();
    out.status = static_cast<int>(res.result_int());
    for (const auto& f : res) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    out.body = res.body();
  } catch (...) {
    out.status = 0;
  }
  return out;
}

// A connection that sends exactly the bytes given and reads what comes back, for requests
// no well-behaved client would send (a declared size far beyond the body, a head cut short).
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) : socket_(io_) {
    boost::system::error_code ec;
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    connected_ = !ec;
  }
  bool connected() const { return connected_; }
  bool send(const std::string& bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    return !ec;
  }
  // Everything that arrives until the server closes the connection; `closed` tells whether it
  // did within the wait given (a test's generous bound, not a measurement).
  std::string readUntilClosed(std::chrono::milliseconds wait, bool* closed = nullptr) { return read(wait, "", closed); }
  // What arrives until `needle` has come (the connection stays open), or it closes, or the wait ends.
  std::string readUntil(const std::string& needle, std::chrono::milliseconds wait) {
    return read(wait, needle, nullptr);
  }

 private:
  std::string read(std::chrono::milliseconds wait, const std::string& needle, bool* closed) {
    std::string got;
    bool ended = false, found = false;
    char buf[4096];
    std::function<void()> next = [&] {
      socket_.async_read_some(boost::asio::buffer(buf), [&](boost::system::error_code ec, std::size_t n) {
        got.append(buf, n);
        if (ec) {
          ended = true;
          return;
        }
        if (!needle.empty() && got.find(needle) != std::string::npos) {
          found = true;
          return;
        }
        next();
      });
    };
    next();
    io_.restart();
    io_.run_for(wait);
    const bool endedInTime = ended;
    if (!ended && !found) {
      boost::system::error_code ignored;
      socket_.cancel(ignored);
      io_.restart();
      io_.run();
    }
    if (closed) *closed = endedInTime;
    return got;
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  bool connected_ = false;
};

// The status of a raw reply text ("HTTP/1.1 413 ..."), 0 when there is none.
inline int statusOf(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::atoi(reply.substr(9, 3).c_str());
}

}  // namespace host::testing
