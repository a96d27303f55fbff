#include "api/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/threads.h"

namespace host::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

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
  // A port held by another instance must fail here, and no other program may take it over.
  if (!platform::claimPortForListening(static_cast<std::uintptr_t>(impl->acceptor.native_handle()))) return nullptr;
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

bool Listener::holdsPortExclusively() const {
  return platform::holdsPortExclusively(static_cast<std::uintptr_t>(impl_->acceptor.native_handle()));
}

std::string Listener::addressText() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

void dispatch(const Route& route, const Request& r, Response& w) {
  if (!route.methods.empty() && std::find(route.methods.begin(), route.methods.end(), r.method) == route.methods.end()) {
    return writeEmpty(w, route.wrongMethodStatus);
  }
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

// Runs one asynchronous operation on the connection's own context to its end. The stream's
// expiry, set before, bounds it: past it the operation ends with a time-out and the socket is
// closed.
template <typename Start>
beast::error_code runToEnd(asio::io_context& io, Start&& start) {
  beast::error_code result = asio::error::would_block;
  start([&result](beast::error_code ec, std::size_t) { result = ec; });
  io.restart();
  io.run();
  return result;
}

// A request body kept as text, or handed piece by piece to the route's sink as it arrives.
struct RequestBody {
  struct value_type {
    std::string text;
    BodySink* sink = nullptr;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      ec = {};
      // The route's limit was checked against the declared length before the body is read.
      if (!body_.sink && length) body_.text.reserve(static_cast<std::size_t>(*length));
    }

    template <class Buffers>
    std::size_t put(const Buffers& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (const auto piece : beast::buffers_range_ref(buffers)) {
        const std::string_view text(static_cast<const char*>(piece.data()), piece.size());
        if (body_.sink) {
          body_.sink->take(text);
        } else {
          body_.text.append(text);
        }
        taken += piece.size();
      }
      return taken;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using RequestParser = http::request_parser<RequestBody>;

Request requestFromHead(const RequestParser::value_type& head) {
  Request r;
  r.method = std::string(head.method_string());
  r.target = std::string(head.target());
  r.path = r.target.substr(0, r.target.find('?'));
  for (const auto& field : head) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return r;
}

bool writeReply(asio::io_context& io, beast::tcp_stream& stream, const Request& r, Response& w, unsigned version,
                bool keepAlive, const ServerLimits& limits) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(static_cast<unsigned>(w.status));
  for (const auto& [name, value] : w.headers) res.insert(name, value);
  const bool head = r.method == "HEAD";
  const std::size_t length = w.body.size();
  if (!head) res.body() = std::move(w.body);
  res.content_length(length);
  res.keep_alive(keepAlive);
  stream.expires_after(limits.transferDeadline);
  if (head) {
    http::response_serializer<http::string_body> sr(res);
    return !runToEnd(io, [&](auto handler) { http::async_write_header(stream, sr, handler); });
  }
  return !runToEnd(io, [&](auto handler) { http::async_write(stream, res, handler); });
}

// Beast reads a body at most this much at a time.
constexpr std::uint64_t kBodyReadSize = 64 * 1024;

// Waits for the first byte of the next request on a kept-alive connection.
bool awaitNextRequest(asio::io_context& io, beast::tcp_stream& stream, beast::flat_buffer& buffer,
                      const ServerLimits& limits) {
  if (buffer.size() > 0) return true;  // pipelined: the next request is here already
  stream.expires_after(limits.idleDeadline);
  std::size_t got = 0;
  const auto ec = runToEnd(io, [&](auto handler) {
    stream.async_read_some(buffer.prepare(4096), [&got, handler](beast::error_code e, std::size_t n) mutable {
      got = n;
      handler(e, n);
    });
  });
  buffer.commit(got);
  return !ec && got > 0;
}

void serveConnection(asio::io_context& io, tcp::socket socket, const Router& router, const ServerLimits& limits) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    if (!first && !awaitNextRequest(io, stream, buffer, limits)) return;
    RequestParser parser;
    // The head alone is read here; each route's limit is checked against the declared length
    // below, before the body reader is set up, so it never reserves a declared huge size.
    parser.body_limit(boost::none);
    stream.expires_after(limits.headDeadline);
    if (runToEnd(io, [&](auto handler) { http::async_read_header(stream, buffer, parser, handler); })) return;

    Request req = requestFromHead(parser.get());
    const unsigned version = parser.get().version();
    const Route& route = router.match(req.path);
    Response res;
    bool keepAlive = parser.get().keep_alive();

    const auto declared = parser.content_length();
    if (declared && *declared > route.bodyLimit) {
      router.refuseTooLarge(route, res);  // from the declared length, before any token check
    } else if (router.admit(route, req, res)) {
      parser.body_limit(route.bodyLimit);
      if (route.streamBody) {
        req.streamedBody = route.streamBody(declared ? std::optional<std::uint64_t>(*declared) : std::nullopt);
        parser.get().body().sink = req.streamedBody.get();
      }
      if (!parser.is_done()) {
        stream.expires_after(limits.transferDeadline);
        if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
          http::response<http::empty_body> cont{http::status::continue_, version};
          if (runToEnd(io, [&](auto handler) { http::async_write(stream, cont, handler); })) return;
        }
        // Each read asks for what the buffer has room for, and the head left it small: without
        // room made here a large body arrives a few kilobytes per read.
        buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared.value_or(0), kBodyReadSize)));
        const auto ec = runToEnd(io, [&](auto handler) { http::async_read(stream, buffer, parser, handler); });
        if (ec == http::error::body_limit) {
          req.bodyTooLarge = true;
        } else if (ec) {
          return;
        }
      }
      if (req.bodyTooLarge) {
        router.refuseTooLarge(route, res);
      } else {
        req.body = std::move(parser.get().body().text);
        dispatch(route, req, res);
      }
    }
    // A body left unread cannot be skipped reliably; end the connection after the reply.
    if (!parser.is_done() || req.bodyTooLarge || res.closeConnection) keepAlive = false;
    if (!writeReply(io, stream, req, res, version, keepAlive, limits) || !keepAlive) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
  }
}

// The answer past the connection cap, written on the accepting thread: short enough to fit
// any socket's send buffer, so it never blocks.
void refuseBusy(tcp::socket& socket) {
  static constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
      "Content-Length: 38\r\nConnection: close\r\n\r\n{\"error\":\"too many open connections\"}\n";
  beast::error_code ec;
  socket.non_blocking(true, ec);
  asio::write(socket, asio::buffer(kBusy.data(), kBusy.size()), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

void serve(Listener& listener, const Router& router, const ServerLimits& limits) {
  auto& acceptor = listener.impl().acceptor;
  platform::keepFromChildren(static_cast<std::uintptr_t>(acceptor.native_handle()));
  auto live = std::make_shared<std::atomic<std::size_t>>(0);
  for (;;) {
    // Each connection runs its reads and writes on a context of its own, so their deadlines
    // need no shared event loop.
    auto io = std::make_shared<asio::io_context>(1);
    beast::error_code ec;
    tcp::socket socket = acceptor.accept(*io, ec);
    if (ec) {
      if (ec == asio::error::connection_aborted || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_descriptors) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // transient: keep serving
        continue;
      }
      return;
    }
    platform::keepFromChildren(static_cast<std::uintptr_t>(socket.native_handle()));
    if (live->fetch_add(1) >= limits.maxConnections) {
      live->fetch_sub(1);
      refuseBusy(socket);
      continue;
    }
    // A connection's failure never takes the process down; one that finds no thread is
    // closed, and the client sees it end.
    auto shared = std::make_shared<tcp::socket>(std::move(socket));
    const bool started = platform::runDetached([io, shared, &router, limits, live] {
      struct Leave {
        std::atomic<std::size_t>& live;
        ~Leave() { live.fetch_sub(1); }
      } leave{*live};
      serveConnection(*io, std::move(*shared), router, limits);
    });
    if (!started) live->fetch_sub(1);
  }
}

}  // namespace host::api
