#pragma once
// The one clock behind every wait and time limit of the writer protocol, so tests can run
// the protocol's waits without waiting.
#include <cstdint>

namespace tolvarex::link {

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual uint64_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// steady_clock and real sleeps.
Clock& SystemClock();

// Virtual time for tests: SleepMs advances NowMs at once and records the total.
class FakeClock final : public Clock {
 public:
  [[nodiscard]] uint64_t NowMs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  void Advance(uint64_t ms) { now_ += ms; }

 private:
  uint64_t now_ = 0;
};

}  // namespace tolvarex::link
