#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/threads.h"

namespace host::platform {
namespace {

// Many short threads started and ended at once, a throwing one among them: every piece of
// work must run exactly once and the process must live on.
TEST(RunDetached, EveryWorkRunsOnceEvenWhenOneThrows) {
  constexpr int kWorks = 3000;
  static std::atomic<int> ran{0};  // outlives the threads, which nobody joins
  ran = 0;
  for (int i = 0; i < kWorks; ++i) {
    ASSERT_TRUE(runDetached([i] {
      ++ran;
      if (i == kWorks / 2) throw std::runtime_error("work failed");
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ran.load() < kWorks && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ran.load(), kWorks);
}

}  // namespace
}  // namespace host::platform
