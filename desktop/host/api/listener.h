#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host::api {

// A bound, listening TCP socket. The server takes it over; tests bind port 0 and read back
// the port. The socket never sets SO_REUSEPORT, so two processes can never share a port.
class Listener {
 public:
  // Listens on host:port ("127.0.0.1", 0 for any free port); nullptr when it cannot bind.
  static std::unique_ptr<Listener> listen(const std::string& host, std::uint16_t port);
  ~Listener();

  std::uint16_t port() const;
  // "127.0.0.1:54321"
  std::string addressText() const;
  // Whether no other socket can bind the port while this one holds it (platform/sockets.h).
  bool holdsPortExclusively() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  explicit Listener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::api
