// Any text as a fault plan or firmware text: parsed or refused, never a read outside it.
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/fault_plan_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  (void)tolvarex::sim::ParseFaultPlan(text, &error);
  (void)tolvarex::sim::ParseFirmwareText(text);
  return 0;
}
