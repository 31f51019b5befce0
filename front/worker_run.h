#pragma once
// A long export on a worker thread while the calling thread follows the record's Status cell:
// the window keeps its event loop turning meanwhile, the command line draws its progress.
#include <cstdint>
#include <functional>

namespace tolvarex::front {

// Where the run stands when the calling thread is given its turn.
enum class WorkerWait {
  kRunning,  // no final code yet: the cell is looked at again after the wait
  kEnding,   // the final code is in and the export is on its way out
};

// Sets *cell to 0, runs callExport on a new thread and returns the final code (> 100) that the
// export stores in *cell. onProgress (may be empty) gets each new non-zero value 1..100 once, on
// the calling thread. Should the export return without storing a final code, the run ends with
// TVX_RESULT_FAIL, stored in the cell as well for whoever reads it next. Between two looks at the
// cell the calling thread calls wait(kRunning); once the final code is in, wait(kEnding) until
// the export has returned. Every access to the cell is atomic.
[[nodiscard]] uint16_t RunOnWorker(const std::function<void()>& callExport, uint16_t* cell,
                                   const std::function<void(uint16_t)>& onProgress,
                                   const std::function<void(WorkerWait)>& wait);

}  // namespace tolvarex::front
