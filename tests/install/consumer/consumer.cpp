// The same from C++: the header's C linkage must hold when a C++ compiler reads it.
#include <tolvarex/tolvarex.h>

#include <cstdio>

int main() {
  uint32_t version = 0;
  GetDLLInfo(&version);
  WriterContext context{};
  context.PartIndex = -1;
  uint16_t cell = 0;
  context.Status = &cell;
  // No part chosen: the library must refuse without touching any writer.
  const int32_t code = CheckID(&context);
  std::printf("%u.%u.%u.%u %d %u\n", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
              version & 0xFF, code, cell);
  return 0;
}
