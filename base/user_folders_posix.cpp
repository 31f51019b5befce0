// The XDG base folders; user_folders_win.cpp has the Windows ones.
#include <cstdlib>

#include "base/user_folders.h"

namespace tolvarex::base {
namespace {

// $variable when it holds an absolute path, else $HOME/fallback, else nothing.
std::optional<std::filesystem::path> XdgFolder(const char* variable, const char* fallback) {
  if (const char* xdg = std::getenv(variable); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / fallback;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> UserDataFolder() {
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> UserStateFolder() {
  return XdgFolder("XDG_STATE_HOME", ".local/state");
}

}  // namespace tolvarex::base
