// The final code is the export's last access to the record: a program waiting on the cell
// frees the record and its buffers as soon as it sees the code, so the cell must not be written
// again after it. A hardware watchpoint counts the stores into the cell.
#include <gtest/gtest.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/process_link.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"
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

#ifndef TRAP_PERF
constexpr int TRAP_PERF = 6;  // older C libraries lack the name; the kernel has sent it since 5.13
#endif

// Pages of their own, so that they can be taken away from the export after its final code.
class Pages {
 public:
  explicit Pages(size_t bytes) : size_((bytes + 4095) & ~size_t{4095}) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~Pages() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  [[nodiscard]] uint8_t* data() const { return base_; }
  [[nodiscard]] bool Holds(const void* a) const {
    const auto* b = static_cast<const uint8_t*>(a);
    return base_ != nullptr && b >= base_ && b < base_ + size_;
  }
  void Allow(bool access) const {
    if (base_ != nullptr) mprotect(base_, size_, access ? PROT_READ | PROT_WRITE : PROT_NONE);
  }

 private:
  size_t size_;
  uint8_t* base_;
};

// Every value stored into the cell, in order, taken by a synchronous SIGTRAP from a write
// watchpoint. Once a final code is stored the record, its image block and the cell lose all
// access; a later touch by any thread is noted (and access given back so that it completes).
struct Watched {
  const Pages* areas[3] = {};
  uint16_t* cell = nullptr;
  uint16_t values[512] = {};
  std::atomic<int> count{0};
  std::atomic<bool> sealed{false};
  std::atomic<const void*> late{nullptr};
  struct sigaction oldTrap {};
  struct sigaction oldSegv {};
};
Watched* g_watched = nullptr;

void AllowAll(bool access) {
  for (const Pages* a : g_watched->areas) a->Allow(access);
}

void OnTrap(int, siginfo_t* info, void*) {
  if (g_watched == nullptr || info->si_code != TRAP_PERF) return;
  const uint16_t v = std::atomic_ref<uint16_t>(*g_watched->cell).load(std::memory_order_relaxed);
  const int n = g_watched->count.fetch_add(1);
  if (n < static_cast<int>(std::size(g_watched->values))) g_watched->values[n] = v;
  if (v >= TVX_RESULT_SUCCESS && !g_watched->sealed.exchange(true)) AllowAll(false);
}

void OnSegv(int, siginfo_t* info, void*) {
  if (g_watched == nullptr) return;
  if (g_watched->sealed.load()) {
    for (const Pages* a : g_watched->areas) {
      if (!a->Holds(info->si_addr)) continue;
      const void* none = nullptr;
      g_watched->late.compare_exchange_strong(none, info->si_addr);
      g_watched->sealed = false;
      AllowAll(true);
      return;
    }
  }
  // Not ours: the fault comes again under the previous handler.
  sigaction(SIGSEGV, &g_watched->oldSegv, nullptr);
}

class CellWatch {
 public:
  CellWatch(const Pages& record, const Pages& image, const Pages& cellPage) {
    w_.areas[0] = &record;
    w_.areas[1] = &image;
    w_.areas[2] = &cellPage;
    w_.cell = reinterpret_cast<uint16_t*>(cellPage.data());
    g_watched = &w_;
    struct sigaction sa {};
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sa.sa_sigaction = OnTrap;
    sigaction(SIGTRAP, &sa, &w_.oldTrap);
    sa.sa_sigaction = OnSegv;
    sigaction(SIGSEGV, &sa, &w_.oldSegv);
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_BREAKPOINT;
    attr.size = sizeof attr;
    attr.bp_type = HW_BREAKPOINT_W;
    attr.bp_addr = reinterpret_cast<uintptr_t>(w_.cell);
    attr.bp_len = HW_BREAKPOINT_LEN_2;
    attr.sample_period = 1;
    attr.sigtrap = 1;
    attr.remove_on_exec = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~CellWatch() {
    if (fd_ >= 0) close(fd_);
    AllowAll(true);
    sigaction(SIGTRAP, &w_.oldTrap, nullptr);
    sigaction(SIGSEGV, &w_.oldSegv, nullptr);
    g_watched = nullptr;
  }
  CellWatch(const CellWatch&) = delete;
  CellWatch& operator=(const CellWatch&) = delete;

  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  // Access back for the caller, who owns the record again once the export has returned.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    w_.sealed = false;
    AllowAll(true);
  }
  [[nodiscard]] std::vector<uint16_t> Values() const {
    const int n = std::min<int>(w_.count.load(), static_cast<int>(std::size(w_.values)));
    return {w_.values, w_.values + n};
  }
  [[nodiscard]] const void* Late() const { return w_.late.load(); }

 private:
  Watched w_;
  int fd_ = -1;
};

using tolvarex::sim::FaultPlan;
using tolvarex::sim::VirtualWriter;
namespace cmd = tolvarex::link::cmd;

struct Row {
  std::string what;
  int32_t (*call)(WriterContext*);
  std::function<void(VirtualWriter&, WriterContext&)> arrange;
  int32_t code;
};

class EveryExport : public ::testing::Test {
 protected:
  EveryExport() {
    dir = std::filesystem::path(::testing::TempDir()) / "final_store";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~EveryExport() override { SetHostHooks(nullptr); }

  static void Hooks(int32_t (*ask)(void*, const char*),
                    int32_t (*save)(void*, const char*, const char*, const char*, char*, uint32_t),
                    void* user = nullptr) {
    TolvarexHostHooks h{};
    h.User = user;
    h.AskYesNo = ask;
    h.ChooseSavePath = save;
    SetHostHooks(&h);
  }

  tolvarex::link::FakeClock clock;
  std::filesystem::path dir;
};

int32_t Yes(void*, const char*) { return 1; }
int32_t Throws(void*, const char*) { throw std::runtime_error("host question broke"); }
int32_t SaveTo(void* user, const char*, const char*, const char*, char* path, uint32_t size) {
  std::snprintf(path, size, "%s", static_cast<const std::string*>(user)->c_str());
  return 1;
}
int32_t SaveThrows(void*, const char*, const char*, const char*, char*, uint32_t) {
  throw std::runtime_error("save dialog broke");
}

FaultPlan Plan(const std::function<void(FaultPlan&)>& f) {
  FaultPlan p;
  f(p);
  return p;
}

TEST_F(EveryExport, FinalCodeIsStoredOnceAndIsTheLastAccessToTheRecord) {
  using Arrange = std::function<void(VirtualWriter&, WriterContext&)>;
  const Arrange none = [](VirtualWriter&, WriterContext&) {};
  const auto plan = [](std::function<void(FaultPlan&)> f) -> Arrange {
    return [f](VirtualWriter& w, WriterContext&) { w.SetFaultPlan(Plan(f)); };
  };
  const auto noPart = [](VirtualWriter&, WriterContext& c) { c.PartIndex = -1; };
  static std::string savePath;
  savePath = (dir / "p.avj").string();
  const Arrange saved = [](VirtualWriter&, WriterContext& c) {
    EveryExport::Hooks(nullptr, SaveTo, &savePath);
    ASSERT_EQ(SaveAVJ(&c), TVX_RESULT_SUCCESS);
    std::snprintf(c.ProjectPath, sizeof c.ProjectPath, "%s", savePath.c_str());
  };

  struct Op {
    const char* name;
    int32_t (*call)(WriterContext*);
  };
  const Op chip[] = {{"CheckID", CheckID},         {"Erase", Erase},
                     {"BlankCheck", BlankCheck},   {"Program", Program},
                     {"Verify", Verify},           {"WriteOptions", WriteOptions},
                     {"ReadOptions", ReadOptions}, {"WholeChipErase", WholeChipErase},
                     {"DumpTarget", DumpTarget},   {"OffLineMode", OffLineMode}};
  std::vector<Row> rows;
  for (const Op& op : chip) {
    const std::string n = op.name;
    rows.push_back({n + " pass", op.call, none, TVX_RESULT_SUCCESS});
    rows.push_back({n + " no part", op.call, noPart, TVX_RESULT_FAIL});
    rows.push_back({n + " no writer", op.call, plan([](FaultPlan& p) { p.noWriter = true; }),
                    TVX_RESULT_NO_WRITER});
    rows.push_back({n + " update declined", op.call,
                    [](VirtualWriter& w, WriterContext&) {
                      w.SetFirmware({0x80030000, 0x0104, 4});
                    },
                    TVX_RESULT_UPDATE_DECLINED});
    rows.push_back({n + " update done", op.call,
                    [](VirtualWriter& w, WriterContext&) {
                      w.SetFirmware({0x80030000, 0x0104, 4});
                      EveryExport::Hooks(Yes, nullptr);
                    },
                    TVX_RESULT_SUCCESS});
    rows.push_back({n + " update failed", op.call,
                    [](VirtualWriter& w, WriterContext&) {
                      w.SetFirmware({0x80030000, 0x0104, 4});
                      w.SetFaultPlan(Plan([](FaultPlan& p) { p.bootLoaderNeverAppears = true; }));
                      EveryExport::Hooks(Yes, nullptr);
                    },
                    TVX_RESULT_UPDATE_FAILED});
    rows.push_back({n + " host question throws", op.call,
                    [](VirtualWriter& w, WriterContext&) {
                      w.SetFirmware({0x80030000, 0x0100, 4});
                      EveryExport::Hooks(Throws, nullptr);
                    },
                    TVX_RESULT_FAIL});
  }
  const auto refuse = [&](tolvarex::link::CommandKey k) {
    return plan([k](FaultPlan& p) { p.refuseCommand = k; });
  };
  const auto shortRead = [&](tolvarex::link::CommandKey k) {
    return plan([k](FaultPlan& p) { p.shortReadsAfter = k; });
  };
  const auto missingImage = [](VirtualWriter&, WriterContext& c) { c.ImageData = nullptr; };
  std::vector<Row> own = {
      {"CheckID locked", CheckID, plan([](FaultPlan& p) { p.connectStatuses = {6}; }),
       TVX_RESULT_ID_LOCKED},
      {"Erase reply missing", Erase,
       plan([](FaultPlan& p) { p.noStatusTo = cmd::ErasePages::kKey; }), TVX_RESULT_STATUS_TIMEOUT},
      {"BlankCheck not blank", BlankCheck,
       [](VirtualWriter& w, WriterContext&) { w.chip().flash.back() = 0xFE; }, TVX_RESULT_FAIL},
      {"BlankCheck read short", BlankCheck, shortRead(cmd::ReadFlash::kKey), TVX_RESULT_READ_ERROR},
      {"Program no image", Program, missingImage, TVX_RESULT_FAIL},
      {"Program checksum error", Program,
       [](VirtualWriter& w, WriterContext&) { w.SetStatusOverride(cmd::ProgramFlash::kKey, 1); },
       TVX_RESULT_CHECKSUM_ERROR},
      {"Verify byte differs", Verify,
       [](VirtualWriter& w, WriterContext&) { w.chip().flash[0] = 0x5A; }, TVX_RESULT_FAIL},
      {"Verify no image", Verify, missingImage, TVX_RESULT_FAIL},
      {"WriteOptions not sent", WriteOptions, refuse(cmd::WriteOptions::kKey),
       TVX_RESULT_SEND_ERROR},
      {"ReadOptions short", ReadOptions, shortRead(cmd::ReadOptions::kKey), TVX_RESULT_READ_ERROR},
      {"WholeChipErase end refused", WholeChipErase,
       [](VirtualWriter& w, WriterContext&) { w.SetStatusOverride(cmd::EndTarget::kKey, 1); },
       TVX_RESULT_END_TARGET_FAIL},
      {"WholeChipErase locked chip", WholeChipErase,
       [](VirtualWriter& w, WriterContext&) { w.chip().locked = true; }, TVX_RESULT_SUCCESS},
      {"DumpTarget no block", DumpTarget, missingImage, TVX_RESULT_FAIL},
      {"DumpTarget read short", DumpTarget, shortRead(cmd::ReadFlash::kKey), TVX_RESULT_READ_ERROR},
      {"DumpTarget option read fails", DumpTarget, refuse(cmd::ReadOptions::kKey),
       TVX_RESULT_SEND_ERROR},
      {"OffLineMode no image", OffLineMode, missingImage, TVX_RESULT_FAIL},
      {"OffLineMode record checksum", OffLineMode,
       [](VirtualWriter& w, WriterContext&) {
         w.SetStatusOverride(cmd::StoreOffLineInfo::kKey, 1);
       },
       TVX_RESULT_CHECKSUM_ERROR},
      {"ReadOffLineModeInfo empty", ReadOffLineModeInfo, none, TVX_RESULT_INFO_EMPTY},
      {"ReadOffLineModeInfo no writer", ReadOffLineModeInfo,
       plan([](FaultPlan& p) { p.noWriter = true; }), TVX_RESULT_NO_WRITER},
      {"ReadOffLineModeInfo question throws", ReadOffLineModeInfo,
       [](VirtualWriter& w, WriterContext&) {
         w.SetFirmware({0x80030000, 0x0104, 4});
         EveryExport::Hooks(Throws, nullptr);
       },
       TVX_RESULT_FAIL},
      {"ReadOffLineModeInfo pass", ReadOffLineModeInfo,
       [](VirtualWriter&, WriterContext& c) { ASSERT_EQ(OffLineMode(&c), TVX_RESULT_SUCCESS); },
       TVX_RESULT_SUCCESS},
      {"SaveAVJ cancelled", SaveAVJ, none, TVX_RESULT_CANCEL},
      {"SaveAVJ no part", SaveAVJ, noPart, TVX_RESULT_FAIL},
      {"SaveAVJ saved", SaveAVJ,
       [](VirtualWriter&, WriterContext&) { EveryExport::Hooks(nullptr, SaveTo, &savePath); },
       TVX_RESULT_SUCCESS},
      {"SaveAVJ dialog throws", SaveAVJ,
       [](VirtualWriter&, WriterContext&) { EveryExport::Hooks(nullptr, SaveThrows); },
       TVX_RESULT_FAIL},
      {"LoadAVJFooter missing file", LoadAVJFooter,
       [](VirtualWriter&, WriterContext& c) { std::strcpy(c.ProjectPath, "/nonexistent/x.avj"); },
       TVX_RESULT_OPEN_FILE_ERROR},
      {"LoadAVJFooter loaded", LoadAVJFooter, saved, TVX_RESULT_SUCCESS},
      {"LoadAVJBuffer missing file", LoadAVJBuffer,
       [](VirtualWriter&, WriterContext& c) { std::strcpy(c.ProjectPath, "/nonexistent/x.avj"); },
       TVX_RESULT_OPEN_FILE_ERROR},
      {"LoadAVJBuffer loaded", LoadAVJBuffer, saved, TVX_RESULT_SUCCESS},
      {"InsertISPcode built-in", InsertISPcode, none, TVX_RESULT_FAIL},
      {"InsertISPcode user file missing", InsertISPcode,
       [](VirtualWriter&, WriterContext& c) {
         c.IspSource = 1;
         std::strcpy(c.IspName, "/nonexistent/isp.bin");
       },
       TVX_RESULT_OPEN_FILE_ERROR},
      {"InsertISPcode no part", InsertISPcode, noPart, TVX_RESULT_FAIL},
  };
  rows.insert(rows.end(), own.begin(), own.end());

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Pages record(sizeof(WriterContext)), image(65536), cellPage(sizeof(uint16_t));
    ASSERT_NE(record.data(), nullptr);
    auto& ctx = *new (record.data()) WriterContext{};
    auto* cell = reinterpret_cast<uint16_t*>(cellPage.data());
    ctx.PartIndex = 0;
    ctx.ImageData = image.data();
    ctx.ImageLength = 300;
    for (uint32_t i = 0; i < ctx.ImageLength; ++i) image.data()[i] = static_cast<uint8_t>(i * 7);
    ctx.Status = cell;
    SetHostHooks(nullptr);
    VirtualWriter writer{clock, tolvarex::link::kWriterVendorId};
    writer.SetTiming(tolvarex::sim::TimingModel::FullSpeed());
    const tolvarex::backends::ScopedLinkOverride link{writer, clock};
    if (row.call == Verify) {
      std::copy_n(image.data(), ctx.ImageLength, writer.chip().flash.begin());
    }
    row.arrange(writer, ctx);
    *cell = 0;

    CellWatch watch(record, image, cellPage);
    if (!watch.ok()) GTEST_SKIP() << "no hardware watchpoint here";
    const int32_t code = row.call(&ctx);
    watch.Release();

    EXPECT_EQ(code, row.code);
    const std::vector<uint16_t> stored = watch.Values();
    ASSERT_FALSE(stored.empty()) << "no code stored in the cell";
    EXPECT_EQ(stored.back(), code) << "the last store is not the returned code";
    const auto finals = std::count_if(stored.begin(), stored.end(),
                                      [](uint16_t v) { return v >= TVX_RESULT_SUCCESS; });
    EXPECT_EQ(finals, 1) << "a final code stored more than once, or a progress value >= 101";
    if (const void* late = watch.Late(); late != nullptr) {
      const auto* at = static_cast<const uint8_t*>(late);
      const char* area = record.Holds(late) ? "record" : image.Holds(late) ? "image" : "cell";
      const uint8_t* base = record.Holds(late)  ? record.data()
                            : image.Holds(late) ? image.data()
                                                : cellPage.data();
      ADD_FAILURE() << "the " << area << " was touched at offset " << (at - base)
                    << " after the final code";
    }
  }
}

}  // namespace
