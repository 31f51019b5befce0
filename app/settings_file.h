#pragma once
// Where the program keeps "Setting.ini".
#include <filesystem>

namespace tolvarex::app {

inline constexpr const char* kSettingSection = "Setting";

enum class SettingsAccess { kRead, kWrite };

// ".//Setting.ini" when the working directory holds one, as installations have always had it;
// otherwise "Setting.ini" in the user's configuration folder, because a desktop launcher starts
// the program in whatever directory it likes. Decided at each call, so a file put beside the
// program later takes over. For kWrite the user's folder is created, so that the first write
// can make the file; reading leaves the disk alone.
[[nodiscard]] std::filesystem::path SettingsFilePath(SettingsAccess access = SettingsAccess::kRead);

}  // namespace tolvarex::app
