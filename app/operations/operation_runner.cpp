#include "operation_runner.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "host_mailbox.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {
namespace {

constexpr uint16_t kLastProgress = 100;

// Yielding alone keeps one core spinning; a short sleep leaves the second core of a small
// machine to the worker and still follows the library's 1 ms reports closely.
void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

}  // namespace

uint16_t RunOnWorker(std::function<void()> callExport, uint16_t* cell,
                     const std::function<void(uint16_t)>& onProgress, HostMailbox& mailbox,
                     HostQuestions& ui) {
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
    mailbox.Serve(ui);
    if (ended) {
      // The thread is gone, so the cell is ours again; whoever reads it next sees the failure.
      value = TVX_RESULT_FAIL;
      word.store(value, std::memory_order_release);
      break;
    }
    Pause();
  }
  // The export may still be on its way out, and could in principle still ask something.
  while (!returned.load(std::memory_order_acquire)) {
    mailbox.Serve(ui);
    Pause();
  }
  worker.join();
  return value;
}

}  // namespace tolvarex::app
