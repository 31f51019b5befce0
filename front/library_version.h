#pragma once
// The library's version as both front ends print it and store it in their record rows.
#include <string>

namespace tolvarex::front {

// "1.1.0.0": GetDLLInfo's four bytes, most significant first.
[[nodiscard]] std::string LibraryVersionText();

}  // namespace tolvarex::front
