#pragma once
// The record the chip-export benchmarks pass: the first catalogue row, the given image, and a
// status cell of the caller's.
#include <cstdint>
#include <vector>

#include "tolvarex/tolvarex.h"

inline WriterContext BenchContext(std::vector<uint8_t>& image, uint16_t& cell) {
  WriterContext ctx{};
  ctx.PartIndex = 0;
  ctx.Status = &cell;
  ctx.ImageData = image.data();
  ctx.ImageLength = static_cast<uint32_t>(image.size());
  return ctx;
}
