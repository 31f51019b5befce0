// getpid and the link /proc/self/exe; process_identity_win.cpp has the Windows calls.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/process_identity.h"

namespace tolvarex::base {

uint64_t CurrentProcessId() { return static_cast<uint64_t>(::getpid()); }

std::string CurrentProgramName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

}  // namespace tolvarex::base
