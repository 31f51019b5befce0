#pragma once
// Where the program keeps "Setting.ini".
#include <filesystem>
#include <string>

#include "tolvarex/tolvarex.h"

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

class IniFile;

// What the window remembers across starts: the part in use ("Part", its name) and that part's
// off-line settings ("MaxCounter", "SerialFlags", "SerialString" as 24 hexadecimal digits of
// its 12 bytes, so the code page does not matter, "SerialNumber", "SerialAddress"), all in
// section "Setting". Kept together so that the settings always belong to the part named.
void SavePartSettings(IniFile& settings, const WriterContext& record, const BodyInfo& row);
// The part name saved; "" when none.
[[nodiscard]] std::string SavedPartName(const IniFile& settings);
// The saved off-line settings into record, when they were saved for row's part. Each value
// takes the corrections the off-line dialog makes (a limit above 65535, an address the 16
// bytes do not fit at); a key missing or unreadable keeps the record's value.
void RestoreOfflineSettings(const IniFile& settings, const BodyInfo& row, WriterContext& record);

// The code page of project texts and serial strings: "CodePage" in section "Setting", a
// number (936) or a name (GBK), default 936. name is the iconv name used; refused holds the
// value given when this system does not convert it, and name is then the default's.
struct CodePageSetting {
  std::string name;
  std::string refused;
};
[[nodiscard]] CodePageSetting ReadCodePageSetting(const IniFile& settings);

}  // namespace tolvarex::app
