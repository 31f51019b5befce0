#pragma once
// The Status cell: the only value the program and a running export share.
#include <atomic>
#include <cstdint>

#include "tolvarex/tolvarex.h"

namespace tolvarex {

// Progress 0..100 while an export runs; a null cell is ignored.
inline void StoreProgress(uint16_t* cell, uint16_t percent) {
  if (cell != nullptr) std::atomic_ref<uint16_t>(*cell).store(percent, std::memory_order_release);
}

// Stores the final code and returns it. Must be the export's last access to the record: a
// program waiting on the cell frees the record's buffers as soon as it sees the code.
inline int32_t FinishExport(WriterContext* ctx, int32_t code) {
  uint16_t* cell = ctx != nullptr ? ctx->Status : nullptr;
  if (cell != nullptr) {
    std::atomic_ref<uint16_t>(*cell).store(static_cast<uint16_t>(code), std::memory_order_release);
  }
  return code;
}

[[nodiscard]] inline uint16_t LoadCell(uint16_t* cell) {
  return std::atomic_ref<uint16_t>(*cell).load(std::memory_order_acquire);
}

}  // namespace tolvarex
