// The text forms of the virtual writer's fault plan and firmware, as --sim-faults and the
// environment give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/protocol.h"
#include "sim/fault_plan_text.h"

namespace tolvarex {
namespace {

// ---- Fault plan text ----

TEST(FaultPlanText, EveryItemSetsItsField) {
  std::string error;
  // Spaces around items, a trailing semicolon and spaces inside the status list are all accepted,
  // and command keys may be written with or without leading zeros, as "06.1" and "2.1" show.
  const auto plan = sim::ParseFaultPlan(
      " no-writer ; refuse-feature-write=3;refuse-command=05.01;refuse-bulk-report=05.01/7;"
      "short-feature-read=2;short-reads-after=06.1;no-status-to=2.1;wrong-token-on=07.02;"
      "connect-statuses=6, 0,3;boot-loader-never-appears;boot-loader-sum-mismatch;"
      "unplug-after-transfers=12;",
      &error);
  ASSERT_TRUE(plan.has_value()) << error;
  EXPECT_TRUE(plan->noWriter);
  EXPECT_EQ(plan->refuseFeatureWrite, 3u);
  EXPECT_EQ(plan->refuseCommand, link::cmd::ProgramFlash::kKey);
  ASSERT_TRUE(plan->refuseBulkReport.has_value());
  EXPECT_EQ(plan->refuseBulkReport->command, link::cmd::ProgramFlash::kKey);
  EXPECT_EQ(plan->refuseBulkReport->report, 7u);
  EXPECT_EQ(plan->shortFeatureRead, 2u);
  EXPECT_EQ(plan->shortReadsAfter, link::cmd::ReadFlash::kKey);
  EXPECT_EQ(plan->noStatusTo, link::cmd::ErasePages::kKey);
  EXPECT_EQ(plan->wrongTokenOn, link::cmd::EndTarget::kKey);
  EXPECT_EQ(plan->connectStatuses, (std::vector<uint16_t>{6, 0, 3}));
  EXPECT_TRUE(plan->bootLoaderNeverAppears);
  EXPECT_TRUE(plan->bootLoaderSumMismatch);
  EXPECT_EQ(plan->unplugAfterTransfers, 12u);
}

TEST(FaultPlanText, EmptyTextIsTheEmptyPlan) {
  // Blank items between separators are skipped, so text with only spaces and semicolons gives a
  // plan with every flag off, every optional field unset and no connect statuses.
  const auto plan = sim::ParseFaultPlan("  ;  ");
  ASSERT_TRUE(plan.has_value());
  EXPECT_FALSE(plan->noWriter);
  EXPECT_FALSE(plan->refuseCommand.has_value());
  EXPECT_TRUE(plan->connectStatuses.empty());
}

class FaultPlanTextRefusal : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultPlanTextRefusal, NamesTheItem) {
  std::string error;
  // A valid first item goes ahead of each bad one, so the error has to come from the bad item
  // rather than from the start of the text.
  EXPECT_FALSE(sim::ParseFaultPlan(std::string("no-writer;") + GetParam(), &error).has_value());
  EXPECT_FALSE(error.empty());
  // The error text must be found inside the refused item, so the message names what was rejected.
  EXPECT_NE(std::string(GetParam()).find(error), std::string::npos) << error;
}

// The refused texts cover a misspelt name, a repeated flag, a value given to a flag, a missing,
// malformed or out-of-range value, a bulk report without its report number, empty status lists or
// entries, a three-part key and a count too large.
INSTANTIATE_TEST_SUITE_P(
    Texts, FaultPlanTextRefusal,
    ::testing::Values("no-wrtier", "no-writer", "no-writer=1", "refuse-command", "refuse-command=5",
                      "refuse-command=105.01", "refuse-feature-write=x", "refuse-feature-write=-1",
                      "refuse-bulk-report=05.01", "connect-statuses=", "connect-statuses=6,,0",
                      "short-reads-after=06.01.02", "unplug-after-transfers=99999999999"));

TEST(FirmwareText, PartsOverrideTheDefaults) {
  const auto full = sim::ParseFirmwareText("80030000:0105:3");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->version, 0x80030000u);
  EXPECT_EQ(full->subVersion, 0x0105);
  EXPECT_EQ(full->coreSupport, 3);
  const auto versionOnly = sim::ParseFirmwareText("80030000");
  ASSERT_TRUE(versionOnly.has_value());
  // A part that is left out keeps the default from a value-initialised FirmwareInfo.
  EXPECT_EQ(versionOnly->subVersion, sim::FirmwareInfo{}.subVersion);
  // Empty text, a non-hex digit, a trailing colon with an empty part and nine hex digits for the
  // version are each refused.
  EXPECT_FALSE(sim::ParseFirmwareText("").has_value());
  EXPECT_FALSE(sim::ParseFirmwareText("8003000G").has_value());
  EXPECT_FALSE(sim::ParseFirmwareText("80030000:").has_value());
  EXPECT_FALSE(sim::ParseFirmwareText("180030000").has_value());
}

}  // namespace
}  // namespace tolvarex
