// What becomes of a chip's serial number after Program: returning a number that may already be
// in a chip's flash would give a second chip the same number.
#include "front/program_outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "tolvarex/tolvarex.h"

namespace tolvarex::front {
namespace {

TEST(ProgramOutcome, OnlyFailuresBeforeAnyByteReturnTheNumber) {
  const struct {
    int32_t code;
    const char* outcome;
  } cases[] = {
      {TVX_RESULT_SUCCESS, "written"},
      // The writer or the chip never took the image.
      {TVX_RESULT_NO_WRITER, "returned"},
      {TVX_RESULT_UPDATE_DECLINED, "returned"},
      {TVX_RESULT_UPDATE_FAILED, "returned"},
      {TVX_RESULT_STAND_IN_FIRMWARE, "returned"},
      {TVX_RESULT_ID_FAIL, "returned"},
      {TVX_RESULT_ID_LOCKED, "returned"},
      {TVX_RESULT_PART_NOT_SUPPORTED, "returned"},
      {TVX_RESULT_POWER_ON_FAIL, "returned"},
      // Bytes may be in flash already.
      {TVX_RESULT_FAIL, "spent"},
      {TVX_RESULT_STATUS_TIMEOUT, "spent"},
      {TVX_RESULT_CHECKSUM_ERROR, "spent"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(SerialOutcomeOf(c.code)), c.outcome) << "code " << c.code;
    EXPECT_EQ(FailedBeforeWriting(c.code), std::string(c.outcome) == "returned")
        << "code " << c.code;
  }
}

}  // namespace
}  // namespace tolvarex::front
