#pragma once
// The library's constant part catalogue and the program's BodyInfo view of it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace tolvarex {

struct PartGroup {
  const char* Name;
  uint32_t WordIndex;
  uint32_t Mask;
  const char* ItemList;
};

struct PartBit {
  const char* Name;
  uint32_t WordIndex;
  uint32_t Mask;
  uint32_t LinkedGroup;
  const char* Tooltip;
};

struct PartRow {
  const char* Name;
  uint32_t SeriesMask;
  uint32_t IdValue;
  uint16_t PartCode;
  std::array<uint8_t, 4> TargetParams;
  uint8_t BlankValue;
  uint8_t OptionFormat;
  uint32_t FlashSize;
  uint32_t PageSize;
  uint32_t IspResourceId;
  uint32_t AskCustomerString;
  uint32_t OptionWordCount;
  const char* DefaultOptions;
  std::array<PartGroup, 4> Groups;
  std::array<PartBit, 8> Bits;
};

inline constexpr uint8_t kOptionFormat10 = 0x10;
inline constexpr size_t kPartCount = 4;

[[nodiscard]] const std::array<PartRow, kPartCount>& PartRows();

// Row for a record's PartIndex; nullptr when the index is outside the table.
[[nodiscard]] const PartRow* PartAt(int32_t index);

// First row whose PartCode matches; rows 1..3 share 0x002C, so they all resolve to row 1.
[[nodiscard]] std::optional<int32_t> FindPartByCode(uint16_t code);

// Word k is the k-th comma-separated token of DefaultOptions read as hexadecimal:
// leading blanks and tabs skipped, optional "0x", stops at the first non-digit.
// Missing tokens give 0.
[[nodiscard]] std::vector<uint32_t> DefaultOptionWords(const PartRow& row);

// Fills one BodyInfo entry from a row.
void FillBodyInfo(const PartRow& row, BodyInfo& out);

}  // namespace tolvarex
