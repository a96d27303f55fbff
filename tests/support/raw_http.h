#pragma once

// A bare HTTP/1.1 client for tests: sends exactly the headers given (Host included), so
// tests can play a foreign page, a stale token or a rebinding attack against our server.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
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

}  // namespace host::testing
