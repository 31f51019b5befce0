#include "front/library_version.h"

#include <cstdio>

namespace tolvarex::front {

std::string LibraryVersionText(uint32_t version) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF,
                (version >> 8) & 0xFF, version & 0xFF);
  return text;
}

}  // namespace tolvarex::front
