// Any bytes as the virtual writer's state: taken or refused, and a taken state serialises to
// a block that is taken again unchanged.
#include <cstdint>
#include <cstdlib>

#include "link/clock.h"
#include "sim/virtual_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvarex::link::FakeClock clock;
  tolvarex::sim::VirtualWriter writer(clock, 0x1209);
  if (!writer.DeserializeState({data, size})) return 0;
  const auto block = writer.SerializeState();
  tolvarex::sim::VirtualWriter again(clock, 0x1209);
  if (!again.DeserializeState(block) || again.SerializeState() != block) std::abort();
  return 0;
}
