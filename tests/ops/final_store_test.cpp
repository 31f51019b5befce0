// The final code is the export's last access to the record: a program waiting on the cell
// frees the record and its buffers as soon as it sees the code, so the cell must not be written
// again after it. A hardware watchpoint counts the stores into the cell.
#include <gtest/gtest.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "tolvarex/tolvarex.h"

namespace {

// Stores into *cell by this thread while it lives; -1 when the system offers no watchpoint.
class StoreCounter {
 public:
  explicit StoreCounter(const uint16_t* cell) {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_BREAKPOINT;
    attr.size = sizeof attr;
    attr.bp_type = HW_BREAKPOINT_W;
    attr.bp_addr = reinterpret_cast<uintptr_t>(cell);
    attr.bp_len = HW_BREAKPOINT_LEN_2;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~StoreCounter() {
    if (fd_ >= 0) close(fd_);
  }
  StoreCounter(const StoreCounter&) = delete;
  StoreCounter& operator=(const StoreCounter&) = delete;

  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  [[nodiscard]] long long Stores() const {
    long long n = -1;
    if (read(fd_, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return -1;
    return n;
  }

 private:
  int fd_ = -1;
};

TEST(FinalStore, RefusedRecordGetsItsCodeStoredOnce) {
  uint8_t block[16] = {};
  struct Case {
    const char* what;
    int32_t (*call)(WriterContext*);
    int32_t partIndex;
    uint8_t* image;
  } const cases[] = {
      {"CheckID without a part", CheckID, -1, block},
      {"DumpTarget without a part", DumpTarget, -1, block},
      {"DumpTarget without a block to fill", DumpTarget, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterContext ctx{};
    uint16_t cell = 0;
    ctx.PartIndex = c.partIndex;
    ctx.ImageData = c.image;
    ctx.Status = &cell;
    const StoreCounter counter(&cell);
    if (!counter.ok()) GTEST_SKIP() << "no hardware watchpoint here";
    EXPECT_EQ(c.call(&ctx), TVX_RESULT_FAIL);
    EXPECT_EQ(cell, TVX_RESULT_FAIL);
    EXPECT_EQ(counter.Stores(), 1) << "the cell was written again after its final code";
  }
}

}  // namespace
