#include "front/worker_run.h"

#include <atomic>
#include <thread>

#include "tolvarex/tolvarex.h"

namespace tolvarex::front {
namespace {

constexpr uint16_t kLastProgress = 100;

}  // namespace

uint16_t RunOnWorker(const std::function<void()>& callExport, uint16_t* cell,
                     const std::function<void(uint16_t)>& onProgress,
                     const std::function<void(WorkerWait)>& wait) {
  std::atomic_ref<uint16_t> word(*cell);
  word.store(0, std::memory_order_release);
  std::atomic<bool> returned{false};
  std::thread worker([&callExport, &returned] {
    callExport();
    returned.store(true, std::memory_order_release);
  });

  uint16_t shown = 0;
  uint16_t value = 0;
  for (;;) {
    // Read the flag first: once it is set, the cell holds whatever the export left in it.
    const bool ended = returned.load(std::memory_order_acquire);
    value = word.load(std::memory_order_acquire);
    if (value > kLastProgress) break;
    if (value != 0 && value != shown && onProgress) onProgress(value);
    shown = value;
    if (ended) {
      // The thread is gone, so the cell is ours again; whoever reads it next sees the failure.
      value = TVX_RESULT_FAIL;
      word.store(value, std::memory_order_release);
      break;
    }
    wait(WorkerWait::kRunning);
  }
  // The export may still be on its way out, and could in principle still ask something.
  while (!returned.load(std::memory_order_acquire)) wait(WorkerWait::kEnding);
  worker.join();
  return value;
}

}  // namespace tolvarex::front
