// The log's tick count is steady-clock milliseconds cut to 32 bits on every platform, so an
// elapsed time read across the wrap is as true as any other.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "log_format.h"

namespace tolvarex::app {
namespace {

TEST(TickCount, DifferencesStayTrueAcrossTheWrap) {
  struct Case {
    uint32_t start;
    uint32_t now;
    double seconds;
  };
  for (const Case c : {Case{1000, 1250, 0.25}, Case{0xFFFFFF00u, 0x00000100u, 0.512},
                       Case{0xFFFFFFFFu, 0x00000000u, 0.001}, Case{5, 5, 0.0}}) {
    EXPECT_DOUBLE_EQ(ElapsedSeconds(c.start, c.now), c.seconds) << c.start << " " << c.now;
  }
  const uint32_t start = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const double elapsed = ElapsedSeconds(start, TickCount());
  EXPECT_GE(elapsed, 0.05);
  EXPECT_LT(elapsed, 5.0);
}

}  // namespace
}  // namespace tolvarex::app
