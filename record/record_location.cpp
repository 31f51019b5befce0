/*
 * Works out where the production record is kept and who and where the recording happens. A setting
 * value turns the record off, picks the default database in the user data folder, or is taken as a
 * path. The operator and station come from environment variables, and the station falls back to
 * the host name.
 */
#include "record/record_location.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/host_name.h"
#include "base/user_folders.h"
#include "base/wide_text.h"

namespace tolvarex::record {
namespace {

// Matches case-insensitively by lowering each character of value only, so the words must already
// be lowercase; "OFF" matches "off".
bool Is(std::string_view value, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
    return value.size() == word.size() &&
           std::equal(value.begin(), value.end(), word.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
}

}  // namespace

std::string DefaultRecordPath() {
  const std::optional<std::filesystem::path> data = base::UserDataFolder();
  // Without a user data folder the record is a relative file in the working directory.
  if (!data.has_value()) return "production.db";
  const std::filesystem::path dir = *data / "tolvarex";
  std::error_code ignored;
  // A failure to create the folder is ignored; the path is returned anyway and any error surfaces
  // when the file is opened.
  std::filesystem::create_directories(dir, ignored);
  return base::Utf8FromPath(dir / "production.db");
}

std::optional<std::string> RecordPathFrom(std::string_view value) {
  if (value.empty() || Is(value, {"0", "off", "no"})) return std::nullopt;
  if (Is(value, {"1", "on", "yes"})) return DefaultRecordPath();
  return std::string(value);
}

std::string OperatorName() {
  const char* name = std::getenv("TOLVAREX_OPERATOR");
  return name != nullptr ? name : "";
}

std::string StationName() {
  // An empty TOLVAREX_STATION counts as unset, so the host name is used.
  if (const char* station = std::getenv("TOLVAREX_STATION"); station != nullptr && *station) {
    return station;
  }
  return base::HostName();
}

}  // namespace tolvarex::record
