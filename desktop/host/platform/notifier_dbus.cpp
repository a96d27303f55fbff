/*
 * Sends desktop notifications as Notify calls to the freedesktop notification service on the
 * session bus. For each notification, showNotificationNow opens a private connection, registers,
 * sends one call and waits up to three seconds for the reply, then closes the connection.
 * DBusNotifier runs it from a queue on its own thread, so notify never blocks the caller.
 */
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/notifier.h"
#include "platform/notifier_queue.h"

namespace host::platform {
namespace {

constexpr int kReplyTimeoutMs = 3000;
// -1 leaves it to the notification server how long the notification stays.
constexpr std::int32_t kExpireDefault = -1;

// The session bus's address without ever starting one: libdbus's own lookup would fall back
// to launching a bus through the display server.
std::string sessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return {};
}

bool appendString(DBusMessageIter& it, const std::string& text) {
  const char* p = text.c_str();
  return dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &p);
}

// org.freedesktop.Notifications.Notify(app_name, replaces_id, app_icon, summary, body,
// actions, hints, expire_timeout).
DBusMessage* notifyCall(const std::string& appName, const std::string& title, const std::string& body) {
  DBusMessage* m = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.freedesktop.Notifications", "Notify");
  if (!m) return nullptr;
  DBusMessageIter it, sub;
  dbus_message_iter_init_append(m, &it);
  const dbus_uint32_t replaces = 0;
  const dbus_int32_t expire = kExpireDefault;
  // Arguments are appended in the order of the Notify signature; the && chain stops at the first
  // append that fails.
  bool ok = appendString(it, appName) && dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces) &&
            appendString(it, "dialog-warning") && appendString(it, title) && appendString(it, body);
  // Empty actions (as) and hints (a{sv}) arrays: each container is opened and closed with nothing
  // in it.
  ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &sub) &&
       dbus_message_iter_close_container(&it, &sub);
  ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &sub) &&
       dbus_message_iter_close_container(&it, &sub);
  ok = ok && dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &expire);
  if (!ok) {
    dbus_message_unref(m);
    return nullptr;
  }
  return m;
}

class DBusNotifier final : public Notifier {
 public:
  explicit DBusNotifier(std::string appName) : appName_(std::move(appName)) {
    // The thread shows queued items one at a time until the queue is stopped; the outcome of each
    // is ignored.
    thread_ = std::thread([this] {
      detail::NotificationQueue::Item item;
      while (queue_.waitPop(item)) (void)showNotificationNow(appName_, item.title, item.body);
    });
  }
  ~DBusNotifier() override {
    // Once stopped, waitPop returns false even with items left, so the join does not wait for a
    // backlog to be shown.
    queue_.stop();
    thread_.join();
  }
  void notify(const std::string& title, const std::string& body) override { queue_.push({title, body}); }

 private:
  const std::string appName_;
  detail::NotificationQueue queue_;
  std::thread thread_;
};

}  // namespace

NotifyOutcome showNotificationNow(const std::string& appName, const std::string& title, const std::string& body) {
  static std::once_flag threadsReady;
  // libdbus thread support is set up once, before any connection is made, because notifications
  // can come from several threads.
  std::call_once(threadsReady, [] { dbus_threads_init_default(); });
  const std::string address = sessionBusAddress();
  if (address.empty()) return NotifyOutcome::kNoDesktop;

  DBusError err;
  dbus_error_init(&err);
  // A private connection belongs to this call alone, so it must be closed before its last unref,
  // as done at the end.
  DBusConnection* conn = dbus_connection_open_private(address.c_str(), &err);
  if (!conn) {
    dbus_error_free(&err);
    return NotifyOutcome::kNoDesktop;
  }
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  NotifyOutcome outcome = NotifyOutcome::kFailed;
  if (dbus_bus_register(conn, &err)) {
    if (DBusMessage* call = notifyCall(appName, title, body)) {
      DBusMessage* reply = dbus_connection_send_with_reply_and_block(conn, call, kReplyTimeoutMs, &err);
      if (reply) {
        outcome = NotifyOutcome::kShown;
        dbus_message_unref(reply);
      } else if (err.name && std::string_view(err.name) == DBUS_ERROR_SERVICE_UNKNOWN) {
        outcome = NotifyOutcome::kNoDesktop;  // a bus, but nothing on it shows notifications
      }
      dbus_message_unref(call);
    }
  }
  dbus_error_free(&err);
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
  return outcome;
}

std::unique_ptr<Notifier> Notifier::start(NotifierOptions options) {
  return std::make_unique<DBusNotifier>(std::move(options.appName));
}

}  // namespace host::platform
