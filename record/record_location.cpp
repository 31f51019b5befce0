#include "record/record_location.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tolvarex::record {
namespace {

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
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    dir = fs::path(xdg) / "tolvarex";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    dir = fs::path(home) / ".local" / "share" / "tolvarex";
  } else {
    return "production.db";
  }
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return (dir / "production.db").string();
}

std::optional<std::string> RecordPathFrom(std::string_view value) {
  if (value.empty() || Is(value, {"0", "off", "no"})) return std::nullopt;
  if (Is(value, {"1", "on", "yes"})) return DefaultRecordPath();
  return std::string(value);
}

std::string StationName() {
  if (const char* station = std::getenv("TOLVAREX_STATION"); station != nullptr && *station) {
    return station;
  }
#ifdef _WIN32
  const char* computer = std::getenv("COMPUTERNAME");
  return computer != nullptr ? computer : "";
#else
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
#endif
}

}  // namespace tolvarex::record
