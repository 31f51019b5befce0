#pragma once
// The record's Status word is shared with a running export; every access is atomic.
#include <atomic>
#include <cstdint>

namespace tolvarex::app {

[[nodiscard]] inline uint16_t ReadStatusWord(uint16_t* cell) {
  return std::atomic_ref<uint16_t>(*cell).load(std::memory_order_acquire);
}

}  // namespace tolvarex::app
