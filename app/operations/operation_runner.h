#pragma once
// The worker run of a long chip operation: the export runs on its own thread while the
// window's thread polls the Status cell, reports progress and answers the library's questions,
// without returning to its event loop until the final code is there.
#include <cstdint>
#include <functional>

namespace tolvarex::app {

class HostMailbox;
class HostQuestions;

// Sets *cell to 0, runs callExport on a new thread and returns the final code (> 100) that
// the export stores in *cell. onProgress gets each new non-zero value 1..100 once. Should the
// export end without storing a final code, the run ends with TVX_RESULT_FAIL.
[[nodiscard]] uint16_t RunOnWorker(std::function<void()> callExport, uint16_t* cell,
                                   const std::function<void(uint16_t)>& onProgress,
                                   HostMailbox& mailbox, HostQuestions& ui);

}  // namespace tolvarex::app
