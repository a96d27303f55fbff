/*
 * Shows notifications from an icon in the Windows notification area, owned by a hidden window on
 * the notifier's own thread. The constructor starts that thread and waits until it has made the
 * window and tried to add the icon. notify queues an item and posts kShowQueued, and the window
 * procedure drains the queue into balloons. The destructor stops the queue and closes the window;
 * its WM_DESTROY then ends the message loop.
 */
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cwchar>
#include <thread>

#include "platform/notifier.h"
#include "platform/notifier_queue.h"
#include "platform/windows_text.h"

namespace host::platform {
namespace {

constexpr wchar_t kClassName[] = L"CorvaneVardelNotificationIcon";
constexpr UINT kIconMessage = WM_APP + 1;  // the notification area's callback
constexpr UINT kShowQueued = WM_APP + 2;   // notify() queued a balloon
constexpr UINT kIconId = 1;
constexpr UINT kMenuOpen = 1;
constexpr UINT kMenuQuit = 2;

// Copies into a fixed NOTIFYICONDATAW field, cutting the text to N-1 wide characters and ending it
// with a null in every case.
template <std::size_t N>
void copyText(wchar_t (&out)[N], const std::string& utf8) {
  const std::wstring wide = win::widen(utf8);
  std::wcsncpy(out, wide.c_str(), N - 1);
  out[N - 1] = L'\0';
}

class TrayNotifier final : public Notifier {
 public:
  explicit TrayNotifier(NotifierOptions options) : options_(std::move(options)) {
    // If this manual-reset event cannot be made, the constructor does not wait; run still calls
    // showQueued after it sets window_, so items queued early are drained.
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] { run(ready); });
    if (ready) {
      ::WaitForSingleObject(ready, INFINITE);
      ::CloseHandle(ready);
    }
  }

  ~TrayNotifier() override {
    queue_.stop();
    // With a window, WM_CLOSE removes the icon and destroys the window, and WM_DESTROY then ends
    // the message loop, so the join returns.
    if (HWND hwnd = window_.load()) {
      ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    } else if (DWORD id = threadId_.load()) {
      ::PostThreadMessageW(id, WM_QUIT, 0, 0);
    }
    thread_.join();
  }

  void notify(const std::string& title, const std::string& body) override {
    queue_.push({title, body});
    // The post only wakes the icon thread; the item waits in the queue until showQueued takes it
    // there.
    if (HWND hwnd = window_.load()) ::PostMessageW(hwnd, kShowQueued, 0, 0);
  }

  // Shows one balloon before returning: whether it reached the notification area.
  NotifyOutcome showNow(const std::string& title, const std::string& body) {
    HWND hwnd = window_.load();
    // iconShown_ false means no notification area accepted the icon, which is reported as
    // kNoDesktop.
    if (!hwnd || !iconShown_) return NotifyOutcome::kNoDesktop;
    queue_.push({title, body});
    lastShown_ = false;
    ::SendMessageW(hwnd, kShowQueued, 0, 0);
    return lastShown_ ? NotifyOutcome::kShown : NotifyOutcome::kFailed;
  }

 private:
  NOTIFYICONDATAW baseData(HWND hwnd) const {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof(d);
    d.hWnd = hwnd;
    d.uID = kIconId;
    return d;
  }

  void addIcon(HWND hwnd) {
    NOTIFYICONDATAW d = baseData(hwnd);
    d.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    d.uCallbackMessage = kIconMessage;
    // Tries icon resource 1 of the program, then the system shield, then the generic application
    // icon.
    d.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!d.hIcon) d.hIcon = ::LoadIconW(nullptr, IDI_SHIELD);
    if (!d.hIcon) d.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    copyText(d.szTip, options_.appName);
    // Without a notification area (no desktop, as under a bare Wine) this fails; balloons are
    // then dropped and the menu never shows, nothing else changes.
    iconShown_ = ::Shell_NotifyIconW(NIM_ADD, &d) != 0;
  }

  void showQueued(HWND hwnd) {
    detail::NotificationQueue::Item item;
    while (queue_.tryPop(item)) {
      // Without an icon, items are still popped, so the queue does not keep them.
      if (!iconShown_) continue;
      NOTIFYICONDATAW d = baseData(hwnd);
      d.uFlags = NIF_INFO;
      d.dwInfoFlags = NIIF_WARNING;
      copyText(d.szInfoTitle, item.title);
      copyText(d.szInfo, item.body);
      lastShown_ = ::Shell_NotifyIconW(NIM_MODIFY, &d) != 0;
    }
  }

  void showMenu(HWND hwnd) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    ::AppendMenuW(menu, MF_STRING, kMenuOpen, L"Open");
    ::AppendMenuW(menu, MF_STRING, kMenuQuit, L"Quit protection");
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(hwnd);  // lets the menu close when the user clicks elsewhere
    // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, and 0 when nothing
    // was chosen, which matches neither item.
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen == kMenuOpen && options_.onOpen) options_.onOpen();
    if (chosen == kMenuQuit && options_.onQuit) options_.onQuit();
  }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The pointer is set right after the window is created; messages sent during CreateWindowExW
    // find none and get default handling.
    auto* self = reinterpret_cast<TrayNotifier*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == kShowQueued) {
      self->showQueued(hwnd);
      return 0;
    }
    if (msg == kIconMessage) {
      const UINT event = LOWORD(lp);
      if (event == WM_RBUTTONUP || event == WM_CONTEXTMENU) self->showMenu(hwnd);
      if (event == WM_LBUTTONDBLCLK && self->options_.onOpen) self->options_.onOpen();
      return 0;
    }
    // RegisterWindowMessageW returns 0 on failure, and that 0 must not match any message.
    if (msg == self->taskbarCreated_ && msg != 0) {
      self->addIcon(hwnd);  // the shell restarted: the icon went with it
      return 0;
    }
    if (msg == WM_CLOSE) {
      if (self->iconShown_) {
        NOTIFYICONDATAW d = self->baseData(hwnd);
        ::Shell_NotifyIconW(NIM_DELETE, &d);
      }
      ::DestroyWindow(hwnd);
      return 0;
    }
    if (msg == WM_DESTROY) {
      ::PostQuitMessage(0);
      return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }

  void run(HANDLE ready) {
    threadId_ = ::GetCurrentThreadId();
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc);
    // A top-level window that is never shown: the notification area answers to it.
    HWND hwnd =
        ::CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      addIcon(hwnd);
    }
    // Set before the event is signalled, so the constructor, once woken, sees either the window or
    // its absence.
    window_ = hwnd;
    if (ready) ::SetEvent(ready);
    if (!hwnd) {
      // No window here: notifications are dropped until the notifier ends.
      detail::NotificationQueue::Item item;
      while (queue_.waitPop(item)) {
      }
      return;
    }
    // Shows anything queued before window_ was set, when notify could not post.
    showQueued(hwnd);
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  const NotifierOptions options_;
  detail::NotificationQueue queue_;
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  std::atomic<HWND> window_{nullptr};
  UINT taskbarCreated_ = 0;
  std::atomic<bool> iconShown_{false};  // set by the icon thread, read after it is ready
  std::atomic<bool> lastShown_{false};
};

}  // namespace

std::unique_ptr<Notifier> Notifier::start(NotifierOptions options) {
  return std::make_unique<TrayNotifier>(std::move(options));
}

NotifyOutcome showNotificationNow(const std::string& appName, const std::string& title, const std::string& body) {
  NotifierOptions options;
  options.appName = appName;
  TrayNotifier tray(std::move(options));
  return tray.showNow(title, body);
}

}  // namespace host::platform
