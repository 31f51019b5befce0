// Loads Tolvarex_DLL and prints its version and catalogue; stands in until the window lands.
#include <cstdio>

#include "tolvarex/tolvarex.h"

int main() {
  uint32_t v = 0;
  GetDLLInfo(&v);
  std::printf("Tolvarex_DLL %u.%u.%u.%u\n", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  const BodyInfo* rows = nullptr;
  const int32_t count = GetBodyInfo(&rows);
  for (int32_t i = 0; i < count; ++i) {
    std::printf("  %d  %-14s flash %u, page %u, group 0 %s\n", i, rows[i].Name, rows[i].FlashSize,
                rows[i].PageSize, rows[i].Groups[0].GroupName);
  }
  return count > 0 ? 0 : 1;
}
