// Any bytes as a settings file: reads, then a write of one key, then the key reads back as
// written.
#include <cstdint>
#include <cstdlib>

#include "fuzz_file.h"
#include "ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = tolvarex::fuzz::WriteScratch(data, size, ".ini");
  tolvarex::app::IniFile ini(path);
  (void)ini.GetString("Setting", "Language", "English");
  (void)ini.GetInt("Setting", "AutoNumber", 7);
  (void)ini.GetString("", "", "");
  if (!ini.WriteString("Setting", "Language", "Chinese")) std::abort();
  if (ini.GetString("Setting", "Language", "none") != "Chinese") std::abort();
  return 0;
}
