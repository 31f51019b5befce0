#pragma once
// A released project as the line server lists it (without its bytes).
#include <cstdint>
#include <string>

namespace tolvarex::line {

struct ReleaseInfo {
  std::string name;
  std::string sha256;  // of the project file's bytes, 64 lower-case hex digits
  int64_t size = 0;    // bytes
  std::string time;    // when it was released, UTC: "2026-12-16T14:03:07.250Z"
  std::string released_by;
};

}  // namespace tolvarex::line
