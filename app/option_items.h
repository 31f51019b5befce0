#pragma once
// Item lists of the option groups: comma-separated texts or a memory-size code.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarex::app {

inline constexpr const char* kWholeKiloCode = "ISP-IAP-SET01";
inline constexpr const char* kHalfKiloCode = "ISP-IAP-SET02";
inline constexpr const char* kIspMemory = "ISP-memory";
inline constexpr const char* kIapMemory = "IAP-memory";

// "a,b,c" in order; an empty list gives no items.
[[nodiscard]] std::vector<std::string> SplitItemList(const char* list);

// Memory sizes for a code: "%d k" of i for ISP-IAP-SET01 with i = 0 .. flash / 1024 - taken,
// "%.1f k" of i * 0.5 for ISP-IAP-SET02 with i = 0 .. flash / 512 - taken, both inclusive.
// taken is the number of steps another group already uses; nothing when it leaves none,
// and nothing for any other code.
[[nodiscard]] std::vector<std::string> MemorySizeItems(const char* code, uint32_t flashSize,
                                                       int64_t taken = 0);

// Text of one memory-size value, as the "Now" row shows it; "" for an unknown code.
[[nodiscard]] std::string MemorySizeText(const char* code, uint32_t value);

}  // namespace tolvarex::app
