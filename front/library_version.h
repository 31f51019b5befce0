#pragma once
// The library's version as both front ends print it and store it in their record rows.
#include <cstdint>
#include <string>

namespace tolvarex::front {

// "1.1.0.0": the four bytes GetDLLInfo gives, most significant first. The caller asks the
// library, since this floor links no form of it.
[[nodiscard]] std::string LibraryVersionText(uint32_t version);

}  // namespace tolvarex::front
