// The Windows user folders; user_folders_posix.cpp has the XDG ones.
#include <cstdlib>

#include "base/user_folders.h"

namespace tolvarex::base {
namespace {

// Read wide, so a user name outside the ANSI code page stays whole.
std::optional<std::filesystem::path> LocalAppData() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') return std::nullopt;
  return std::filesystem::path(local);
}

}  // namespace

std::optional<std::filesystem::path> UserDataFolder() { return LocalAppData(); }

std::optional<std::filesystem::path> UserStateFolder() { return LocalAppData(); }

}  // namespace tolvarex::base
