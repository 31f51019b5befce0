// GetCurrentProcessId and GetModuleFileNameW; process_identity_posix.cpp has the POSIX calls.
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/process_identity.h"
#include "base/wide_text.h"

namespace tolvarex::base {

uint64_t CurrentProcessId() { return static_cast<uint64_t>(GetCurrentProcessId()); }

std::string CurrentProgramName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // Zero means the call failed, and the name is then empty.
    if (n == 0) return {};
    // A count equal to the buffer size means the path was cut short, so the buffer doubles and the
    // call repeats.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Only the last path component is kept, converted to UTF-8.
  return Utf8FromWide(std::filesystem::path(path).filename().wstring());
}

}  // namespace tolvarex::base
