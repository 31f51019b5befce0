#pragma once
// What a failed Program left in the chip, for what becomes of the serial number it carried:
// a number whose bytes never went out may be handed out again, one that may be in flash never.
#include <cstdint>

namespace tolvarex::front {

// Codes with which Program gives up before the image goes out: the writer is missing or
// refused its firmware, or the chip did not answer its ID or power-on. Any other failure may
// come after bytes are in flash.
[[nodiscard]] bool FailedBeforeWriting(int32_t code);

// "written" for a passed chip, "returned" when nothing of the image went out, else "spent":
// the words the production record and the line server store.
[[nodiscard]] const char* SerialOutcomeOf(int32_t code);

}  // namespace tolvarex::front
