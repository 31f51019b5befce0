#pragma once
// The record's Status word is shared with a running export; every access is atomic.
#include <atomic>
#include <cstdint>

namespace tolvarex::app {

[[nodiscard]] inline uint16_t ReadStatusWord(uint16_t* cell) {
  return std::atomic_ref<uint16_t>(*cell).load(std::memory_order_acquire);
}

// For a command that ends without calling the library: its code, where the library's goes.
inline void StoreStatusWord(uint16_t* cell, uint16_t code) {
  std::atomic_ref<uint16_t>(*cell).store(code, std::memory_order_release);
}

}  // namespace tolvarex::app
