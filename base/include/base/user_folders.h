#pragma once
// Where a program keeps what it writes for its user: the XDG base folders on Linux, the local
// application data folder on Windows. The caller adds its own folder name and makes it.
#include <filesystem>
#include <optional>

namespace tolvarex::base {

// Data that must last (the production record): $XDG_DATA_HOME, else ~/.local/share; on Windows
// %LOCALAPPDATA%. A relative XDG folder counts as unset, as the XDG rules say; nullopt when
// nothing names a folder.
[[nodiscard]] std::optional<std::filesystem::path> UserDataFolder();

// State that may be lost without harm (the virtual writer's chip): $XDG_STATE_HOME, else
// ~/.local/state; on Windows %LOCALAPPDATA%.
[[nodiscard]] std::optional<std::filesystem::path> UserStateFolder();

}  // namespace tolvarex::base
