// Any report descriptor: a shape or nothing, and a shape always has room for the ID byte.
#include <cstdint>
#include <cstdlib>

#include "link/hid_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto shape = tolvarex::link::InputReportShapeFromDescriptor({data, size});
  if (shape.has_value() && shape->length < 1) std::abort();
  return 0;
}
