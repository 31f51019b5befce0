// The final code is the export's last access to the record: a program waiting on the cell
// frees the record and its buffers as soon as it sees the code, so the cell must not be written
// again after it. Every store into the cell is seen, in order, in one of two ways: a hardware
// watchpoint, or the cell's page kept read-only with each faulting store let through for one
// instruction (the trap flag) and read afterwards. Each way first proves itself on a probe
// store and the tests skip it, with the reason, where it does not work; where the machine has
// no working watchpoint the second way still checks the same property.
#include <gtest/gtest.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

#ifndef TRAP_PERF
constexpr int TRAP_PERF = 6;  // older C libraries lack the name; the kernel has sent it since 5.13
#endif

// Pages of their own, so that they can be taken away from the export after its final code.
class Pages {
 public:
  // Rounds the size up to a multiple of 4096 so that mprotect covers whole pages; for example, 16
  // bytes map 4096 and 4097 bytes map 8192.
  explicit Pages(size_t bytes) : size_((bytes + 4095) & ~size_t{4095}) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // When mmap fails, base_ stays null, Protect and the destructor do nothing, and Holds answers
    // false for every address.
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~Pages() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  [[nodiscard]] uint8_t* data() const { return base_; }
  // Tells whether an address lies in [base_, base_ + size_). The fault handlers use it to decide
  // whether a fault is theirs.
  [[nodiscard]] bool Holds(const void* a) const {
    const auto* b = static_cast<const uint8_t*>(a);
    return base_ != nullptr && b >= base_ && b < base_ + size_;
  }
  void Protect(int prot) const {
    if (base_ != nullptr) mprotect(base_, size_, prot);
  }
  // False removes every access (PROT_NONE), so any read or write by any thread faults into OnSegv.
  void Allow(bool access) const { Protect(access ? PROT_READ | PROT_WRITE : PROT_NONE); }

 private:
  size_t size_;
  uint8_t* base_;
};

// The two ways of seeing each store into the cell; each test runs once per way.
enum class Seeing { kWatchpoint, kSingleStep };

// Gives each parameter a readable test-name suffix.
std::string SeeingName(const ::testing::TestParamInfo<Seeing>& info) {
  return info.param == Seeing::kWatchpoint ? "HardwareWatchpoint" : "ReadOnlyPageAndTrapFlag";
}

// Every value stored into the cell, in order, taken in a synchronous SIGTRAP after the store.
// Once a final code is stored the record, its image block and the cell lose all access; a
// later touch by any thread is noted (and access given back so that it completes).
struct Watched {
  Seeing seeing = Seeing::kWatchpoint;
  // Record, image block and cell page, in that order; sealing takes access away from all three,
  // and a late touch on any of them is reported.
  const Pages* areas[3] = {};
  const Pages* cellPage = nullptr;
  uint16_t* cell = nullptr;
  // Holds the first 512 values seen. Later stores still raise count, so Values() clamps to this
  // capacity.
  uint16_t values[512] = {};
  std::atomic<int> count{0};
  // Set only once the probe store can be seen, and cleared by Release. OnTrap ignores every trap
  // while it is false.
  std::atomic<bool> active{false};
  // Set by OnSegv when it lets one store through. The next SIGTRAP is then the step that follows
  // that store, and no other trap counts.
  std::atomic<bool> stepping{false};
  // Set by the first final code. OnSegv clears it at the first late touch, so only that first
  // touch is recorded.
  std::atomic<bool> sealed{false};
  // First faulting address after sealing; compare_exchange keeps the earliest one.
  std::atomic<const void*> late{nullptr};
  struct sigaction oldTrap {};
  struct sigaction oldSegv {};
};
// The signal handlers take no user pointer, so they reach the watch through this global. CellWatch
// sets it and its destructor clears it.
Watched* g_watched = nullptr;

// The trap flag in the saved EFLAGS: with it set, the CPU raises SIGTRAP after executing one
// instruction.
constexpr greg_t kTrapFlag = 0x100;

void AllowAll(bool access) {
  // Applies the same access to record, image and cell page. It is called from signal handlers, and
  // mprotect is a plain system call.
  for (const Pages* a : g_watched->areas) a->Allow(access);
}

// Runs after a store has completed, so the cell already holds the stored value. It records that
// value and then either seals everything or re-arms the single-step trap.
void NoteStore() {
  Watched& w = *g_watched;
  // The cell is a plain uint16_t that the export writes; atomic_ref reads it without changing its
  // type.
  const uint16_t v = std::atomic_ref<uint16_t>(*w.cell).load(std::memory_order_relaxed);
  const int n = w.count.fetch_add(1);
  if (n < static_cast<int>(std::size(w.values))) w.values[n] = v;
  // A value at or above TVX_RESULT_SUCCESS counts as a final code. exchange seals only on the
  // first one, so a second final code is still recorded as a value.
  if (v >= TVX_RESULT_SUCCESS && !w.sealed.exchange(true)) {
    AllowAll(false);
  } else if (w.seeing == Seeing::kSingleStep && !w.sealed.load()) {
    // In single-step mode, the page goes back to read-only so that the next store faults and is
    // seen too. Once sealed, the page is already PROT_NONE and must stay so.
    w.cellPage->Protect(PROT_READ);
  }
}

// Shared SIGTRAP handler for both ways; traps that arrive while the watch is inactive are ignored.
void OnTrap(int, siginfo_t* info, void* context) {
  if (g_watched == nullptr || !g_watched->active.load()) return;
  Watched& w = *g_watched;
  if (w.seeing == Seeing::kWatchpoint) {
    // Only the perf watchpoint's synchronous signal carries TRAP_PERF; any other SIGTRAP is not a
    // store into the cell.
    if (info->si_code == TRAP_PERF) NoteStore();
    return;
  }
#if defined(__x86_64__)
  // Without a pending step, this trap belongs to something else, and handling it would count a
  // store that never happened.
  if (!w.stepping.exchange(false)) return;
  // Clears the flag in the context that the kernel restores, so execution goes on normally after
  // this one step.
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
  NoteStore();
#else
  (void)context;
#endif
}

// Handles faults in two cases: a touch after sealing, and (single-step on x86-64) a store into the
// read-only cell.
void OnSegv(int, siginfo_t* info, void* context) {
  if (g_watched == nullptr) return;
  Watched& w = *g_watched;
  if (w.sealed.load()) {
    for (const Pages* a : w.areas) {
      if (!a->Holds(info->si_addr)) continue;
      const void* none = nullptr;
      // Only the first late address is kept; a later touch cannot overwrite it.
      w.late.compare_exchange_strong(none, info->si_addr);
      // Unseals and restores access, so the faulting instruction runs again and completes when the
      // handler returns; otherwise the export thread would fault forever.
      w.sealed = false;
      AllowAll(true);
      return;
    }
  }
#if defined(__x86_64__)
  // A store into the read-only cell: let this one instruction through, then read what it wrote.
  if (w.active.load() && w.seeing == Seeing::kSingleStep && w.cellPage->Holds(info->si_addr)) {
    // Opens the page for exactly one store. NoteStore protects it again after the step.
    w.cellPage->Protect(PROT_READ | PROT_WRITE);
    w.stepping = true;
    // Returning restarts the faulting store with the trap flag set, so OnTrap runs right after
    // that store has retired.
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
    return;
  }
#else
  (void)context;
#endif
  // Not ours: the fault comes again under the previous handler.
  sigaction(SIGSEGV, &w.oldSegv, nullptr);
}

// Installs both handlers, arms one way of seeing, proves it on a probe store, and exposes what was
// seen. Construct it after all setup stores and call Release before touching the record again.
class CellWatch {
 public:
  CellWatch(Seeing seeing, const Pages& record, const Pages& image, const Pages& cellPage) {
    w_.seeing = seeing;
    w_.areas[0] = &record;
    w_.areas[1] = &image;
    w_.areas[2] = &cellPage;
    w_.cellPage = &cellPage;
    w_.cell = reinterpret_cast<uint16_t*>(cellPage.data());
    g_watched = &w_;
    struct sigaction sa {};
    // SA_NODEFER leaves each signal unmasked while its own handler runs.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sa.sa_sigaction = OnTrap;
    sigaction(SIGTRAP, &sa, &w_.oldTrap);
    sa.sa_sigaction = OnSegv;
    sigaction(SIGSEGV, &sa, &w_.oldSegv);
    if (seeing == Seeing::kWatchpoint) {
      perf_event_attr attr;
      std::memset(&attr, 0, sizeof attr);
      attr.type = PERF_TYPE_BREAKPOINT;
      attr.size = sizeof attr;
      // A user-space write breakpoint over the cell's two bytes. A sample_period of 1 signals on
      // every hit, and sigtrap makes that signal a synchronous SIGTRAP with si_code TRAP_PERF.
      attr.bp_type = HW_BREAKPOINT_W;
      attr.bp_addr = reinterpret_cast<uintptr_t>(w_.cell);
      attr.bp_len = HW_BREAKPOINT_LEN_2;
      attr.sample_period = 1;
      attr.sigtrap = 1;
      attr.remove_on_exec = 1;
      attr.exclude_kernel = 1;
      attr.exclude_hv = 1;
      // pid 0 and cpu -1 watch the calling thread on any CPU. On failure, errno names the reason
      // in the skip message.
      fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
      if (fd_ < 0) {
        unavailable_ = std::string("no hardware watchpoint here (perf_event_open: ") +
                       std::strerror(errno) + ")";
        return;
      }
    } else {
#if !defined(__x86_64__)
      unavailable_ = "stepping over a store with the trap flag is written for x86-64 only";
      return;
#endif
      // Makes the first store into the cell fault, which starts the step-over cycle in OnSegv.
      cellPage.Protect(PROT_READ);
    }
    // Set only after arming, so the probe below is the first store the handlers see.
    w_.active = true;
    // The probe: one plain store must be seen, with its value, before a result means anything.
    *static_cast<volatile uint16_t*>(w_.cell) = 0;
    // Exactly one store with value 0 must be recorded. Zero or two counts mean the mechanism
    // misses stores or counts them twice.
    if (w_.count.load() != 1 || w_.values[0] != 0) {
      unavailable_ = seeing == Seeing::kWatchpoint
                         ? "the hardware watchpoint opened but did not fire on a probe store"
                         : "a store into the read-only cell page was not stepped over and seen";
      Release();
      return;
    }
    // Discards the probe, so Values() holds only the export's stores.
    w_.count = 0;
  }
  ~CellWatch() {
    Release();
    sigaction(SIGTRAP, &w_.oldTrap, nullptr);
    sigaction(SIGSEGV, &w_.oldSegv, nullptr);
    g_watched = nullptr;
  }
  CellWatch(const CellWatch&) = delete;
  CellWatch& operator=(const CellWatch&) = delete;

  // Empty when stores are seen; else why not, for the skip message.
  [[nodiscard]] const std::string& Unavailable() const { return unavailable_; }
  // Access back for the caller, who owns the record again once the export has returned.
  void Release() {
    // Deactivated first, so that traps raised while tearing down are ignored.
    w_.active = false;
    // Closing the descriptor removes the watchpoint. fd_ = -1 lets Release run twice, once by the
    // test and again from the destructor.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    w_.sealed = false;
    // Also undoes the single-step mode's read-only cell page and any seal.
    AllowAll(true);
  }
  [[nodiscard]] std::vector<uint16_t> Values() const {
    // Clamps to the 512 values stored even when more stores were counted.
    const int n = std::min<int>(w_.count.load(), static_cast<int>(std::size(w_.values)));
    return {w_.values, w_.values + n};
  }
  [[nodiscard]] const void* Late() const { return w_.late.load(); }

 private:
  Watched w_;
  int fd_ = -1;
  std::string unavailable_;
};

class FinalStore : public ::testing::TestWithParam<Seeing> {};

// Each refused call must store TVX_RESULT_FAIL into the cell exactly once and must not touch the
// record or image afterwards.
TEST_P(FinalStore, RefusedRecordGetsItsCodeStoredOnce) {
  const Pages block(16);
  struct Case {
    const char* what;
    int32_t (*call)(WriterContext*);
    int32_t partIndex;
    uint8_t* image;
  } const cases[] = {
      {"CheckID without a part", CheckID, -1, block.data()},
      {"DumpTarget without a part", DumpTarget, -1, block.data()},
      {"DumpTarget without a block to fill", DumpTarget, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record and cell page for each case, so that one case's seal or late touch cannot
    // leak into the next.
    const Pages record(sizeof(WriterContext)), cellPage(sizeof(uint16_t));
    // Placement new puts the record inside the watched pages, so sealing makes the export's later
    // reads of it fault.
    auto& ctx = *new (record.data()) WriterContext{};
    ctx.PartIndex = c.partIndex;
    ctx.ImageData = c.image;
    ctx.Status = reinterpret_cast<uint16_t*>(cellPage.data());
    CellWatch watch(GetParam(), record, block, cellPage);
    // GTEST_SKIP returns from the whole test body, so if the first case cannot be watched, no case
    // runs.
    if (!watch.Unavailable().empty()) GTEST_SKIP() << watch.Unavailable();
    const int32_t code = c.call(&ctx);
    // Restores access before any check, since the checks and the Pages destructors need the
    // memory.
    watch.Release();
    EXPECT_EQ(code, TVX_RESULT_FAIL);
    EXPECT_EQ(watch.Values(), std::vector<uint16_t>{TVX_RESULT_FAIL})
        << "the cell must be written once, with the final code";
    EXPECT_EQ(watch.Late(), nullptr) << "the record was touched after its final code";
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, FinalStore,
                         ::testing::Values(Seeing::kWatchpoint, Seeing::kSingleStep), SeeingName);

using tolvarex::sim::FaultPlan;
using tolvarex::sim::VirtualWriter;
namespace cmd = tolvarex::link::cmd;

struct Row {
  std::string what;
  int32_t (*call)(WriterContext*);
  std::function<void(VirtualWriter&, WriterContext&)> arrange;
  int32_t code;
};

class EveryExport : public ::testing::TestWithParam<Seeing> {
 protected:
  // Each test starts from an empty directory, so no file from an earlier run can make a load row
  // pass.
  EveryExport() {
    dir = std::filesystem::path(::testing::TempDir()) / "final_store";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // Host hooks installed by a row's arrange step must not outlive the test.
  ~EveryExport() override { SetHostHooks(nullptr); }

  static void Hooks(int32_t (*ask)(void*, const char*),
                    int32_t (*save)(void*, const char*, const char*, const char*, char*, uint32_t),
                    void* user = nullptr) {
    // Fields left unset stay zero, so only the given callbacks are installed.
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
// Copies the std::string behind user into the host's path buffer; snprintf cuts it to size and
// terminates it.
int32_t SaveTo(void* user, const char*, const char*, const char*, char* path, uint32_t size) {
  std::snprintf(path, size, "%s", static_cast<const std::string*>(user)->c_str());
  return 1;
}
int32_t SaveThrows(void*, const char*, const char*, const char*, char*, uint32_t) {
  throw std::runtime_error("save dialog broke");
}

// Builds a default FaultPlan and lets f change only the fields a row needs.
FaultPlan Plan(const std::function<void(FaultPlan&)>& f) {
  FaultPlan p;
  f(p);
  return p;
}

// Runs every export under one of 102 rows (seven per chip operation, ten operations, plus 32 rows
// of its own) and checks the same property on each: the returned code is the last value stored,
// exactly one stored value is final, and nothing touches the record afterwards.
TEST_P(EveryExport, FinalCodeIsStoredOnceAndIsTheLastAccessToTheRecord) {
  using Arrange = std::function<void(VirtualWriter&, WriterContext&)>;
  const Arrange none = [](VirtualWriter&, WriterContext&) {};
  const auto plan = [](std::function<void(FaultPlan&)> f) -> Arrange {
    return [f](VirtualWriter& w, WriterContext&) { w.SetFaultPlan(Plan(f)); };
  };
  const auto noPart = [](VirtualWriter&, WriterContext& c) { c.PartIndex = -1; };
  // Static, so that captureless lambdas can name it and its address stays valid as the hooks' user
  // pointer.
  static std::string savePath;
  savePath = (dir / "p.avj").string();
  // Saves a project before the watch starts, then points ProjectPath at it, so the load rows find
  // a file. The save's own stores are not counted.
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
    // With no arrange step, the default record (part 0, 300 image bytes) is expected to pass each
    // operation.
    rows.push_back({n + " pass", op.call, none, TVX_RESULT_SUCCESS});
    rows.push_back({n + " no part", op.call, noPart, TVX_RESULT_FAIL});
    rows.push_back({n + " no writer", op.call, plan([](FaultPlan& p) { p.noWriter = true; }),
                    TVX_RESULT_NO_WRITER});
    // No hook is installed here, so nothing answers the update question; the row expects
    // UPDATE_DECLINED.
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
    // A host callback that throws must still end in one stored TVX_RESULT_FAIL.
    rows.push_back({n + " host question throws", op.call,
                    [](VirtualWriter& w, WriterContext&) {
                      w.SetFirmware({0x80030000, 0x0100, 4});
                      EveryExport::Hooks(Throws, nullptr);
                    },
                    TVX_RESULT_FAIL});
  }
  // Returns an arrange step that makes the simulated writer refuse command k.
  const auto refuse = [&](tolvarex::link::CommandKey k) {
    return plan([k](FaultPlan& p) { p.refuseCommand = k; });
  };
  const auto shortRead = [&](tolvarex::link::CommandKey k) {
    return plan([k](FaultPlan& p) { p.shortReadsAfter = k; });
  };
  const auto missingImage = [](VirtualWriter&, WriterContext& c) { c.ImageData = nullptr; };
  // Rows for single operations. The "ReadOffLineModeInfo pass" row runs OffLineMode inside its
  // arrange step, so a stored record exists before the watched call.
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
  // Both lists run through the same loop below.
  rows.insert(rows.end(), own.begin(), own.end());

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The image block is 65536 bytes, but only the first 300 are used as the image.
    const Pages record(sizeof(WriterContext)), image(65536), cellPage(sizeof(uint16_t));
    ASSERT_NE(record.data(), nullptr);
    // Value-initialised in place, so every field starts at zero except those set below.
    auto& ctx = *new (record.data()) WriterContext{};
    auto* cell = reinterpret_cast<uint16_t*>(cellPage.data());
    ctx.PartIndex = 0;
    ctx.ImageData = image.data();
    ctx.ImageLength = 300;
    // The byte pattern i*7 is truncated to 8 bits; for example, i = 40 gives 280, which is stored
    // as 24.
    for (uint32_t i = 0; i < ctx.ImageLength; ++i) image.data()[i] = static_cast<uint8_t>(i * 7);
    ctx.Status = cell;
    // Clears hooks left by the previous row before this row's arrange step sets its own.
    SetHostHooks(nullptr);
    VirtualWriter writer{clock, tolvarex::link::kWriterVendorId};
    writer.SetTiming(tolvarex::sim::TimingModel::FullSpeed());
    const tolvarex::backends::ScopedLinkOverride link{writer, clock};
    // Verify passes by default only if the chip already holds the image. "Verify byte differs"
    // then sets flash[0] to 0x5A, where image[0] is 0.
    if (row.call == Verify) {
      std::copy_n(image.data(), ctx.ImageLength, writer.chip().flash.begin());
    }
    row.arrange(writer, ctx);

    // Created after arrange, so stores made while arranging (saves, a prior OffLineMode) are not
    // counted.
    CellWatch watch(GetParam(), record, image, cellPage);
    if (!watch.Unavailable().empty()) GTEST_SKIP() << watch.Unavailable();
    const int32_t code = row.call(&ctx);
    watch.Release();

    EXPECT_EQ(code, row.code);
    const std::vector<uint16_t> stored = watch.Values();
    ASSERT_FALSE(stored.empty()) << "no code stored in the cell";
    EXPECT_EQ(stored.back(), code) << "the last store is not the returned code";
    // Progress values stay below TVX_RESULT_SUCCESS, so counting values at or above it counts
    // final codes.
    const auto finals = std::count_if(stored.begin(), stored.end(),
                                      [](uint16_t v) { return v >= TVX_RESULT_SUCCESS; });
    EXPECT_EQ(finals, 1) << "a final code stored more than once, or a progress value >= 101";
    if (const void* late = watch.Late(); late != nullptr) {
      const auto* at = static_cast<const uint8_t*>(late);
      // Reports which area was touched and the offset within it, using the first late address.
      const char* area = record.Holds(late) ? "record" : image.Holds(late) ? "image" : "cell";
      const uint8_t* base = record.Holds(late)  ? record.data()
                            : image.Holds(late) ? image.data()
                                                : cellPage.data();
      ADD_FAILURE() << "the " << area << " was touched at offset " << (at - base)
                    << " after the final code";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, EveryExport,
                         ::testing::Values(Seeing::kWatchpoint, Seeing::kSingleStep), SeeingName);

}  // namespace
