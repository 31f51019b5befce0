/*
 * Looks part names up in the library's body-info catalogue, which Parts fetches once and caches
 * for the whole process. PartIndexFor matches names without regard to case and turns an empty
 * catalogue or an unmatched name into a usage error.
 */
#include "parts.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "usage.h"

namespace tolvarex::cli {

const Catalogue& Parts() {
  static const Catalogue catalogue = [] {
    Catalogue c;
    c.count = GetBodyInfo(&c.rows);
    // A null row pointer or a negative count both become an empty catalogue, so later lookups
    // never index through rows.
    if (c.rows == nullptr || c.count < 0) c.count = 0;
    return c;
  }();
  return catalogue;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Present(const char* name) { return name != nullptr && std::strcmp(name, "NA") != 0; }

int32_t PartIndexFor(const std::string& name) {
  const Catalogue& c = Parts();
  if (c.count == 0) Usage("the library has no parts (DLL does not have any body info !)");
  // No name picks row 0, but only after an empty catalogue has already been refused.
  if (name.empty()) return 0;
  for (int32_t i = 0; i < c.count; ++i) {
    if (SameNoCase(name, c.rows[i].Name)) return i;
  }
  std::string known;
  for (int32_t i = 0; i < c.count; ++i) known += std::string(i ? ", " : "") + c.rows[i].Name;
  Usage("unknown part '" + name + "' (known: " + known + ")");
}

}  // namespace tolvarex::cli
