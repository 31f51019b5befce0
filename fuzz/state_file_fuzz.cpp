// Any bytes as the virtual writer's state: taken or refused, and a taken state encodes to a
// block that is taken again unchanged.
#include <cstdint>
#include <cstdlib>

#include "sim/state_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto state = tolvarex::sim::DecodeState({data, size});
  if (!state) return 0;
  const auto block = tolvarex::sim::EncodeState(*state);
  const auto again = tolvarex::sim::DecodeState(block);
  if (!again || tolvarex::sim::EncodeState(*again) != block) std::abort();
  return 0;
}
