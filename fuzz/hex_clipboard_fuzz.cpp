// Any "BinaryData" block from the clipboard: the payload lies inside the block, and a block
// built from it carries the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hex_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto payload = tolvarex::app::BinaryDataPayload({data, size});
  if (!payload.empty() &&
      (payload.data() < data || payload.data() + payload.size() > data + size)) {
    std::abort();
  }
  const auto block = tolvarex::app::BuildBinaryDataBlock(payload);
  const auto again = tolvarex::app::BinaryDataPayload(block);
  if (again.size() != payload.size() ||
      (!payload.empty() && std::memcmp(again.data(), payload.data(), payload.size()) != 0)) {
    std::abort();
  }
  return 0;
}
