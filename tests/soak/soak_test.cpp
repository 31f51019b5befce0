// A long run of chip operations on one virtual writer, a third of them with a random fault.
// After every operation the writer handle must be closed, the writer must have refused no
// report, and the chip must hold what the operations that passed left there: an operation that
// failed may have taken effect or not, but nothing else. An operation without a fault must give
// the result the chip's contents call for once the writer has settled: right after a fault the
// next operation may still meet its leftovers (a late reply, a read nobody finished), but the
// writer must be back within a few operations. A transfer that lost a data report leaves the
// writer waiting for the rest until a gap without reports drops it; the library waits that gap
// out, so nothing but an unplug needs the writer plugged in again. The seed is fixed so that a
// failure repeats; TOLVAREX_SOAK_SEED runs another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "backends/process_link.h"
#include "core/catalogue.h"
#include "core/option_words.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/fault_plan_text.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {
namespace {

namespace cmd = link::cmd;

constexpr int kOperations = 1000;
// Far above what the run takes under AddressSanitizer; only a hang gets here.
constexpr auto kTimeLimit = std::chrono::seconds(120);
// Operations without a fault that may still fail after a fault before the writer must be back.
constexpr int kSettleOperations = 8;

// What an operation may leave behind. The option fields are those that produced the option
// bytes, so that a later read can be checked against them.
struct ChipState {
  std::vector<uint8_t> flash;
  std::vector<uint8_t> options;
  std::vector<uint8_t> offLineImage;
  bool offLineRecord = false;
  uint32_t group0 = 0xFFFFF;
  std::array<int32_t, 4> bits{};

  [[nodiscard]] bool SameChip(const ChipState& o) const {
    return flash == o.flash && options == o.options && offLineImage == o.offLineImage &&
           offLineRecord == o.offLineRecord;
  }
};

ChipState Observe(sim::VirtualWriter& writer) {
  ChipState s;
  s.flash = writer.chip().flash;
  s.options = writer.chip().options;
  s.offLineImage = writer.OffLineImage();
  s.offLineRecord = writer.OffLineRecord().has_value();
  return s;
}

std::string Hex(link::CommandKey key) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x.%02x", key.code, key.group);
  return text;
}

enum class Op {
  CheckID,
  Erase,
  BlankCheck,
  Program,
  Verify,
  WriteOptions,
  ReadOptions,
  WholeChipErase,
  DumpTarget,
  OffLineMode,
  ReadOffLineModeInfo,
};

struct OpInfo {
  Op op;
  const char* name;
  int weight;
};
constexpr OpInfo kOps[] = {
    {Op::CheckID, "CheckID", 5},
    {Op::Erase, "Erase", 14},
    {Op::BlankCheck, "BlankCheck", 8},
    {Op::Program, "Program", 20},
    {Op::Verify, "Verify", 16},
    {Op::WriteOptions, "WriteOptions", 10},
    {Op::ReadOptions, "ReadOptions", 10},
    {Op::WholeChipErase, "WholeChipErase", 5},
    {Op::DumpTarget, "DumpTarget", 4},
    {Op::OffLineMode, "OffLineMode", 4},
    {Op::ReadOffLineModeInfo, "ReadOffLineModeInfo", 4},
};

class SoakRun : public ::testing::Test {
 protected:
  SoakRun() : seed_(Seed()), rng_(seed_) {
    SetHostHooks(nullptr);
    writer_.SetTiming(sim::TimingModel::FullSpeed());  // virtual time: costs nothing real
    writer_.chip().idValue = PartRows()[0].IdValue;
    dumpBuffer_.resize(PartRows()[0].FlashSize);
  }

  static uint32_t Seed() {
    const char* text = std::getenv("TOLVAREX_SOAK_SEED");
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 20261216u;
  }

  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  const OpInfo& PickOp() {
    int total = 0;
    for (const OpInfo& o : kOps) total += o.weight;
    int at = static_cast<int>(Below(static_cast<uint32_t>(total)));
    for (const OpInfo& o : kOps) {
      if (at < o.weight) return o;
      at -= o.weight;
    }
    return kOps[0];
  }

  // A fault plan in the writer's own text form, so a failure names it as a test would set it.
  std::string PickFault() {
    static constexpr link::CommandKey kCommands[] = {
        cmd::QueryFirmware::kKey,   cmd::ConnectTarget::kKey,     cmd::EndTarget::kKey,
        cmd::ReadTargetId::kKey,    cmd::ErasePages::kKey,        cmd::ReadFlash::kKey,
        cmd::ProgramFlash::kKey,    cmd::EraseWholeChip::kKey,    cmd::WriteOptions::kKey,
        cmd::ReadOptions::kKey,     cmd::StoreOffLineImage::kKey, cmd::StoreOffLineInfo::kKey,
        cmd::ReadOffLineInfo::kKey,
    };
    static constexpr link::CommandKey kBulk[] = {cmd::ProgramFlash::kKey, cmd::WriteOptions::kKey,
                                                 cmd::StoreOffLineImage::kKey,
                                                 cmd::StoreOffLineInfo::kKey};
    const std::string key = Hex(kCommands[Below(std::size(kCommands))]);
    switch (Below(10)) {
      case 0:
        return "no-writer";
      case 1:
        return "refuse-feature-write=" + std::to_string(1 + Below(40));
      case 2:
        return "refuse-command=" + key;
      case 3:
        return "refuse-bulk-report=" + Hex(kBulk[Below(std::size(kBulk))]) + "/" +
               std::to_string(1 + Below(8));
      case 4:
        return "short-feature-read=" + std::to_string(1 + Below(12));
      case 5:
        return "short-reads-after=" + key;
      case 6:
        return "no-status-to=" + key;
      case 7:
        return "wrong-token-on=" + key;
      case 8:
        return "late-reply-to=" + key + "/" + std::to_string(1 + Below(200));
      default:
        break;
    }
    if (Below(2) == 0) return "connect-statuses=" + std::to_string(1 + Below(7));
    return "unplug-after-transfers=" + std::to_string(1 + Below(60));
  }

  // A short image, mostly the last one programmed so that verifies can pass.
  std::vector<uint8_t> NewImage() {
    std::vector<uint8_t> image(1 + Below(3000));
    for (uint8_t& b : image) b = static_cast<uint8_t>(Below(256));
    return image;
  }

  WriterContext Record(std::vector<uint8_t>& image) {
    WriterContext ctx{};
    ctx.PartIndex = static_cast<int32_t>(Below(kPartCount));
    ctx.Status = &cell_;
    ctx.ImageData = image.empty() ? nullptr : image.data();
    ctx.ImageLength = static_cast<uint32_t>(image.size());
    return ctx;
  }

  const uint32_t seed_;
  std::mt19937 rng_;
  link::FakeClock clock_;
  sim::VirtualWriter writer_{clock_, link::kWriterVendorId};
  backends::ScopedLinkOverride link_{writer_, clock_};
  uint16_t cell_ = 0;
  std::vector<uint8_t> dumpBuffer_;
};

TEST_F(SoakRun, ThousandOperationsWithRandomFaultsLeaveOnlyWhatPassed) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  ChipState model = Observe(writer_);
  std::vector<uint8_t> lastProgrammed = NewImage();
  int passed = 0, faulted = 0;
  std::string previous = "none";
  bool settled = true;
  int unsettledRun = 0;

  for (int i = 0; i < kOperations && !HasFailure(); ++i) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "seed " << seed_ << ": only " << i << " operations within the time limit";
    const OpInfo& op = PickOp();
    const bool withFault = Below(3) == 0;
    const std::string faultText = withFault ? PickFault() : "";
    const std::string what = std::string(op.name) + (withFault ? " with fault " + faultText : "");
    SCOPED_TRACE("seed " + std::to_string(seed_) + ", operation " + std::to_string(i) + ": " +
                 what + " (the one before: " + previous + ")");
    const auto plan = sim::ParseFaultPlan(faultText);
    ASSERT_TRUE(plan.has_value());
    writer_.SetFaultPlan(*plan);

    std::vector<uint8_t> image;
    if (op.op == Op::Program || op.op == Op::OffLineMode) {
      image = Below(4) == 0 ? NewImage() : lastProgrammed;
    } else if (op.op == Op::Verify) {
      image = Below(5) == 0 ? NewImage() : lastProgrammed;
    } else if (op.op == Op::DumpTarget) {
      std::fill(dumpBuffer_.begin(), dumpBuffer_.end(), 0x5A);
    }
    WriterContext ctx = Record(op.op == Op::DumpTarget ? dumpBuffer_ : image);
    if (op.op == Op::DumpTarget) ctx.ImageLength = 0;
    const PartRow& part = PartRows()[static_cast<size_t>(ctx.PartIndex)];

    // Where the chip may be afterwards: as before, or as the operation leaves it (or, for the
    // two-step operations, after their first step).
    std::vector<ChipState> outcomes{model};
    ChipState done = model;
    switch (op.op) {
      case Op::Erase:
        std::fill(done.flash.begin(), done.flash.end(), 0xFF);
        break;
      case Op::Program:
        lastProgrammed = image;
        for (size_t b = 0; b < image.size(); ++b) done.flash[b] &= image[b];
        break;
      case Op::WriteOptions: {
        ctx.GroupValue[0] = Below(0x100000);
        for (int b = 0; b < 4; ++b) ctx.OptionBit[b] = static_cast<int32_t>(Below(2));
        done.options = OptionBytes(ComposeOptionWords(part, ctx));
        done.group0 = ctx.GroupValue[0];
        std::copy_n(ctx.OptionBit, 4, done.bits.begin());
        break;
      }
      case Op::WholeChipErase: {
        std::fill(done.flash.begin(), done.flash.end(), 0xFF);
        // Erased option bytes read as the default fields too.
        done.group0 = 0xFFFFF;
        done.bits = {};
        ChipState erasedOnly = done;
        std::fill(erasedOnly.options.begin(), erasedOnly.options.end(), 0xFF);
        outcomes.push_back(erasedOnly);
        done.options = OptionBytes(DefaultOptionWords(part));
        break;
      }
      case Op::OffLineMode: {
        ctx.MaxCounter = static_cast<uint16_t>(1 + Below(5000));
        done.offLineImage = image;
        ChipState imageOnly = model;
        imageOnly.offLineImage = image;
        outcomes.push_back(imageOnly);
        done.offLineRecord = true;
        break;
      }
      default:
        break;
    }
    outcomes.push_back(done);

    cell_ = 0;
    int32_t code = 0;
    switch (op.op) {
      case Op::CheckID:
        code = CheckID(&ctx);
        break;
      case Op::Erase:
        code = Erase(&ctx);
        break;
      case Op::BlankCheck:
        code = BlankCheck(&ctx);
        break;
      case Op::Program:
        code = Program(&ctx);
        break;
      case Op::Verify:
        code = Verify(&ctx);
        break;
      case Op::WriteOptions:
        code = WriteOptions(&ctx);
        break;
      case Op::ReadOptions:
        code = ReadOptions(&ctx);
        break;
      case Op::WholeChipErase:
        code = WholeChipErase(&ctx);
        break;
      case Op::DumpTarget:
        code = DumpTarget(&ctx);
        break;
      case Op::OffLineMode:
        code = OffLineMode(&ctx);
        break;
      case Op::ReadOffLineModeInfo:
        code = ReadOffLineModeInfo(&ctx);
        break;
    }

    EXPECT_EQ(cell_, code) << "the final code must also be in the cell";
    EXPECT_EQ(writer_.HandlesOpened(), writer_.HandlesClosed()) << "a writer handle stayed open";
    EXPECT_EQ(writer_.Violations(), std::vector<std::string>{});
    const ChipState now = Observe(writer_);
    if (code == TVX_RESULT_SUCCESS) {
      EXPECT_TRUE(now.SameChip(done)) << "the chip is not what the passed operation left";
      model = done;
    } else {
      const auto match = std::find_if(outcomes.begin(), outcomes.end(),
                                      [&](const ChipState& s) { return now.SameChip(s); });
      EXPECT_NE(match, outcomes.end())
          << "a failed operation (" << code << ") changed the chip in a way no step of it does";
      if (match != outcomes.end()) model = *match;
    }

    if (!withFault) {
      const bool blank =
          std::all_of(model.flash.begin(), model.flash.end(), [](uint8_t b) { return b == 0xFF; });
      int32_t expected = TVX_RESULT_SUCCESS;
      if (op.op == Op::BlankCheck && !blank) expected = TVX_RESULT_FAIL;
      if (op.op == Op::Verify && !std::equal(image.begin(), image.end(), model.flash.begin())) {
        expected = TVX_RESULT_FAIL;
      }
      if (op.op == Op::ReadOffLineModeInfo && !model.offLineRecord) {
        expected = TVX_RESULT_INFO_EMPTY;
      }
      if (settled || code == expected) {
        EXPECT_EQ(code, expected) << "an operation without a fault";
        settled = true;
        unsettledRun = 0;
      } else {
        EXPECT_LT(++unsettledRun, kSettleOperations) << "the writer never came back after a fault";
      }
      if (code == TVX_RESULT_SUCCESS && (op.op == Op::ReadOptions || op.op == Op::DumpTarget)) {
        EXPECT_EQ(ctx.GroupValue[0], model.group0)
            << "option bytes " << ::testing::PrintToString(model.options);
        EXPECT_TRUE(std::equal(model.bits.begin(), model.bits.end(), ctx.OptionBit));
      }
      if (code == TVX_RESULT_SUCCESS && op.op == Op::DumpTarget) {
        EXPECT_EQ(ctx.ImageLength, model.flash.size());
        EXPECT_TRUE(dumpBuffer_ == model.flash) << "the dump is not the chip's flash";
      }
    }

    if (withFault) settled = false;
    previous = what + " gave " + std::to_string(code);
    passed += code == TVX_RESULT_SUCCESS;
    faulted += withFault;
    // Any other leftover (a late reply, an unread reply) stays for the next operation.
    if (faultText.starts_with("unplug")) writer_.Replug();
    writer_.ClearTraffic();
  }
  if (HasFailure()) return;
  // The run must have seen both sides, or it proved little.
  EXPECT_GT(passed, kOperations / 3);
  EXPECT_GT(faulted, kOperations / 5);
  std::printf("seed %u: %d operations passed, %d had a fault\n", seed_, passed, faulted);
}

}  // namespace
}  // namespace tolvarex
