/*
 * Turns an option group's item text into the strings its list shows: a comma-separated list split
 * as written, or, for the two memory-size codes, a run of sizes counted in steps of 1024 or 512
 * bytes of flash.
 */
#include "option_items.h"

#include <cstring>

#include "log_format.h"

namespace tolvarex::app {
namespace {

bool Is(const char* text, const char* expected) {
  return text != nullptr && std::strcmp(text, expected) == 0;
}

}  // namespace

std::vector<std::string> SplitItemList(const char* list) {
  std::vector<std::string> items;
  if (list == nullptr || *list == '\0') return items;
  const char* start = list;
  for (const char* p = list;; ++p) {
    // Each comma or the terminator closes an item, so "a,,b" gives an empty middle item.
    if (*p == ',' || *p == '\0') {
      items.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return items;
}

std::vector<std::string> MemorySizeItems(const char* code, uint32_t flashSize, int64_t taken) {
  std::vector<std::string> items;
  const bool whole = Is(code, kWholeKiloCode);
  if (!whole && !Is(code, kHalfKiloCode)) return items;
  // Example: a 4096-byte flash with the half code and taken 3 gives last = 8 - 3 = 5, so six items
  // from 0.0 k to 2.5 k; a negative last gives none.
  const int64_t last = static_cast<int64_t>(flashSize / (whole ? 1024u : 512u)) - taken;
  for (int64_t i = 0; i <= last; ++i) {
    items.push_back(whole ? FormatText("%d k", static_cast<int>(i))
                          : FormatText("%.1f k", static_cast<double>(i) * 0.5));
  }
  return items;
}

std::string MemorySizeText(const char* code, uint32_t value) {
  if (Is(code, kWholeKiloCode)) return FormatText("%d k", static_cast<int>(value));
  if (Is(code, kHalfKiloCode)) return FormatText("%.1f k", static_cast<double>(value) * 0.5);
  return {};
}

}  // namespace tolvarex::app
