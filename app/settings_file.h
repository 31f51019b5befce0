#pragma once
// Where the program keeps "Setting.ini".
#include <filesystem>

namespace tolvarex::app {

inline constexpr const char* kSettingSection = "Setting";

enum class SettingsAccess { kRead, kWrite };

// ".//Setting.ini" when the working directory holds one, so a station started from its own
// folder carries its settings with it whichever account runs it; otherwise "Setting.ini" in the
// user's configuration folder, because a desktop launcher starts the program in whatever
// directory it likes. Decided at each call, so a file put beside the
// program later takes over. For kWrite the user's folder is created, so that the first write
// can make the file; reading leaves the disk alone.
[[nodiscard]] std::filesystem::path SettingsFilePath(SettingsAccess access = SettingsAccess::kRead);

// The library reads the writer's USB vendor number from TOLVAREX_WRITER_VID once, at its first
// talk to the writer. A "WriterVendorId" key of the settings file (e.g. 0x1234) is handed over
// that way, so the environment, when set, wins over the file, and the file over the build's
// number. Call before the first operation; true when the key was handed over.
bool ApplyWriterVendorSetting(const std::filesystem::path& settings);

}  // namespace tolvarex::app
