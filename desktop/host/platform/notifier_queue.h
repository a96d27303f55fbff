#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

// The notifiers' shared hand-off from the threads that raise notifications to the one that
// shows them. Bounded: a burst beyond it drops the oldest, as a desktop would hide them anyway.
namespace host::platform::detail {

class NotificationQueue {
 public:
  static constexpr std::size_t kCap = 32;

  struct Item {
    std::string title, body;
  };

  void push(Item item) {
    {
      std::scoped_lock lock(mu_);
      if (items_.size() >= kCap) items_.pop_front();
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  // Waits for an item; false once stopped.
  bool waitPop(Item& out) {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return stopping_ || !items_.empty(); });
    if (stopping_) return false;
    out = std::move(items_.front());
    items_.pop_front();
    return true;
  }

  // Takes an item without waiting; false when there is none.
  bool tryPop(Item& out) {
    std::scoped_lock lock(mu_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    return true;
  }

  void stop() {
    {
      std::scoped_lock lock(mu_);
      stopping_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Item> items_;
  bool stopping_ = false;
};

}  // namespace host::platform::detail
