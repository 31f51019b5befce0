#pragma once
// A writer without hardware: the device side of the writer protocol (normal firmware, boot
// loader, sub-controller relay, the target chip and the off-line store) behind the HidBus
// interface. One instance is one device for its whole life, so what one export writes the next
// reads. Thread-safe: a test may read the log while an export runs on another thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/clock.h"
#include "link/hid.h"
#include "link/offline_record_layout.h"
#include "sim/boot_loader.h"
#include "sim/chip_model.h"
#include "sim/fault_plan.h"
#include "sim/sub_controller.h"
#include "sim/writer_state.h"

namespace tolvarex::sim {

// How long the writer works on each command, on its own clock. All zero (the default): every
// answer is ready at once. Status replies come in the order the work finishes.
struct TimingModel {
  uint32_t commandMs = 0;    // a command without other work, before its status
  uint32_t connectMs = 0;    // reaching and identifying the target
  uint32_t erasePageMs = 0;  // each erased page
  uint32_t programBlockMs =
      0;  // each programBlockBytes programmed or stored (the last counts whole)
  uint32_t programBlockBytes = 256;
  uint32_t readReportMs = 0;  // each feature read of target memory (up to 1024 bytes)

  // A writer on USB full speed: figures well inside the library's time limits.
  static TimingModel FullSpeed() { return {1, 20, 20, 3, 256, 1}; }
};

struct TrafficEntry {
  enum class Kind { FeatureOut, FeatureIn, InputIn };
  Kind kind;
  uint16_t productId;                 // what the writer was when it happened
  std::vector<uint8_t> bytes;         // as written, or as returned (report ID first); empty if none
  int result;                         // what the HidDevice call returned
  uint32_t limitMs = 0;               // input reads: the time limit asked
  std::optional<CommandKey> command;  // feature writes the writer took as a command packet
  size_t bufferSize = 0;              // reads: the length of the buffer the host offered
};

class VirtualWriter final : public link::HidBus {
 public:
  static constexpr uint16_t kInputReportLength = link::kWriterReports.input;
  static constexpr size_t kRecordReadSize = link::offline_record::kReadSize;

  // Waits (unanswered status reads, latency) run on this clock.
  explicit VirtualWriter(link::Clock& clock, uint16_t vendorId);
  ~VirtualWriter() override;

  [[nodiscard]] std::vector<link::HidDeviceInfo> Enumerate(uint16_t vendorId) override;
  [[nodiscard]] std::unique_ptr<link::HidDevice> Open(const link::HidDeviceInfo& info) override;
  // Takes the stand-in firmware images a real writer is never sent.
  [[nodiscard]] bool IsVirtual() const override { return true; }
  [[nodiscard]] std::string UnusableReason() const override;
  // The state file is the writer: two processes on one file are two hands on one chip. Without
  // a state file the writer is this process's alone.
  [[nodiscard]] std::vector<std::string> OwnershipKeys(
      const link::HidDeviceInfo& info) const override;
  // From now on no discovery finds this writer, and says why: its set-up (a state file, a fault
  // plan) was refused, and going on without it would pass off another writer as the one asked
  // for. The first reason stays.
  void RefuseUse(std::string why);

  void SetFaultPlan(const FaultPlan& plan);
  // Another HID interface of the same vendor, enumerated before the writer; its I/O fails.
  void AddForeignDevice(uint16_t productId);

  void SetFirmware(const FirmwareInfo& firmware);
  [[nodiscard]] FirmwareInfo Firmware() const;
  // What a completed update installs (main firmware: version and core; sub-controller: sub).
  void SetUpdateFirmware(const FirmwareInfo& firmware);
  // The status every reply to this command carries, in place of the writer's own.
  void SetStatusOverride(CommandKey command, uint16_t status);
  void ClearStatusOverrides();
  // The path and USB serial number this writer enumerates under (default "sim:writer", none), so
  // one process can stand in for one of several writers. Its boot loader reports no serial.
  void SetIdentity(std::string path, std::string serial);
  // Delay on the writer's clock before each report is handled.
  void SetLatencyMs(uint32_t ms);
  void SetTiming(const TimingModel& timing);
  // The sum of the modelled work and report latencies so far, on the writer's clock.
  [[nodiscard]] uint64_t ModelledMs() const;

  // Strict (the default): every report is checked against what its endpoint takes (report ID,
  // length, fixed fields, zero tails, connect fields against the catalogue, addresses and
  // counts). A report that fails is handled as a real writer would: one of the wrong shape is
  // refused (-1), one of the right shape is taken and ignored, so no answer follows. Each is
  // recorded in Violations(). Off: only what the writer needs to answer is looked at.
  void SetStrict(bool strict);
  [[nodiscard]] std::vector<std::string> Violations() const;
  void ClearViolations();

  // The chip and the off-line store; change them only while no export runs.
  ChipModel& chip() { return state_.chip; }
  [[nodiscard]] std::optional<std::vector<uint8_t>> OffLineRecord() const;
  [[nodiscard]] std::vector<uint8_t> OffLineImage() const;
  [[nodiscard]] uint32_t OffLineImageAddress() const;
  // As stand-alone production does: the current serial number and count of the stored record. False
  // when no record long enough is stored.
  bool AdvanceOffLineCounters(uint32_t currentNumber, uint16_t currentCount);

  void Unplug();
  // Back on the bus as the normal writer, with no pending reply.
  void Replug();
  [[nodiscard]] uint16_t ProductId() const;

  [[nodiscard]] std::vector<TrafficEntry> Traffic() const;
  // Bytes 1.. of every feature write taken as a command packet, in order.
  [[nodiscard]] std::vector<std::vector<uint8_t>> CommandPackets() const;
  [[nodiscard]] bool CommandSent(CommandKey command) const;
  void ClearTraffic();
  [[nodiscard]] uint32_t HandlesOpened() const;
  [[nodiscard]] uint32_t HandlesClosed() const;
  [[nodiscard]] uint32_t Enumerations() const;

  // Chip, firmware versions and off-line store. A file or block that fails any check leaves the
  // writer fresh and returns false.
  [[nodiscard]] std::vector<uint8_t> SerializeState() const;
  bool DeserializeState(std::span<const uint8_t> bytes);
  [[nodiscard]] bool SaveState(const std::string& path) const;
  bool LoadState(const std::string& path);
  // Loads the file now and saves the state to it whenever a handle closes. A file that is there
  // but cannot be read is neither used nor replaced: the writer refuses use (RefuseUse), and
  // false is returned.
  bool UseStateFile(const std::string& path);

 private:
  class Device;
  class ForeignDevice;
  friend class Device;
  friend class ForeignDevice;
  enum class Mode { Writer, BootLoader, Gone };

  // One input report on its way to the host: it can be read from readyAt on, and stays queued
  // until it is read (the host's driver keeps up to kInputQueueDepth).
  struct QueuedInput {
    CommandKey command;
    uint8_t token;
    uint16_t status;
    uint64_t readyAt;
  };
  static constexpr size_t kInputQueueDepth = 64;
  struct PendingRead {
    CommandKey command;
    std::vector<uint8_t> data;
    size_t at = 0;
  };
  struct BulkIn {
    CommandKey command;
    uint8_t token;
    uint32_t address;
    uint32_t count;
    uint16_t sum;
    uint32_t reports = 0;
    std::vector<uint8_t> data;
    // On the writer's clock: the gap that drops the transfer counts from here.
    uint64_t lastHeardAt = 0;
  };

  int DeviceSend(uint32_t generation, std::span<const uint8_t> report);
  // Gives up a bulk transfer that has heard nothing for link::kUnfinishedTransferDropMs.
  void DropStalledBulk();
  int DeviceGet(uint32_t generation, std::span<uint8_t> report);
  int DeviceRead(uint32_t generation, std::span<uint8_t> buffer, uint32_t timeoutMs);
  void DeviceClosed();
  void ForeignOpenedOrClosed(bool opened);

  [[nodiscard]] bool Alive(uint32_t generation) const;
  [[nodiscard]] uint16_t ProductIdLocked() const;
  void CountTransfer();
  void Restart(Mode mode);
  void HandleCommand(const link::CommandPacket& packet, std::span<const uint8_t> bytes);
  void FinishBulk();
  void HandleRelay(const link::CommandPacket& packet, std::span<const uint8_t> bytes);
  void HandleBootLoaderReport(std::span<const uint8_t> payload);
  void QueueStatus(CommandKey command, uint8_t token, uint16_t status, uint32_t count);
  [[nodiscard]] uint32_t WorkMs(CommandKey command, uint32_t count) const;
  void Violation(std::string what);
  // Records a broken rule (a strict_rules text); true when there is one.
  bool Broken(std::string why);
  // Why the last device call that returned -1 failed.
  [[nodiscard]] std::string DeviceError() const;
  void Spend(uint32_t ms);
  [[nodiscard]] uint16_t Overridden(CommandKey command, uint16_t own) const;
  void QueueRead(CommandKey command, std::vector<uint8_t> data);

  mutable std::mutex mutex_;
  link::Clock& clock_;
  uint16_t vendorId_;
  FaultPlan plan_;
  std::vector<uint16_t> foreign_;

  WriterState state_;
  FirmwareInfo updateFirmware_;
  std::vector<std::pair<CommandKey, uint16_t>> statusOverrides_;
  std::atomic<uint32_t> latencyMs_{0};
  TimingModel timing_;
  std::atomic<uint64_t> modelledMs_{0};
  bool strict_ = true;
  std::vector<std::string> violations_;
  std::string deviceError_;

  Mode mode_ = Mode::Writer;
  bool unplugged_ = false;
  uint64_t absentUntil_ = 0;  // on the writer's clock: restarting after an update
  uint32_t generation_ = 1;
  std::deque<QueuedInput> input_;
  uint64_t busyUntil_ = 0;
  std::optional<PendingRead> read_;
  std::optional<BulkIn> bulk_;
  SubController sub_;
  BootLoader boot_;

  uint32_t featureWrites_ = 0;
  uint32_t featureReads_ = 0;
  uint32_t transfers_ = 0;
  uint32_t connects_ = 0;

  std::vector<TrafficEntry> traffic_;
  uint32_t handlesOpened_ = 0;
  uint32_t handlesClosed_ = 0;
  uint32_t enumerations_ = 0;
  std::string stateFile_;
  std::string unusable_;
  std::string path_;
  std::string serial_;
};

}  // namespace tolvarex::sim
