/*
 * Provides the process-wide real clock: milliseconds from steady_clock, which never runs
 * backwards, and sleeps that block the calling thread.
 */
#include "link/clock.h"

#include <chrono>
#include <thread>

namespace tolvarex::link {
namespace {

class SteadyClock final : public Clock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

Clock& SystemClock() {
  // Built on first call, and the same object is shared by every caller.
  static SteadyClock clock;
  return clock;
}

}  // namespace tolvarex::link
