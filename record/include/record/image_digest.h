#pragma once
// The SHA-256 that names what went onto a chip: the image as it was loaded, before any serial
// bytes, so that every chip programmed from one file carries the same name and a station, a
// line engineer or a customer can tell exactly which contents a row is about.
#include <cstdint>
#include <span>
#include <string>

namespace tolvarex::record {

// 64 lower-case hex digits; "" in a build that keeps no record, or when no digest can be had
// (a broken crypto library), which the row then says by leaving the field empty.
[[nodiscard]] std::string ImageSha256(std::span<const uint8_t> image);

}  // namespace tolvarex::record
