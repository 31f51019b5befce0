#pragma once
// The information record the writer keeps for stand-alone production.
#include <cstdint>
#include <span>
#include <vector>

#include "core/catalogue.h"
#include "link/offline_record_layout.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

inline constexpr uint32_t kOfflineReadSize = link::offline_record::kReadSize;
inline constexpr uint32_t kOfflineHeaderSize = link::offline_record::kHeaderSize;

// The finished record (63 + 4 x OptionWordCount bytes) with its sum in bytes 0..1.
[[nodiscard]] std::vector<uint8_t> BuildOfflineRecord(const PartRow& part, const WriterContext& ctx,
                                                      uint16_t imageSum);

// Checks the 256 bytes read back and, only when they pass, fills the record's read-back
// fields. Returns 101, 122 (erased store), 112 (sum, size or option count wrong) or 102
// (validity marker). A part code that matches no row keeps PartIndex; with no part at all
// the option fields stay as they are.
[[nodiscard]] int32_t ApplyOfflineRecord(std::span<const uint8_t> bytes, WriterContext& ctx);

}  // namespace tolvarex
