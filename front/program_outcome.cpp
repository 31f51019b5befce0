#include "front/program_outcome.h"

#include "tolvarex/tolvarex.h"

namespace tolvarex::front {

bool FailedBeforeWriting(int32_t code) {
  switch (code) {
    case TVX_RESULT_NO_WRITER:
    case TVX_RESULT_UPDATE_DECLINED:
    case TVX_RESULT_UPDATE_FAILED:
    case TVX_RESULT_STAND_IN_FIRMWARE:
    case TVX_RESULT_ID_FAIL:
    case TVX_RESULT_ID_LOCKED:
    case TVX_RESULT_PART_NOT_SUPPORTED:
    case TVX_RESULT_POWER_ON_FAIL:
      return true;
    default:
      return false;
  }
}

const char* SerialOutcomeOf(int32_t code) {
  if (code == TVX_RESULT_SUCCESS) return "written";
  // A wrongly returned number would go into a second chip; a wrongly spent one is only lost.
  return FailedBeforeWriting(code) ? "returned" : "spent";
}

}  // namespace tolvarex::front
