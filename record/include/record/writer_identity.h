#pragma once
// Which writer the operations of this process use, as SelectWriter lists the writers present.
#include <string>

namespace tolvarex::record {

struct WriterIdentity {
  std::string path;    // "" when no writer matched
  std::string serial;  // "" when it reports none
};

// The first writer present that has this path and this serial number (an empty one sets no
// condition), which is the one the library opens. Names the same selection to the library
// again, so call it between operations only.
[[nodiscard]] WriterIdentity CurrentWriter(const std::string& path, const std::string& serial);

}  // namespace tolvarex::record
