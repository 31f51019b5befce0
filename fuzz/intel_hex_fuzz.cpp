// Any text: no read outside it, and the flat image has exactly extent bytes.
#include <cstdint>
#include <cstdlib>

#include "project/intel_hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (auto rule : {tolvarex::HexAddressRule::MapFlashAlias, tolvarex::HexAddressRule::AsStored}) {
    const tolvarex::HexImage image = tolvarex::ParseIntelHex({data, size}, rule);
    if (image.extent > 0x1000000FEull) std::abort();  // 0xFFFF0000 + 0xFFFF + 255
    if (image.extent <= (1u << 20) && image.Flatten().size() != image.extent) std::abort();
  }
  return 0;
}
