#pragma once
// The six steps of an Auto run, in the order they run, with their bits in the record's
// AutoSteps: one table for the window's Auto dialog and the command line's auto and project save.
#include <array>
#include <cstdint>

namespace tolvarex::front {

enum class AutoStep { WholeChipErase, Erase, BlankCheck, Program, Verify, WriteOptions };

struct AutoStepRow {
  AutoStep step;
  uint8_t mask;
};

// Erase's bit (0x20) sits above the others although it runs second.
inline constexpr std::array<AutoStepRow, 6> kAutoSteps{{
    {AutoStep::WholeChipErase, 0x01},
    {AutoStep::Erase, 0x20},
    {AutoStep::BlankCheck, 0x02},
    {AutoStep::Program, 0x04},
    {AutoStep::Verify, 0x08},
    {AutoStep::WriteOptions, 0x10},
}};

// What a new part's record and a project saved without a choice run: every step but Erase.
inline constexpr uint8_t kDefaultAutoSteps = 0x1F;

}  // namespace tolvarex::front
