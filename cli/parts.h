#pragma once
// The library's part catalogue as the command line looks parts up in it.
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Catalogue {
  const BodyInfo* rows = nullptr;
  int32_t count = 0;
};

// Asked of the library once; no rows when it has none.
[[nodiscard]] const Catalogue& Parts();

// The row of a part name (compared without case); the first row for no name. A usage error
// for an unknown name, or when the library has no parts at all.
[[nodiscard]] int32_t PartIndexFor(const std::string& name);

[[nodiscard]] bool SameNoCase(std::string_view a, std::string_view b);

// A catalogue name that stands for something; "NA" marks a group or box the part lacks.
[[nodiscard]] bool Present(const char* name);

}  // namespace tolvarex::cli
