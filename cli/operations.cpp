/*
 * Turns the repeatable --steps lists into the AutoSteps bit mask by matching each comma-separated
 * name against the operation names of front::kAutoSteps.
 */
#include "operations.h"

#include <algorithm>

#include "usage.h"

namespace tolvarex::cli {

uint8_t ParseSteps(const std::vector<std::string>& lists) {
  uint8_t mask = 0;
  for (const std::string& list : lists) {
    size_t start = 0;
    // Using <= makes an empty list, or a trailing comma as in "program,", produce an empty name,
    // which is refused as unknown.
    while (start <= list.size()) {
      const size_t comma = std::min(list.find(',', start), list.size());
      const std::string name = list.substr(start, comma - start);
      const auto step =
          std::find_if(front::kAutoSteps.begin(), front::kAutoSteps.end(),
                       [&](const front::AutoStepRow& s) { return name == OperationOf(s.step).op; });
      if (step == front::kAutoSteps.end()) {
        Usage("unknown step '" + name +
              "' (steps: whole-chip-erase, erase, blank-check, program, verify, write-options)");
      }
      // ORing the bits makes a repeated step harmless.
      mask |= step->mask;
      start = comma + 1;
    }
  }
  return mask;
}

}  // namespace tolvarex::cli
