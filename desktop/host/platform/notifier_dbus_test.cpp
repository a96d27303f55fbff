/*
 * Tests the D-Bus notifier with no reachable session bus and against a private dbus-daemon with a
 * test service that owns the notification name. EnvOverride swaps the bus environment variables
 * for each case and restores them. PrivateBus forks the daemon on a socket in a temporary folder
 * and waits until a client can register. FakeNotificationService answers Notify calls and records
 * them, so the test can compare what arrived, in order, with what was sent.
 */
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/notifier.h"

namespace host::platform {
namespace {

using namespace std::chrono_literals;

// Sets environment variables for one test and puts the old values back.
class EnvOverride {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value, or its absence, is saved before the change so that the destructor can restore
    // either.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvOverride() {
    // Restoring in reverse order means a variable set twice ends with the value it had before the
    // first set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DesktopNotifier, WithoutASessionBusNothingIsShownAndNothingFails) {
  const char* nowhere = "unix:path=/nonexistent-cv-test/bus";
  struct Case {
    const char* address;
    const char* runtimeDir;
  };
  // Cases: an address to a missing socket, nothing set, a runtime folder without a bus socket, and
  // an empty address that falls through to that folder; each must read as no desktop.
  for (const Case& c : {Case{nowhere, nullptr}, Case{nullptr, nullptr}, Case{nullptr, "/nonexistent-cv-test"},
                        Case{"", "/nonexistent-cv-test"}}) {
    SCOPED_TRACE(std::string(c.address ? c.address : "(unset)") + " " + (c.runtimeDir ? c.runtimeDir : "(unset)"));
    EnvOverride env;
    env.set("DBUS_SESSION_BUS_ADDRESS", c.address);
    env.set("XDG_RUNTIME_DIR", c.runtimeDir);
    env.set("DISPLAY", nullptr);  // no fallback through a display server either
    EXPECT_EQ(showNotificationNow("Corvane Vardel", "title", "body"), NotifyOutcome::kNoDesktop);
    // The queued form drops it the same way, and ends promptly.
    auto n = Notifier::start(NotifierOptions{"Corvane Vardel", {}, {}});
    n->notify("title", "body");
    n.reset();
  }
}

// A private session bus from Debian's dbus-daemon, ended with the test.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& dir) : socket_(dir + "/bus") {
    const std::string listen = "--address=unix:path=" + socket_;
    // In the child, execl replaces the process with the daemon; if that fails, the child exits at
    // once with 127 and runs none of the test.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
              listen.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PrivateBus() {
    // pid_ stays -1 when fork failed, so there is nothing to end.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Ready once a client can connect and register: the socket file appears at bind, before the
  // daemon listens, so its presence alone is not enough on a loaded machine.
  bool waitReady() const {
    for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
      struct stat st {};
      if (::stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        DBusError err;
        dbus_error_init(&err);
        // Each probe opens and closes its own private connection, so a failed try leaves nothing
        // behind for the next one.
        DBusConnection* probe = dbus_connection_open_private(address().c_str(), &err);
        const bool registered = probe && dbus_bus_register(probe, &err);
        dbus_error_free(&err);
        if (probe) {
          dbus_connection_close(probe);
          dbus_connection_unref(probe);
        }
        if (registered) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::string address() const { return "unix:path=" + socket_; }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

// Stands in for the desktop's notification service: owns the well-known name and records the
// summary and body of every Notify call.
class FakeNotificationService {
 public:
  bool start(const std::string& address) {
    DBusError err;
    dbus_error_init(&err);
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    if (!conn_ || !dbus_bus_register(conn_, &err)) {
      dbus_error_free(&err);
      return false;
    }
    // With DO_NOT_QUEUE the request fails instead of waiting behind another owner, so start
    // returns false unless this connection owns the name now.
    const int owned = dbus_bus_request_name(conn_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    dbus_error_free(&err);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  ~FakeNotificationService() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  std::vector<std::pair<std::string, std::string>> received() {
    std::scoped_lock lock(mu_);
    return received_;
  }

 private:
  void serve() {
    while (!stop_) {
      // Wakes at least every 50 ms, so the stop flag is seen soon after the destructor sets it.
      dbus_connection_read_write(conn_, 50);
      while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
        if (dbus_message_is_method_call(m, "org.freedesktop.Notifications", "Notify")) {
          const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
          dbus_uint32_t replaces = 0;
          DBusError err;
          dbus_error_init(&err);
          // A call whose first five arguments do not have these types is still answered but not
          // recorded.
          if (dbus_message_get_args(m, &err, DBUS_TYPE_STRING, &app, DBUS_TYPE_UINT32, &replaces, DBUS_TYPE_STRING,
                                    &icon, DBUS_TYPE_STRING, &summary, DBUS_TYPE_STRING, &body, DBUS_TYPE_INVALID)) {
            std::scoped_lock lock(mu_);
            received_.emplace_back(summary, body);
          }
          dbus_error_free(&err);
          DBusMessage* reply = dbus_message_new_method_return(m);
          // Any id will do, because the notifier only checks that a reply came.
          const dbus_uint32_t id = 7;
          dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
          dbus_connection_send(conn_, reply, nullptr);
          dbus_connection_flush(conn_);
          dbus_message_unref(reply);
        }
        dbus_message_unref(m);
      }
    }
  }

  DBusConnection* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> received_;
};

TEST(DesktopNotifier, NotifyCallReachesTheSessionBusService) {
  if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
  char pattern[] = "/tmp/cv-bus-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    PrivateBus bus(dir);
    ASSERT_TRUE(bus.waitReady());
    EnvOverride env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

    // A bus with nobody showing notifications on it.
    EXPECT_EQ(showNotificationNow("Corvane Vardel", "early", "nobody listens"), NotifyOutcome::kNoDesktop);

    FakeNotificationService service;
    ASSERT_TRUE(service.start(bus.address()));
    EXPECT_EQ(showNotificationNow("Corvane Vardel", "Threat moved to the vault", "eicar.com was taken"),
              NotifyOutcome::kShown);
    auto notifier = Notifier::start(NotifierOptions{"Corvane Vardel", {}, {}});
    notifier->notify("Risky link on the clipboard", "http://example.top/ was rated MALICIOUS.");
    // Waits up to a minute for both notifications to arrive before the notifier is ended, because
    // ending it drops whatever is still queued.
    for (int i = 0; i < 6000 && service.received().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    notifier.reset();
    const std::vector<std::pair<std::string, std::string>> want{
        {"Threat moved to the vault", "eicar.com was taken"},
        {"Risky link on the clipboard", "http://example.top/ was rated MALICIOUS."}};
    EXPECT_EQ(service.received(), want);
  }
  // Removed after the scope, once the daemon has been stopped.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host::platform
