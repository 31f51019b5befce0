// The worker run both front ends follow an export with, driven by a stand-in export that
// stores into the cell as a real one does.
#include "front/worker_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace tolvarex::front {
namespace {

using namespace std::chrono_literals;

void Store(uint16_t* cell, uint16_t v) { std::atomic_ref<uint16_t>(*cell).store(v); }

void Nap(WorkerWait) { std::this_thread::sleep_for(50us); }

TEST(WorkerRun, EachProgressValueOnceOnTheCallingThreadThenTheFinalCode) {
  uint16_t cell = 77;  // a stale value of an earlier run is no progress
  std::atomic<uint16_t> seen{0};
  std::vector<uint16_t> reported;
  bool otherThread = false;
  const auto caller = std::this_thread::get_id();
  const uint16_t code = RunOnWorker(
      [&] {
        for (const uint16_t v : {40, 40, 100}) {
          Store(&cell, v);
          // Until the caller has seen it, so no value is lost to scheduling.
          const auto deadline = std::chrono::steady_clock::now() + 5s;
          while (seen.load() != v && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100us);
          }
        }
        Store(&cell, TVX_RESULT_CHECKSUM_ERROR);
      },
      &cell,
      [&](uint16_t v) {
        reported.push_back(v);
        otherThread = otherThread || std::this_thread::get_id() != caller;
        seen.store(v);
      },
      Nap);
  EXPECT_EQ(code, TVX_RESULT_CHECKSUM_ERROR);
  EXPECT_EQ(reported, (std::vector<uint16_t>{40, 100}));
  EXPECT_FALSE(otherThread);
}

TEST(WorkerRun, ExportThatReturnsWithoutAFinalCodeEndsAsFailure) {
  for (const uint16_t left : {0, 55, 100}) {
    uint16_t cell = 0;
    EXPECT_EQ(RunOnWorker([&] { Store(&cell, left); }, &cell, {}, Nap), TVX_RESULT_FAIL) << left;
    EXPECT_EQ(cell, TVX_RESULT_FAIL);
  }
}

// A question the export asks after storing its code still needs the calling thread.
TEST(WorkerRun, CallerKeepsWaitingUntilTheExportHasReturned) {
  uint16_t cell = 0;
  std::atomic<bool> servedWhileEnding{false};
  std::vector<WorkerWait> waits;
  const uint16_t code = RunOnWorker(
      [&] {
        Store(&cell, TVX_RESULT_SUCCESS);
        while (!servedWhileEnding.load()) std::this_thread::sleep_for(100us);
      },
      &cell, {},
      [&](WorkerWait wait) {
        if (waits.empty() || waits.back() != wait) waits.push_back(wait);
        if (wait == WorkerWait::kEnding) servedWhileEnding.store(true);
        std::this_thread::sleep_for(50us);
      });
  EXPECT_EQ(code, TVX_RESULT_SUCCESS);
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back(), WorkerWait::kEnding);
  EXPECT_LE(waits.size(), 2u) << "running waits come before the ending ones, never after";
}

TEST(WorkerRun, ExportThatEndsAtOnceNeverHangsAndItsCodeWins) {
  for (int i = 0; i < 300; ++i) {
    uint16_t cell = 0;
    const auto code = static_cast<uint16_t>(TVX_RESULT_SUCCESS + i % 23);
    int reports = 0;
    ASSERT_EQ(RunOnWorker([&] { Store(&cell, code); }, &cell, [&](uint16_t) { ++reports; }, Nap),
              code)
        << "run " << i;
    ASSERT_EQ(reports, 0);
  }
}

}  // namespace
}  // namespace tolvarex::front
