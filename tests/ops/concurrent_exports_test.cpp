// Chip exports from careless callers: NULL records, NULL cells, absurd fields, and two threads
// calling at once. The library serialises the exports on its one writer link.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "backends/process_link.h"
#include "core/catalogue.h"
#include "link/clock.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {
namespace {

using Export = int32_t (*)(WriterContext*);

struct Named {
  const char* name;
  Export call;
};
const Named kChipExports[] = {
    {"CheckID", CheckID},
    {"Erase", Erase},
    {"BlankCheck", BlankCheck},
    {"Program", Program},
    {"Verify", Verify},
    {"WriteOptions", WriteOptions},
    {"ReadOptions", ReadOptions},
    {"WholeChipErase", WholeChipErase},
    {"DumpTarget", DumpTarget},
    {"OffLineMode", OffLineMode},
    {"ReadOffLineModeInfo", ReadOffLineModeInfo},
};

bool IsFinalCode(int32_t code) {
  return code >= TVX_RESULT_SUCCESS && code <= TVX_RESULT_DUT_NO_RESPONSE;
}

class CarelessChipCalls : public ::testing::Test {
 protected:
  CarelessChipCalls() { SetHostHooks(nullptr); }

  WriterContext Record(std::vector<uint8_t>& image, uint16_t* cell) {
    WriterContext ctx{};
    ctx.PartIndex = 0;
    ctx.Status = cell;
    // Room for a dump of the largest part: DumpTarget fills the whole flash into the block.
    uint32_t largest = 0;
    for (const PartRow& row : PartRows()) largest = std::max(largest, row.FlashSize);
    image.assign(largest, 0);
    for (size_t i = 0; i < 512; ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    ctx.ImageData = image.data();
    ctx.ImageLength = 512;
    return ctx;
  }

  link::FakeClock clock;
  sim::VirtualWriter writer{clock, link::kWriterVendorId};
  backends::ScopedLinkOverride link{writer, clock};
};

TEST_F(CarelessChipCalls, BadRecordsGiveCodesAndCloseTheWriter) {
  struct Case {
    const char* what;
    void (*spoil)(WriterContext&);
    bool partValid;
  };
  const Case cases[] = {
      {"no Status cell", [](WriterContext& c) { c.Status = nullptr; }, true},
      {"PartIndex far below", [](WriterContext& c) { c.PartIndex = INT32_MIN; }, false},
      {"PartIndex none", [](WriterContext& c) { c.PartIndex = -1; }, false},
      {"PartIndex one past", [](WriterContext& c) { c.PartIndex = 4; }, false},
      {"PartIndex far above", [](WriterContext& c) { c.PartIndex = INT32_MAX; }, false},
      {"image shorter than it says",
       [](WriterContext& c) {
         c.ImageData = nullptr;
         c.ImageLength = UINT32_MAX;
       },
       true},
      {"unterminated texts",
       [](WriterContext& c) {
         std::memset(c.ImageName, 'n', sizeof c.ImageName);
         std::memset(c.IspName, 'i', sizeof c.IspName);
         std::memset(c.ProjectPath, 'p', sizeof c.ProjectPath);
         std::memset(c.CustomerString, 'c', sizeof c.CustomerString);
       },
       true},
  };
  for (const Named& e : kChipExports) {
    EXPECT_EQ(e.call(nullptr), TVX_RESULT_FAIL) << e.name;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.what);
      std::vector<uint8_t> image;
      uint16_t cell = 0;
      WriterContext ctx = Record(image, &cell);
      c.spoil(ctx);
      const int32_t code = e.call(&ctx);
      EXPECT_TRUE(IsFinalCode(code)) << code;
      if (ctx.Status != nullptr) {
        EXPECT_EQ(cell, code);
      }
      // The off-line read takes its part from what the writer stored, not from the record.
      if (!c.partValid && e.call != ReadOffLineModeInfo) {
        EXPECT_EQ(code, TVX_RESULT_FAIL);
      }
      EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
    }
  }
}

// One thread erases, programs and verifies its record while another keeps reading the chip
// with its own record. Serialised, every step of the first thread passes and no handle is
// left open; interleaved sessions would tear each other's packets apart.
TEST_F(CarelessChipCalls, TwoThreadsAtOnceAreServedOneAfterTheOther) {
  constexpr int kRounds = 25;
  std::atomic<bool> writerDone{false};
  std::vector<int32_t> writerCodes;
  std::vector<int32_t> readerCodes;

  std::thread programming([&] {
    std::vector<uint8_t> image;
    uint16_t cell = 0;
    WriterContext ctx = Record(image, &cell);
    for (int round = 0; round < kRounds; ++round) {
      for (Export step : {Erase, Program, Verify}) writerCodes.push_back(step(&ctx));
    }
    writerDone = true;
  });
  std::thread reading([&] {
    std::vector<uint8_t> image;
    uint16_t cell = 0;
    WriterContext ctx = Record(image, &cell);
    ctx.PartIndex = 1;
    do {
      for (Export step : {BlankCheck, ReadOptions, CheckID}) readerCodes.push_back(step(&ctx));
    } while (!writerDone || readerCodes.size() < 30);
  });
  programming.join();
  reading.join();

  ASSERT_EQ(writerCodes.size(), 3u * kRounds);
  for (size_t i = 0; i < writerCodes.size(); ++i) {
    EXPECT_EQ(writerCodes[i], TVX_RESULT_SUCCESS) << "step " << i;
  }
  for (size_t i = 0; i < readerCodes.size(); ++i) {
    EXPECT_TRUE(IsFinalCode(readerCodes[i])) << "read " << i << ": " << readerCodes[i];
    // Checks and reads never fail on a healthy writer; only a blank check may find data.
    if (i % 3 != 0) {
      EXPECT_EQ(readerCodes[i], TVX_RESULT_SUCCESS) << "read " << i;
    }
  }
  EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
}

}  // namespace
}  // namespace tolvarex
