// The chip-operation exports against the virtual writer: every failure row of every export,
// with the code stored in the cell, the handle closed and the target ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "backends/process_link.h"
#include "core/bytes.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "link/session.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {
namespace {

using link::CommandKey;
namespace cmd = link::cmd;
using sim::FaultPlan;
using sim::VirtualWriter;
using Export = int32_t (*)(WriterContext*);

// Key of the end-of-target command, used to check whether a run closed its target session.
constexpr CommandKey kEndTarget = cmd::EndTarget::kKey;

// Installs a virtual writer on a fake clock as the library's link for the life of each test. The
// context's Status points at cell, and its image is 300 bytes of i*7.
class ChipOps : public ::testing::Test {
 protected:
  // Every report the library sent was one a real writer takes.
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }
  ChipOps() {
    SetHostHooks(nullptr);                            // update questions answer No
    writer.SetTiming(sim::TimingModel::FullSpeed());  // on the fake clock: costs no real time
    ctx.PartIndex = 0;
    ctx.Status = &cell;
    image.resize(300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    ctx.ImageData = image.data();
    ctx.ImageLength = static_cast<uint32_t>(image.size());
  }

  // Runs one export with the cell cleared and checks two rules every export keeps, failures
  // included: the returned code is also the final value in the cell, and every writer handle it
  // opened has been closed.
  int32_t Run(Export op) {
    cell = 0;
    const int32_t code = op(&ctx);
    EXPECT_EQ(cell, code) << "the final code must also be in the cell";
    EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed()) << "a writer handle stayed open";
    return code;
  }

  // Collects, in order, the time limits of the status waits the library made, taken from the
  // writer's traffic log.
  std::vector<uint32_t> StatusLimits() const {
    std::vector<uint32_t> limits;
    for (const auto& t : writer.Traffic()) {
      // Zero-limit reads are the drain of stale replies before a packet, not status waits.
      if (t.kind == sim::TrafficEntry::Kind::InputIn && t.limitMs > 0) {
        limits.push_back(t.limitMs);
      }
    }
    return limits;
  }

  // Members are built in declaration order and destroyed in reverse: writer needs clock, and link
  // needs both, so the override is removed before the writer and the clock go away.
  link::FakeClock clock;
  VirtualWriter writer{clock, link::kWriterVendorId};
  backends::ScopedLinkOverride link{writer, clock};
  uint16_t cell = 0;
  std::vector<uint8_t> image;
  WriterContext ctx{};
};

// One failure row: how to set up the writer, the code the export must return, and whether the
// end-of-target packet went out.
struct Row {
  std::string what;
  std::function<void(VirtualWriter&)> arrange;
  int32_t code;
  bool targetEnded;  // the end-of-target packet must have gone out
};

// Builds a FaultPlan by letting f set fields on a default plan.
FaultPlan Plan(std::function<void(FaultPlan&)> f) {
  FaultPlan p;
  f(p);
  return p;
}

// The plan is copied into the lambda, so a row can be applied later and more than once.
std::function<void(VirtualWriter&)> WithPlan(FaultPlan plan) {
  return [plan](VirtualWriter& w) { w.SetFaultPlan(plan); };
}

std::function<void(VirtualWriter&)> Override(CommandKey key, uint16_t status) {
  return [key, status](VirtualWriter& w) { w.SetStatusOverride(key, status); };
}

// A failed start maps the same way for every target operation.
std::vector<Row> SessionRows() {
  // Failures before the connect packet (no writer, the firmware query, a declined update) leave
  // targetEnded false. Once the connect has gone out, even a failed connect is followed by end of
  // target. A missing connect reply maps to TVX_RESULT_POWER_ON_FAIL.
  return {
      {"no writer", WithPlan(Plan([](FaultPlan& p) { p.noWriter = true; })), TVX_RESULT_NO_WRITER,
       false},
      {"firmware query not sent",
       WithPlan(Plan([](FaultPlan& p) { p.refuseCommand = cmd::QueryFirmware::kKey; })),
       TVX_RESULT_SEND_ERROR, false},
      {"firmware reply short",
       WithPlan(Plan([](FaultPlan& p) { p.shortReadsAfter = cmd::QueryFirmware::kKey; })),
       TVX_RESULT_READ_ERROR, false},
      {"update declined",
       [](VirtualWriter& w) {
         // A firmware that does not match makes the library ask about an update, and the No answer
         // ends the export before any target is connected.
         w.SetFirmware({0x80030000, 0x0104, 4});
       },
       TVX_RESULT_UPDATE_DECLINED, false},
      {"power on fail", WithPlan(Plan([](FaultPlan& p) { p.connectStatuses = {2}; })),
       TVX_RESULT_POWER_ON_FAIL, true},
      {"no response", WithPlan(Plan([](FaultPlan& p) { p.connectStatuses = {3}; })),
       TVX_RESULT_DUT_NO_RESPONSE, true},
      {"ID fail", WithPlan(Plan([](FaultPlan& p) { p.connectStatuses = {5}; })), TVX_RESULT_ID_FAIL,
       true},
      {"locked", WithPlan(Plan([](FaultPlan& p) { p.connectStatuses = {6}; })),
       TVX_RESULT_ID_LOCKED, true},
      {"connect reply missing",
       WithPlan(Plan([](FaultPlan& p) { p.noStatusTo = cmd::ConnectTarget::kKey; })),
       TVX_RESULT_POWER_ON_FAIL, true},
  };
}

// Each helper builds a fault on one command: refuse its packet, cut its reply short, send no
// status, echo a wrong token, or refuse the first data report after it. An unknown name returns no
// rows.
std::vector<Row> OwnRows(const std::string& name) {
  auto refuse = [](CommandKey k) {
    return WithPlan(Plan([k](FaultPlan& p) { p.refuseCommand = k; }));
  };
  auto shortRead = [](CommandKey k) {
    return WithPlan(Plan([k](FaultPlan& p) { p.shortReadsAfter = k; }));
  };
  auto silent = [](CommandKey k) {
    return WithPlan(Plan([k](FaultPlan& p) { p.noStatusTo = k; }));
  };
  auto wrongToken = [](CommandKey k) {
    return WithPlan(Plan([k](FaultPlan& p) { p.wrongTokenOn = k; }));
  };
  auto refuseData = [](CommandKey k) {
    return WithPlan(Plan([k](FaultPlan& p) { p.refuseBulkReport = sim::BulkReportFault{k, 1}; }));
  };
  auto ok = [](VirtualWriter&) {};
  const CommandKey id = cmd::ReadTargetId::kKey, erase = cmd::ErasePages::kKey,
                   read = cmd::ReadFlash::kKey, prog = cmd::ProgramFlash::kKey,
                   optW = cmd::WriteOptions::kKey, optR = cmd::ReadOptions::kKey,
                   whole = cmd::EraseWholeChip::kKey;
  if (name == "CheckID") {
    return {
        {"packet not sent", refuse(id), TVX_RESULT_SEND_ERROR, true},
        {"ID short", shortRead(id), TVX_RESULT_READ_ERROR, true},
        {"ID differs", [](VirtualWriter& w) { w.chip().idValue = 0x1234; }, TVX_RESULT_FAIL, true},
        {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  if (name == "Erase") {
    return {{"packet not sent", refuse(erase), TVX_RESULT_SEND_ERROR, true},
            {"reply missing", silent(erase), TVX_RESULT_STATUS_TIMEOUT, true},
            {"token not echoed", wrongToken(erase), TVX_RESULT_FAIL, true},
            {"non-zero status", Override(erase, 3), TVX_RESULT_FAIL, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  if (name == "BlankCheck") {
    return {{"packet not sent", refuse(read), TVX_RESULT_SEND_ERROR, true},
            {"read short", shortRead(read), TVX_RESULT_READ_ERROR, true},
            {"last byte not blank", [](VirtualWriter& w) { w.chip().flash.back() = 0xFE; },
             TVX_RESULT_FAIL, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  // For Program, writer status 1 maps to TVX_RESULT_CHECKSUM_ERROR while status 2 still counts as
  // success, and a missing reply gives TVX_RESULT_FAIL, where Erase gives
  // TVX_RESULT_STATUS_TIMEOUT.
  if (name == "Program") {
    return {{"packet not sent", refuse(prog), TVX_RESULT_SEND_ERROR, true},
            {"image not sent", refuseData(prog), TVX_RESULT_SEND_ERROR, true},
            {"reply missing", silent(prog), TVX_RESULT_FAIL, true},
            {"token not echoed", wrongToken(prog), TVX_RESULT_FAIL, true},
            {"checksum error", Override(prog, 1), TVX_RESULT_CHECKSUM_ERROR, true},
            {"status 2 passes", Override(prog, 2), TVX_RESULT_SUCCESS, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  // The chip is filled with the image before each Verify row, so flash[299] is the last image byte
  // and the only difference.
  if (name == "Verify") {
    return {{"packet not sent", refuse(read), TVX_RESULT_SEND_ERROR, true},
            {"read short", shortRead(read), TVX_RESULT_READ_ERROR, true},
            {"byte differs", [](VirtualWriter& w) { w.chip().flash[299] = 0x00; }, TVX_RESULT_FAIL,
             true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  if (name == "WriteOptions") {
    return {{"packet not sent", refuse(optW), TVX_RESULT_SEND_ERROR, true},
            {"bytes not sent", refuseData(optW), TVX_RESULT_SEND_ERROR, true},
            {"reply missing", silent(optW), TVX_RESULT_FAIL, true},
            {"token not echoed", wrongToken(optW), TVX_RESULT_FAIL, true},
            {"checksum error", Override(optW, 1), TVX_RESULT_CHECKSUM_ERROR, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  if (name == "ReadOptions") {
    return {{"packet not sent", refuse(optR), TVX_RESULT_SEND_ERROR, true},
            {"bytes short", shortRead(optR), TVX_RESULT_READ_ERROR, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  // connects scripts the statuses of successive connects. {6, 5} reports locked on the first
  // connect, so the erase goes ahead, and ID fail on the reconnect that follows. At the reconnect,
  // both 2 and 3 give TVX_RESULT_POWER_ON_FAIL.
  if (name == "WholeChipErase") {
    auto connects = [](std::vector<uint16_t> s) {
      return WithPlan(Plan([s](FaultPlan& p) { p.connectStatuses = s; }));
    };
    return {{"erase packet not sent", refuse(whole), TVX_RESULT_SEND_ERROR, true},
            {"erase reply missing", silent(whole), TVX_RESULT_FAIL, true},
            {"erase token not echoed", wrongToken(whole), TVX_RESULT_FAIL, true},
            {"end of target refused", Override(kEndTarget, 1), TVX_RESULT_END_TARGET_FAIL, true},
            {"reconnect ID fail", connects({6, 5}), TVX_RESULT_ID_FAIL, true},
            {"still locked", connects({6, 6}), TVX_RESULT_ID_LOCKED, true},
            {"reconnect power fail", connects({0, 2}), TVX_RESULT_POWER_ON_FAIL, true},
            {"reconnect no response", connects({0, 3}), TVX_RESULT_POWER_ON_FAIL, true},
            {"options not sent", refuse(optW), TVX_RESULT_SEND_ERROR, true},
            {"option reply missing", silent(optW), TVX_RESULT_FAIL, true},
            {"option checksum error", Override(optW, 1), TVX_RESULT_CHECKSUM_ERROR, true},
            {"locked chip erased", [](VirtualWriter& w) { w.chip().locked = true; },
             TVX_RESULT_SUCCESS, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  // A refused option read after the flash read still fails the whole export with
  // TVX_RESULT_SEND_ERROR.
  if (name == "DumpTarget") {
    return {{"packet not sent", refuse(read), TVX_RESULT_SEND_ERROR, true},
            {"read short", shortRead(read), TVX_RESULT_READ_ERROR, true},
            {"option read fails after the image", refuse(optR), TVX_RESULT_SEND_ERROR, true},
            {"pass", ok, TVX_RESULT_SUCCESS, true}};
  }
  return {};
}

struct Op {
  const char* name;
  Export fn;
};

// Each export paired with the name that OwnRows looks up.
const Op kTargetOps[] = {{"CheckID", CheckID},         {"Erase", Erase},
                         {"BlankCheck", BlankCheck},   {"Program", Program},
                         {"Verify", Verify},           {"WriteOptions", WriteOptions},
                         {"ReadOptions", ReadOptions}, {"WholeChipErase", WholeChipErase},
                         {"DumpTarget", DumpTarget}};

// Each export gets its own rows followed by the shared session rows. The writer is reset before
// every row, so no fault, status override, firmware or chip state carries over from one row to the
// next.
TEST_F(ChipOps, FailureTablesOfTargetOperations) {
  std::vector<uint8_t> dump(65536, 0xFF);
  for (const Op& op : kTargetOps) {
    std::vector<Row> rows = OwnRows(op.name);
    for (const Row& r : SessionRows()) {
      // A locked chip is what the whole-chip erase is for.
      if (std::string(op.name) == "WholeChipErase" && r.what == "locked") continue;
      rows.push_back(r);
    }
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(op.name) + ": " + row.what);
      writer.Replug();
      writer.SetFaultPlan({});
      writer.ClearStatusOverrides();
      writer.SetFirmware({});
      writer.chip() = sim::ChipModel{};
      // Verify needs the chip to hold the image already, so that its pass row passes; every other
      // export starts from a default chip.
      if (std::string(op.name) == "Verify") {
        std::copy(image.begin(), image.end(), writer.chip().flash.begin());
      }
      writer.ClearTraffic();
      // DumpTarget writes into ImageData, so it gets the 65536-byte buffer instead of the 300-byte
      // image.
      ctx.ImageData = std::string(op.name) == "DumpTarget" ? dump.data() : image.data();
      ctx.ImageLength = static_cast<uint32_t>(image.size());
      row.arrange(writer);
      EXPECT_EQ(Run(op.fn), row.code);
      // Checked on every row, this separates failures before the connect from those after it.
      EXPECT_EQ(writer.CommandSent(kEndTarget), row.targetEnded);
    }
  }
}

// Row order matters. The first row runs before anything has been stored and expects
// TVX_RESULT_INFO_EMPTY. The OffLineMode pass row then stores a record, so the later
// ReadOffLineModeInfo rows fail because of their fault and not because the store is empty.
TEST_F(ChipOps, FailureTablesOfOffLineTransfers) {
  const CommandKey img = cmd::StoreOffLineImage::kKey, rec = cmd::StoreOffLineInfo::kKey,
                   info = cmd::ReadOffLineInfo::kKey;
  auto plan = [](std::function<void(FaultPlan&)> f) { return WithPlan(Plan(std::move(f))); };
  const std::vector<std::pair<Export, Row>> rows = {
      // First, while the writer has never stored a record.
      {ReadOffLineModeInfo, {"empty store", [](VirtualWriter&) {}, TVX_RESULT_INFO_EMPTY, false}},
      {OffLineMode,
       {"no writer", plan([](FaultPlan& p) { p.noWriter = true; }), TVX_RESULT_NO_WRITER, false}},
      {OffLineMode,
       {"image packet", plan([=](FaultPlan& p) { p.refuseCommand = img; }), TVX_RESULT_SEND_ERROR,
        false}},
      {OffLineMode,
       {"image data", plan([=](FaultPlan& p) {
          p.refuseBulkReport = sim::BulkReportFault{img, 2};
        }),
        TVX_RESULT_SEND_ERROR, false}},
      {OffLineMode,
       {"image reply", plan([=](FaultPlan& p) { p.noStatusTo = img; }), TVX_RESULT_FAIL, false}},
      {OffLineMode,
       {"image token", plan([=](FaultPlan& p) { p.wrongTokenOn = img; }), TVX_RESULT_FAIL, false}},
      {OffLineMode, {"image checksum", Override(img, 1), TVX_RESULT_CHECKSUM_ERROR, false}},
      {OffLineMode,
       {"record packet", plan([=](FaultPlan& p) { p.refuseCommand = rec; }), TVX_RESULT_SEND_ERROR,
        false}},
      {OffLineMode,
       {"record data", plan([=](FaultPlan& p) {
          p.refuseBulkReport = sim::BulkReportFault{rec, 1};
        }),
        TVX_RESULT_SEND_ERROR, false}},
      {OffLineMode,
       {"record reply", plan([=](FaultPlan& p) { p.noStatusTo = rec; }), TVX_RESULT_FAIL, false}},
      {OffLineMode, {"record checksum", Override(rec, 1), TVX_RESULT_CHECKSUM_ERROR, false}},
      {OffLineMode, {"pass", [](VirtualWriter&) {}, TVX_RESULT_SUCCESS, false}},
      {ReadOffLineModeInfo,
       {"no writer", plan([](FaultPlan& p) { p.noWriter = true; }), TVX_RESULT_NO_WRITER, false}},
      {ReadOffLineModeInfo,
       {"packet", plan([=](FaultPlan& p) { p.refuseCommand = info; }), TVX_RESULT_SEND_ERROR,
        false}},
      {ReadOffLineModeInfo,
       {"short", plan([=](FaultPlan& p) { p.shortReadsAfter = info; }), TVX_RESULT_READ_ERROR,
        false}},
  };
  // Unlike the target table, the writer is neither replugged nor given a fresh chip between rows,
  // so what the pass row stored remains for the rows after it.
  for (const auto& [fn, row] : rows) {
    SCOPED_TRACE(row.what);
    writer.SetFaultPlan({});
    writer.ClearStatusOverrides();
    writer.ClearTraffic();
    row.arrange(writer);
    EXPECT_EQ(Run(fn), row.code);
    EXPECT_FALSE(writer.CommandSent(kEndTarget)) << "off-line transfers connect no target";
    EXPECT_FALSE(writer.CommandSent(cmd::ConnectTarget::kKey));
  }
}

// Asks for the length with a null buffer, then reads into a string of that length. The size passed
// is one larger to hold the terminator, which std::string keeps after its last character.
std::string LastErrorText() {
  std::string text(static_cast<size_t>(GetLastErrorText(nullptr, 0)), '\0');
  GetLastErrorText(text.data(), static_cast<uint32_t>(text.size() + 1));
  return text;
}

TEST_F(ChipOps, NoWriterSaysWhichDevicesWereSeenAndWhy) {
  FaultPlan p;
  p.noWriter = true;
  writer.SetFaultPlan(p);
  // No writer attached: the text names the vendor number that was searched for, formatted as
  // 0x%04X.
  EXPECT_EQ(Run(Program), TVX_RESULT_NO_WRITER);
  char vendor[8];
  std::snprintf(vendor, sizeof vendor, "0x%04X", link::kWriterVendorId);
  EXPECT_EQ(LastErrorText(), std::string("no HID device with vendor number ") + vendor +
                                 " is attached (TOLVAREX_WRITER_VID sets another number)");
  // A six-byte buffer receives five characters plus the terminator, and the call still returns the
  // length of the full text.
  char small[6] = "xxxxx";
  EXPECT_EQ(GetLastErrorText(small, sizeof small), static_cast<int32_t>(LastErrorText().size()));
  EXPECT_STREQ(small, "no HI");

  // A device with the vendor number but product 0x0400 is reported by its path and its product
  // number.
  writer.AddForeignDevice(0x0400);
  EXPECT_EQ(Run(Program), TVX_RESULT_NO_WRITER);
  EXPECT_EQ(LastErrorText(), "sim:foreign:0 is product 0x0400, not 0x0326");

  writer.SetFaultPlan({});
  // A successful export clears the text left by the previous one.
  EXPECT_EQ(Run(Program), TVX_RESULT_SUCCESS);
  EXPECT_EQ(LastErrorText(), "") << "every export starts without a reason";
}

// The virtual writer's device side behind a bus that does not say it is virtual: to the library
// a writer on USB.
class RealLookingBus final : public link::HidBus {
 public:
  // Forwards enumeration and opening straight to the virtual writer's device side.
  explicit RealLookingBus(VirtualWriter& writer) : writer_(writer) {}
  std::vector<link::HidDeviceInfo> Enumerate(uint16_t vendorId) override {
    return writer_.Enumerate(vendorId);
  }
  std::unique_ptr<link::HidDevice> Open(const link::HidDeviceInfo& info) override {
    return writer_.Open(info);
  }

 private:
  VirtualWriter& writer_;
};

// The writer reports firmware 0x80030000, and the hooks answer Yes to the update question. Through
// the bus that looks real, the export refuses with TVX_RESULT_STAND_IN_FIRMWARE before any update
// or program command, and the version is unchanged. Through the fixture's own link, the update
// runs and the version becomes kWriterFirmwareVersion.
TEST_F(ChipOps, StandInFirmwareGoesToTheVirtualWriterButNotToARealOne) {
  writer.SetFirmware({.version = 0x80030000});
  TolvarexHostHooks yes{};
  yes.AskYesNo = [](void*, const char*) -> int32_t { return 1; };
  SetHostHooks(&yes);

  {
    RealLookingBus real(writer);
    backends::ScopedLinkOverride over(real, clock);
    EXPECT_EQ(Run(Program), TVX_RESULT_STAND_IN_FIRMWARE);
    EXPECT_NE(LastErrorText().find("stand-in firmware, which is never sent to a real writer"),
              std::string::npos)
        << LastErrorText();
    EXPECT_FALSE(writer.CommandSent(cmd::WriterFirmwareUpdate::kKey));
    EXPECT_FALSE(writer.CommandSent(cmd::ProgramFlash::kKey));
    EXPECT_EQ(writer.Firmware().version, 0x80030000u);
  }
  EXPECT_EQ(Run(Program), TVX_RESULT_SUCCESS) << "the virtual writer takes the stand-ins";
  EXPECT_EQ(writer.Firmware().version, link::kWriterFirmwareVersion);
  // Restores the default hooks that the rest of the fixture expects.
  SetHostHooks(nullptr);
}

TEST_F(ChipOps, SelectWriterListsTheWritersOfTheVendorNumberInUse) {
  // A writer of another vendor number, looked for under that number (as TOLVAREX_WRITER_VID
  // makes the process link do): the list and the operations find the same writer.
  constexpr uint16_t kOtherVendor = 0x4321;
  VirtualWriter other(clock, kOtherVendor);
  // The override is given the vendor number to search for. Both SelectWriter and CheckID find the
  // other writer under it, and the fixture's writer, on the default number, is never opened.
  backends::ScopedLinkOverride over(other, clock, kOtherVendor);
  TolvarexWriterInfo rows[2]{};
  EXPECT_EQ(SelectWriter(nullptr, nullptr, rows, 2), 1);
  EXPECT_STREQ(rows[0].Path, "sim:writer");
  EXPECT_EQ(rows[0].ProductId, link::kWriterProductId);
  EXPECT_EQ(Run(CheckID), TVX_RESULT_SUCCESS);
  EXPECT_EQ(other.HandlesOpened(), 1u);
  EXPECT_EQ(writer.HandlesOpened(), 0u);
}

TEST_F(ChipOps, ProgramThenVerifyAndProgressReachesHundred) {
  std::vector<uint16_t> seen;
  ASSERT_EQ(Run(Program), TVX_RESULT_SUCCESS);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), writer.chip().flash.begin()));
  // 300 bytes go as 128/128/44 after the 16-byte packet; the writer checked the byte sum.
  const auto packets = writer.CommandPackets();
  // The program packet is found by its key in bytes 2 and 3. Bytes 8 to 11 hold the image length
  // and bytes 12 and 13 the 16-bit byte sum, both little-endian.
  const auto program = std::find_if(packets.begin(), packets.end(), [](const auto& p) {
    return CommandKey{p[2], p[3]} == cmd::ProgramFlash::kKey;
  });
  ASSERT_NE(program, packets.end());
  EXPECT_EQ(LoadLe32(*program, 8), 300u);
  EXPECT_EQ(LoadLe16(*program, 12), ByteSum16(image));
  EXPECT_EQ(Run(Verify), TVX_RESULT_SUCCESS);
  // Changing one image byte after programming makes Verify compare the chip with a different
  // image, so it fails.
  image[10] ^= 0xFF;
  EXPECT_EQ(Run(Verify), TVX_RESULT_FAIL);
}

// A data report lost in the middle of Program: the writer keeps waiting for the rest until a
// gap without reports, which the library waits out, so the end of target and every later
// operation on the same writer are packets again, not data of the broken transfer.
TEST_F(ChipOps, RefusedDataReportMidProgramDoesNotSpoilTheNextChips) {
  // 3000 bytes make 24 data reports of 128 bytes: 23 full reports and a final one of 56.
  std::vector<uint8_t> big(3000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13 + 1);
  ctx.ImageData = big.data();
  ctx.ImageLength = static_cast<uint32_t>(big.size());
  // Firmware query, connect and program packet, then the 10th data report of 24.
  writer.SetFaultPlan({.refuseFeatureWrite = 13});
  ASSERT_EQ(Run(Program), TVX_RESULT_SEND_ERROR);
  EXPECT_TRUE(writer.CommandSent(kEndTarget));

  writer.SetFaultPlan({});
  writer.chip() = sim::ChipModel{};  // the next chip on the same writer
  EXPECT_EQ(Run(Program), TVX_RESULT_SUCCESS);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), writer.chip().flash.begin()));
  // Every later export must behave as on an undisturbed writer. BlankCheck fails first because
  // Program has just written the chip, then passes after Erase.
  const struct {
    Export fn;
    int32_t code;
  } later[] = {{Verify, TVX_RESULT_SUCCESS},      {ReadOptions, TVX_RESULT_SUCCESS},
               {CheckID, TVX_RESULT_SUCCESS},     {BlankCheck, TVX_RESULT_FAIL},
               {Erase, TVX_RESULT_SUCCESS},       {BlankCheck, TVX_RESULT_SUCCESS},
               {OffLineMode, TVX_RESULT_SUCCESS}, {ReadOffLineModeInfo, TVX_RESULT_SUCCESS}};
  for (const auto& op : later) EXPECT_EQ(Run(op.fn), op.code);
}

// The result codes stay as callers know them; the last-error text says what happened and what
// next.
TEST_F(ChipOps, EveryFailureNamesWhatHappenedInTheLastErrorText) {
  const CommandKey prog = cmd::ProgramFlash::kKey;
  // Formats part 0's ID with eight hex digits, the form the expected texts use.
  const std::string idOfPart0 = [] {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", PartRows()[0].IdValue);
    return std::string(text);
  }();
  const struct {
    const char* what;
    Export fn;
    std::function<void(VirtualWriter&)> arrange;
    int32_t code;
    std::vector<std::string> said;
  } cases[] = {
      {"no reply to Program",
       Program,
       WithPlan(Plan([=](FaultPlan& p) { p.noStatusTo = prog; })),
       TVX_RESULT_FAIL,
       {"the writer did not answer within 5005 ms"}},
      {"wrong token",
       Program,
       WithPlan(Plan([=](FaultPlan& p) { p.wrongTokenOn = prog; })),
       TVX_RESULT_FAIL,
       {"the reply's token 0x", " did not match 0x"}},
      {"Verify",
       Verify,
       [](VirtualWriter& w) { w.chip().flash[10] = 0x00; },
       TVX_RESULT_FAIL,
       {"address 0x0000000A: the image has 0x46, the chip holds 0x00"}},
      {"Blank Check",
       BlankCheck,
       [](VirtualWriter& w) { w.chip().flash[0x20] = 0x12; },
       TVX_RESULT_FAIL,
       {"address 0x00000020: the blank value is 0xFF, the chip holds 0x12"}},
      {"ID",
       CheckID,
       [](VirtualWriter& w) { w.chip().idValue = 0x12345678; },
       TVX_RESULT_FAIL,
       {"the chip's ID is 0x12345678, ", " has " + idOfPart0}},
      {"locked",
       CheckID,
       [](VirtualWriter& w) { w.chip().locked = true; },
       TVX_RESULT_ID_LOCKED,
       {"WholeChip Erase unlocks it, and erases the whole chip"}},
      {"no chip of the part",
       CheckID,
       WithPlan(Plan([](FaultPlan& p) { p.connectStatuses = {5}; })),
       TVX_RESULT_ID_FAIL,
       {"the writer found no chip with the ID of ", idOfPart0}},
      {"image cut off",
       Program,
       WithPlan(Plan([=](FaultPlan& p) {
         p.refuseBulkReport = sim::BulkReportFault{prog, 2};
       })),
       TVX_RESULT_SEND_ERROR,
       {"after 128 of 300 bytes", "the chip may hold part of it: run the operation again"}},
      {"program packet refused",
       Program,
       WithPlan(Plan([=](FaultPlan& p) { p.refuseCommand = prog; })),
       TVX_RESULT_SEND_ERROR,
       {"none of the operation's data reached the writer: run the operation again"}},
      {"read back short",
       Verify,
       WithPlan(Plan([](FaultPlan& p) { p.shortReadsAfter = cmd::ReadFlash::kKey; })),
       TVX_RESULT_READ_ERROR,
       {"a read writes nothing to the chip: run the operation again"}},
      {"nothing stored",
       ReadOffLineModeInfo,
       [](VirtualWriter&) {},
       TVX_RESULT_INFO_EMPTY,
       {"download an image and its settings with Off-Line Mode first"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writer.SetFaultPlan({});
    writer.chip() = sim::ChipModel{};
    // The chip starts out holding the image, so Verify passes except where a case arranges
    // otherwise; BlankCheck instead starts from a default chip.
    std::copy(image.begin(), image.end(), writer.chip().flash.begin());
    if (c.fn == BlankCheck) writer.chip() = sim::ChipModel{};
    c.arrange(writer);
    EXPECT_EQ(Run(c.fn), c.code);
    const std::string why = LastErrorText();
    // Each listed fragment must appear somewhere in the text; the cases check parts of the
    // message, not the whole message.
    for (const std::string& part : c.said) EXPECT_NE(why.find(part), std::string::npos) << why;
    // Where the code cannot tell the link from the chip (102), the kind does.
    const std::string_view what = c.what;
    // The five link cases are those where a reply, a data report or a read was lost; every
    // chip-side failure reports TVX_FAILURE_OTHER.
    const bool link = what == "no reply to Program" || what == "wrong token" ||
                      what == "image cut off" || what == "program packet refused" ||
                      what == "read back short";
    EXPECT_EQ(GetLastFailureKind(), link ? TVX_FAILURE_WRITER_LINK : TVX_FAILURE_OTHER);
  }
  EXPECT_EQ(Run(CheckID), TVX_RESULT_SUCCESS);
  EXPECT_EQ(GetLastFailureKind(), TVX_FAILURE_OTHER) << "every export starts without a kind";
}

// For each export, the reply to its own command is withheld. The test then checks that one status
// wait used the expected limit for a full 65536-byte image, and that the fake clock advanced at
// least that far.
TEST_F(ChipOps, ReplyLimitsGrowWithTheWork) {
  std::vector<uint8_t> full(65536, 0x5A);
  ctx.ImageData = full.data();
  ctx.ImageLength = 65536;
  struct Case {
    Export fn;
    CommandKey silent;
    uint32_t limit;
  } cases[] = {{Erase, cmd::ErasePages::kKey, 8680},
               {Program, cmd::ProgramFlash::kKey, 6260},
               {OffLineMode, cmd::StoreOffLineImage::kKey, 6260},
               {WriteOptions, cmd::WriteOptions::kKey, 1000}};
  for (const Case& c : cases) {
    FaultPlan p;
    p.noStatusTo = c.silent;
    writer.SetFaultPlan(p);
    writer.ClearTraffic();
    const uint64_t before = clock.NowMs();
    Run(c.fn);
    const auto limits = StatusLimits();
    EXPECT_NE(std::find(limits.begin(), limits.end(), c.limit), limits.end()) << c.limit;
    EXPECT_GE(clock.NowMs() - before, c.limit) << "the wait ran on the injected clock";
  }
  // The record reply of a full image download: 71 / 52 + 5000.
  writer.SetFaultPlan({});
  writer.ClearTraffic();
  const uint64_t before = clock.NowMs();
  ASSERT_EQ(Run(OffLineMode), TVX_RESULT_SUCCESS);
  // A successful download makes exactly two status waits, the image's and then the record's.
  EXPECT_EQ(StatusLimits(), (std::vector<uint32_t>{6260, 5001}));
  EXPECT_GE(clock.NowMs() - before, 2000u);
}

TEST_F(ChipOps, BlankCheckProgressBeforeFinalFail) {
  writer.chip().flash.back() = 0xFE;
  // The cell is read from the writer's side after each report: the last progress before the
  // final code must be 100.
  std::vector<uint16_t> progress;
  writer.SetLatencyMs(0);
  // A clock that records the cell each time the writer asks for the time, so progress is sampled
  // from the writer's side in the middle of the export.
  struct Spy : link::Clock {
    uint16_t* cell;
    std::vector<uint16_t>* seen;
    link::FakeClock inner;
    uint64_t NowMs() override {
      seen->push_back(*cell);
      return inner.NowMs();
    }
    void SleepMs(uint32_t ms) override { inner.SleepMs(ms); }
  } spy;
  spy.cell = &cell;
  spy.seen = &progress;
  VirtualWriter spied(spy, link::kWriterVendorId);
  spied.chip().flash.back() = 0xFE;
  spied.SetLatencyMs(1);  // the writer consults the clock on every report
  backends::ScopedLinkOverride over(spied, spy);
  cell = 0;
  EXPECT_EQ(BlankCheck(&ctx), TVX_RESULT_FAIL);
  EXPECT_EQ(cell, TVX_RESULT_FAIL);
  ASSERT_FALSE(progress.empty());
  // The samples never go down and peak at exactly 100.
  EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// All four option boxes unticked give eight 0xFF bytes, and box 0 ticked turns byte 0 into 0xFE.
// The write-options packet, matched by bytes 2 and 3 equal to 05 02, carries length 8 and the byte
// sum: 8 × 0xFF = 0x07F8, or one less with 0xFE.
TEST_F(ChipOps, OptionBytesOnTheWire) {
  struct Case {
    std::array<int32_t, 4> boxes;
    std::vector<uint8_t> bytes;
    uint16_t sum;
  } cases[] = {{{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x07F8},
               {{1, 0, 0, 0}, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x07F7}};
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) ctx.OptionBit[k] = c.boxes[k];
    ctx.GroupValue[0] = 0xFFFFF;
    writer.ClearTraffic();
    ASSERT_EQ(Run(WriteOptions), TVX_RESULT_SUCCESS);
    EXPECT_EQ(writer.chip().options, c.bytes);
    for (const auto& p : writer.CommandPackets()) {
      if (p[2] == 0x05 && p[3] == 0x02) {
        EXPECT_EQ(LoadLe32(p, 8), 8u);
        EXPECT_EQ(LoadLe16(p, 12), c.sum);
      }
    }
  }
}

// Reading options fills OptionBit 0 to 3 and GroupValue[0] from the chip's bytes. OptionBit 4 to 7
// and GroupValue[2], preset to 7 and 9, must keep those values.
TEST_F(ChipOps, ReadOptionsDecomposesOnlyItsFields) {
  writer.chip().options = {0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0x4F};
  for (int k = 4; k < 8; ++k) ctx.OptionBit[k] = 7;
  ctx.GroupValue[2] = 9;
  ASSERT_EQ(Run(ReadOptions), TVX_RESULT_SUCCESS);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ctx.OptionBit[k], 1);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(ctx.OptionBit[k], 7);
  EXPECT_EQ(ctx.GroupValue[0], 0x00123u);
  EXPECT_EQ(ctx.GroupValue[2], 9u);
}

// A locked chip with one programmed byte ends unlocked and blank, with its options at eight 0xFF
// bytes, while the option settings in the context stay as they were.
TEST_F(ChipOps, WholeChipEraseUnlocksAndKeepsRecordOptions) {
  writer.chip().locked = true;
  writer.chip().flash[5] = 0x00;
  writer.chip().options = {0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0x4F};
  ctx.OptionBit[0] = 1;
  ctx.GroupValue[0] = 0x00123;
  ASSERT_EQ(Run(WholeChipErase), TVX_RESULT_SUCCESS);
  EXPECT_FALSE(writer.chip().locked);
  EXPECT_EQ(writer.chip().flash[5], 0xFF);
  EXPECT_EQ(writer.chip().options, std::vector<uint8_t>(8, 0xFF));  // the part's defaults
  EXPECT_EQ(ctx.OptionBit[0], 1);
  EXPECT_EQ(ctx.GroupValue[0], 0x00123u);
  // The first connect carries the erase flag, the second does not.
  std::vector<uint8_t> flags;
  for (const auto& p : writer.CommandPackets()) {
    // Connect packets are matched by bytes 2 and 3 equal to 07 01; byte 17 holds the erase flag.
    if (p[2] == 0x07 && p[3] == 0x01) flags.push_back(p[17]);
  }
  EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0}));
}

// A dump fills the whole 65536-byte buffer, sets ImageLength, and reads the options in a second
// session.
TEST_F(ChipOps, DumpDeliversFlashEvenWhenTheOptionReadFails) {
  std::vector<uint8_t> buffer(65536, 0xFF);
  writer.chip().flash[0] = 0x12;
  writer.chip().options = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ctx.ImageData = buffer.data();
  ctx.ImageLength = 0;
  ASSERT_EQ(Run(DumpTarget), TVX_RESULT_SUCCESS);
  EXPECT_EQ(ctx.ImageLength, 65536u);
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(ctx.OptionBit[0], 1);

  // Unplugged between the flash read and the option read.
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  ctx.ImageLength = 0;
  writer.ClearTraffic();
  FaultPlan p;
  uint32_t transfersOfFirstSession = 0;
  {
    // Count the transfers of a dump's first session on a clean run.
    VirtualWriter probe(clock, link::kWriterVendorId);
    backends::ScopedLinkOverride over(probe, clock);
    WriterContext c = ctx;
    std::vector<uint8_t> b(65536);
    uint16_t probeCell = 0;
    c.ImageData = b.data();
    c.Status = &probeCell;
    ASSERT_EQ(DumpTarget(&c), TVX_RESULT_SUCCESS);
    const auto traffic = probe.Traffic();
    // The first session ends with the end-of-target reply; the second starts with discovery.
    uint32_t n = 0;
    bool endSeen = false;
    for (const auto& t : traffic) {
      ++n;
      if (t.command == kEndTarget) endSeen = true;
      // The count runs up to and including the reply to end of target, so unplugging after that
      // many transfers loses the writer just before the second session starts.
      if (endSeen && t.kind == sim::TrafficEntry::Kind::InputIn) break;
    }
    transfersOfFirstSession = n;
  }
  p.unplugAfterTransfers = transfersOfFirstSession;
  writer.SetFaultPlan(p);
  // The export reports TVX_RESULT_NO_WRITER, yet the flash already read stays in the buffer along
  // with its length.
  EXPECT_EQ(Run(DumpTarget), TVX_RESULT_NO_WRITER);
  EXPECT_EQ(ctx.ImageLength, 65536u);
  EXPECT_EQ(buffer[0], 0x12);
}

TEST_F(ChipOps, OffLineDownloadAndReadBack) {
  ctx.PartIndex = 2;
  ctx.AutoSteps = 0x1F;
  ctx.MaxCounter = 1000;
  std::fill(std::begin(ctx.SerialString), std::end(ctx.SerialString), 0xFF);
  ASSERT_EQ(Run(OffLineMode), TVX_RESULT_SUCCESS);
  const auto record = writer.OffLineRecord();
  ASSERT_TRUE(record.has_value());
  ASSERT_EQ(record->size(), 71u);
  // The record's first two bytes hold the 16-bit sum of its other 69 bytes.
  EXPECT_EQ(LoadLe16(*record, 0), ByteSum16(std::span(*record).subspan(2)));
  EXPECT_EQ(writer.OffLineImage(), image);

  WriterContext info{};
  uint16_t infoCell = 0;
  // PartIndex -1 and zeros elsewhere make sure every value checked below comes from the writer and
  // not from the context.
  info.PartIndex = -1;
  info.Status = &infoCell;
  // Sets the writer's stored serial number to 0x42 and its counter to 17; Read Info must report
  // both.
  ASSERT_TRUE(writer.AdvanceOffLineCounters(0x42, 17));
  EXPECT_EQ(ReadOffLineModeInfo(&info), TVX_RESULT_SUCCESS);
  EXPECT_EQ(infoCell, TVX_RESULT_SUCCESS);
  EXPECT_EQ(info.PartIndex, 1);
  EXPECT_EQ(info.ImageLength, 300u);
  EXPECT_EQ(info.StoredChecksum, ByteSum16(image));
  EXPECT_EQ(info.CurrentNumber, 0x42u);
  EXPECT_EQ(info.CurrentCounter, 17);
  EXPECT_EQ(info.MaxCounter, 1000);
}

// The hooks answer Yes and record every question and error. Each case starts from mismatched
// firmware, so CheckID asks exactly once. The update then either runs, never finds the boot
// loader, or finds a sum mismatch; only the last shows an error.
TEST_F(ChipOps, FirmwareUpdatesThroughAnExport) {
  struct Answers {
    std::vector<std::string> questions, errors;
  } answers;
  TolvarexHostHooks hooks{};
  hooks.User = &answers;
  hooks.AskYesNo = [](void* user, const char* text) -> int32_t {
    static_cast<Answers*>(user)->questions.emplace_back(text);
    return 1;
  };
  hooks.ShowError = [](void* user, const char* text) {
    static_cast<Answers*>(user)->errors.emplace_back(text);
  };
  SetHostHooks(&hooks);
  struct Case {
    const char* what;
    FaultPlan plan;
    int32_t code;
    size_t errors;
  } cases[] = {
      {"update runs, then the operation", {}, TVX_RESULT_SUCCESS, 0},
      {"boot loader never appears", Plan([](FaultPlan& p) { p.bootLoaderNeverAppears = true; }),
       TVX_RESULT_UPDATE_FAILED, 0},
      {"boot loader sum differs", Plan([](FaultPlan& p) { p.bootLoaderSumMismatch = true; }),
       TVX_RESULT_UPDATE_FAILED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers = {};
    writer.Replug();
    writer.SetFirmware({0x80030000, 0x0104, 4});
    writer.SetFaultPlan(c.plan);
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(Run(CheckID), c.code);
    EXPECT_EQ(answers.questions,
              std::vector<std::string>{"Unmatched FW version, Do you want to update ?"});
    EXPECT_EQ(answers.errors.size(), c.errors);
    if (c.plan.bootLoaderNeverAppears) {
      // Waiting for a boot loader that never appears costs at least 30 s on the fake clock.
      EXPECT_GE(clock.NowMs() - before, 30000u);
    }
  }
  SetHostHooks(nullptr);
}

// The virtual writer behind a bus that throws where the test says: in enumeration, or from the
// Nth feature report written through an open handle.
class ThrowingBus final : public link::HidBus {
 public:
  ThrowingBus(VirtualWriter& writer, bool throwOnEnumerate, int throwOnWrite)
      : writer_(writer), throwOnEnumerate_(throwOnEnumerate), writesLeft_(throwOnWrite) {}
  std::vector<link::HidDeviceInfo> Enumerate(uint16_t vendorId) override {
    if (throwOnEnumerate_) throw std::runtime_error("enumeration blew up");
    return writer_.Enumerate(vendorId);
  }
  std::unique_ptr<link::HidDevice> Open(const link::HidDeviceInfo& info) override {
    // The countdown lives in the bus, so it is shared by every handle the bus opens, and it throws
    // on the Nth write counted across all of them.
    struct Device final : link::HidDevice {
      std::unique_ptr<link::HidDevice> inner;
      int* writesLeft;
      int SendFeatureReport(std::span<const uint8_t> r) override {
        if (--*writesLeft == 0) throw 42;  // not even a std::exception
        return inner->SendFeatureReport(r);
      }
      int GetFeatureReport(std::span<uint8_t> r) override { return inner->GetFeatureReport(r); }
      int ReadInputReport(std::span<uint8_t> b, uint32_t t) override {
        return inner->ReadInputReport(b, t);
      }
      [[nodiscard]] uint16_t InputReportLength() const override {
        return inner->InputReportLength();
      }
    };
    auto device = std::make_unique<Device>();
    device->inner = writer_.Open(info);
    device->writesLeft = &writesLeft_;
    return device;
  }

 private:
  VirtualWriter& writer_;
  bool throwOnEnumerate_;
  int writesLeft_;
};

// Any exception from the bus, whether a std::exception or not, ends the export with
// TVX_RESULT_FAIL and an internal-error text; SelectWriter returns -1 instead.
TEST_F(ChipOps, WhateverIsThrownStopsAtTheExportWith102AndItsText) {
  struct Case {
    const char* what;
    Export fn;
    bool throwOnEnumerate;
    int throwOnWrite;
    const char* text;
  };
  const Case cases[] = {
      {"enumeration", CheckID, true, 0, "internal error: enumeration blew up"},
      {"third report of a program", Program, false, 3,
       "internal error: an exception of unknown type"},
      {"first report of a dump", DumpTarget, false, 1,
       "internal error: an exception of unknown type"},
      {"record read", ReadOffLineModeInfo, false, 2,
       "internal error: an exception of unknown type"},
  };
  std::vector<uint8_t> dump(65536);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThrowingBus bus(writer, c.throwOnEnumerate, c.throwOnWrite);
    backends::ScopedLinkOverride over(bus, clock);
    if (c.fn == DumpTarget) ctx.ImageData = dump.data();
    EXPECT_EQ(Run(c.fn), TVX_RESULT_FAIL);
    EXPECT_EQ(LastErrorText(), c.text);
    ctx.ImageData = image.data();
  }
  TolvarexWriterInfo rows[1];
  {
    ThrowingBus bus(writer, true, 0);
    backends::ScopedLinkOverride over(bus, clock);
    EXPECT_EQ(SelectWriter(nullptr, nullptr, rows, 1), -1);
    EXPECT_EQ(LastErrorText(), "internal error: enumeration blew up");
  }
  // Nothing stayed locked or open: the next export runs as ever.
  EXPECT_EQ(Run(Program), TVX_RESULT_SUCCESS);
  EXPECT_EQ(LastErrorText(), "");
}

// The text names the kind of report that failed, the reason, and whether any data had already
// reached the writer.
TEST_F(ChipOps, ARefusedTransferSaysWhy) {
  struct Case {
    const char* what;
    FaultPlan plan;
    int32_t code;
    const char* text;
  } cases[] = {
      {"command refused", Plan([](FaultPlan& p) { p.refuseCommand = cmd::ProgramFlash::kKey; }),
       TVX_RESULT_SEND_ERROR,
       "a command report was not written: refused (fault plan); none of the operation's data "
       "reached the writer: run the operation again"},
      {"data report refused", Plan([](FaultPlan& p) {
         p.refuseBulkReport = sim::BulkReportFault{cmd::ProgramFlash::kKey, 2};
       }),
       TVX_RESULT_SEND_ERROR,
       "a data report was not written after 128 of 300 bytes: refused (fault plan); some data "
       "had reached the writer, so the chip may hold part of it: run the operation again"},
      {"unplugged after the connect packet", Plan([](FaultPlan& p) { p.unplugAfterTransfers = 4; }),
       TVX_RESULT_POWER_ON_FAIL,
       "a status report was not read: the writer is no longer on the bus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writer.Replug();
    writer.SetFaultPlan(c.plan);
    EXPECT_EQ(Run(Program), c.code);
    EXPECT_EQ(LastErrorText(), c.text);
  }
  writer.SetFaultPlan({});
  writer.Replug();
}

TEST_F(ChipOps, InvalidPartIsRefusedBeforeAnyTraffic) {
  // Part index 7 is refused before the writer is even enumerated.
  ctx.PartIndex = 7;
  EXPECT_EQ(Run(CheckID), TVX_RESULT_FAIL);
  EXPECT_EQ(writer.Enumerations(), 0u);
}

}  // namespace
}  // namespace tolvarex
