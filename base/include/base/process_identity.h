#pragma once
// Who this process is, in the words a message to another process's operator needs: "in use by
// process 4711 (tolvarex)".
#include <cstdint>
#include <string>

namespace tolvarex::base {

// getpid / GetCurrentProcessId.
[[nodiscard]] uint64_t CurrentProcessId();
// The file name of the running program without its folder ("tolvarex", "Tolvarex_AP.exe");
// empty when the system does not say.
[[nodiscard]] std::string CurrentProgramName();

}  // namespace tolvarex::base
