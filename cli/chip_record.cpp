/*
 * Fills the operation record for one catalogue part: Status points at the record's own cell, and
 * an index inside the catalogue brings that part's data and default options, any other an empty
 * row. The image is held by raw pointer, so AttachImage must follow any change to its size.
 */
#include "chip_record.h"

#include <algorithm>
#include <cstring>

#include "front/part_record.h"
#include "parts.h"

namespace tolvarex::cli {

Record::Record(int32_t partIndex) {
  ctx.PartIndex = partIndex;
  ctx.Status = &cell;
  if (partIndex >= 0 && partIndex < Parts().count) {
    const BodyInfo& row = Parts().rows[partIndex];
    front::SetUpPartRecord(ctx, row);
    front::SetDefaultOptions(ctx, row);
  } else {
    // No part, so no flash either: the serial address stays 0.
    front::SetUpPartRecord(ctx, BodyInfo{});
  }
}

// Indexes the catalogue without a check, so it holds only for a record built with an index inside
// it.
const BodyInfo& Record::Row() const { return Parts().rows[ctx.PartIndex]; }

void Record::AttachImage() {
  ctx.ImageData = image.empty() ? nullptr : image.data();
  ctx.ImageLength = static_cast<uint32_t>(image.size());
  ctx.ImageStart = 0;
}

void CopyText(char* out, size_t size, const std::string& text) {
  // Keeps one byte for the terminator, so size must be at least 1; a 40-character text into a
  // 32-byte field keeps 31 characters.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace tolvarex::cli
