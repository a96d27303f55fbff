#include "api/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <exception>
#include <memory>
#include <thread>

#include "platform/threads.h"

namespace host::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

#ifdef _WIN32
using ExclusiveAddressUse = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
#endif

struct Listener::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Listener::~Listener() = default;

std::unique_ptr<Listener> Listener::listen(const std::string& host, std::uint16_t port) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return nullptr;
  tcp::endpoint endpoint(address, port);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (ec) return nullptr;
    // Never SO_REUSEPORT: a port held by another instance must fail here.
#ifdef _WIN32
  // Windows lets a later socket that asks for SO_REUSEADDR take over a bound port unless the
  // holder claims it exclusively; without this another program could hijack the API's port.
  impl->acceptor.set_option(ExclusiveAddressUse(true), ec);
  if (ec) return nullptr;
#else
  // On POSIX systems SO_REUSEADDR only lets a new listener take a port whose old connections
  // still linger in TIME_WAIT (a quick relaunch); two live listeners still cannot share it.
  impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) return nullptr;
#endif
  impl->acceptor.bind(endpoint, ec);
  if (ec) return nullptr;
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return nullptr;
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

std::uint16_t Listener::port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

#ifdef _WIN32
bool Listener::holdsPortExclusively() const {
  ExclusiveAddressUse option;
  beast::error_code ec;
  impl_->acceptor.get_option(option, ec);
  return !ec && option.value();
}
#endif

std::string Listener::addressText() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

void dispatch(const Route& route, const Request& r, Response& w) {
  try {
    route.handler(w, r);
  } catch (const std::exception& e) {
    w = Response{};
    writeError(w, 500, e.what());
  } catch (...) {
    w = Response{};
    writeError(w, 500, "internal error");
  }
}

namespace {

Request requestFromHead(const http::request_parser<http::string_body>::value_type& head) {
  Request r;
  r.method = std::string(head.method_string());
  r.target = std::string(head.target());
  r.path = r.target.substr(0, r.target.find('?'));
  for (const auto& field : head) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return r;
}

bool writeReply(tcp::socket& socket, const Request& r, Response& w, unsigned version, bool keepAlive) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(w.status));
  for (const auto& [name, value] : w.headers) res.insert(name, value);
  const bool head = r.method == "HEAD";
  const std::size_t length = w.body.size();
  if (!head) res.body() = std::move(w.body);
  res.content_length(length);
  res.keep_alive(keepAlive);
  beast::error_code ec;
  if (head) {
    http::response_serializer<http::string_body> sr(res);
    http::write_header(socket, sr, ec);
  } else {
    http::write(socket, res, ec);
  }
  return !ec;
}

void serveConnection(tcp::socket socket, const Router& router) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(boost::none);  // each route decides; see below
    beast::error_code ec;
    http::read_header(socket, buffer, parser, ec);
    if (ec) return;

    Request req = requestFromHead(parser.get());
    const unsigned version = parser.get().version();
    const Route& route = router.match(req.path);
    Response res;
    bool keepAlive = parser.get().keep_alive();

    if (router.admit(route, req, res)) {
      const auto declared = parser.content_length();
      if (route.bodyLimit && declared && *declared > *route.bodyLimit) {
        req.bodyTooLarge = true;  // refuse before reading: the sender may be far over the cap
      } else {
        if (route.bodyLimit) parser.body_limit(*route.bodyLimit);
        if (!parser.is_done()) {
          if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
            http::response<http::empty_body> cont{http::status::continue_, version};
            http::write(socket, cont, ec);
            if (ec) return;
          }
          http::read(socket, buffer, parser, ec);
          if (ec == http::error::body_limit) {
            req.bodyTooLarge = true;
          } else if (ec) {
            return;
          }
        }
        if (!req.bodyTooLarge) req.body = std::move(parser.get().body());
      }
      dispatch(route, req, res);
    }
    // A body left unread cannot be skipped reliably; end the connection after the reply.
    if (!parser.is_done() || req.bodyTooLarge || res.closeConnection) keepAlive = false;
    if (!writeReply(socket, req, res, version, keepAlive) || !keepAlive) {
      beast::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
  }
}

}  // namespace

void serve(Listener& listener, const Router& router) {
  auto& acceptor = listener.impl().acceptor;
  for (;;) {
    beast::error_code ec;
    tcp::socket socket(listener.impl().io);
    acceptor.accept(socket, ec);
    if (ec) {
      if (ec == asio::error::connection_aborted || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_descriptors) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // transient: keep serving
        continue;
      }
      return;
    }
    // A connection's failure never takes the process down; one that finds no thread is
    // closed, and the client sees it end.
    auto shared = std::make_shared<tcp::socket>(std::move(socket));
    platform::runDetached([shared, &router] { serveConnection(std::move(*shared), router); });
  }
}

}  // namespace host::api
