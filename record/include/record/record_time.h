#pragma once
// Times of the production record: UTC in ISO-8601 with milliseconds, fixed width, so that text
// order is time order and a date or a minute is a prefix of every time inside it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::record {

// "2024-05-31T14:03:07.250Z".
[[nodiscard]] std::string UtcText(std::chrono::system_clock::time_point when);
[[nodiscard]] std::string UtcNow();

// A bound of a query as the prefix of the record's times that it names: "YYYY-MM-DD", then
// optionally "THH", ":MM", ":SS", ".mmm" (a blank may stand for the T, a final Z is allowed,
// the time is UTC). nullopt for any other text or a date or time that does not exist.
[[nodiscard]] std::optional<std::string> ParseTimeBound(std::string_view text);

}  // namespace tolvarex::record
