/*
 * Plays the writer's device side behind HidBus: Enumerate and Open hand out Device handles stamped
 * with the current generation, and each handle call lands in DeviceSend, DeviceGet or DeviceRead
 * under one mutex. A feature write is a command packet (HandleCommand), a data piece of an open
 * bulk transfer (collected in bulk_ until FinishBulk), or a boot-loader block, depending on mode_
 * and bulk_. Answers wait in two places: read_ for feature reads, queued by QueueRead, and input_
 * for status input reports, queued by QueueStatus with a ready time from WorkMs and busyUntil_.
 * Restart, Unplug and the fault plan bump generation_, after which older handles get -1. Every
 * call is logged in traffic_, and the chip, firmware and off-line store are saved to the state
 * file whenever a handle closes.
 */
#include "sim/virtual_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/wide_text.h"
#include "core/bytes.h"
#include "link/offline_record_layout.h"
#include "sim/state_codec.h"
#include "sim/strict_rules.h"

namespace tolvarex::sim {

namespace {

namespace cmd = link::cmd;

// Status queued for a command key HandleCommand does not know; a status override for that key
// still replaces it.
constexpr uint16_t kUnknownCommandStatus = 0x7F;
// Report lengths of the endpoints, report ID included.
constexpr size_t kWriterFeatureOut = link::kWriterReports.featureOut;
// Used both to check boot-loader writes and to cut the buffer a boot-loader feature read is served
// into.
constexpr size_t kBootReport = link::kBootLoaderReports.featureOut;
// Reads of flash or the record never hand out more than this, however large the asked count.
constexpr uint32_t kMaxReadBack = 1u << 20;
// SetIdentity falls back to this path when it is given an empty one.
const std::string kWriterPath = "sim:writer";
// Foreign devices enumerate as this prefix plus their index; Open recognises any path with the
// prefix, whatever the index.
const std::string kForeignPrefix = "sim:foreign:";
// Error text for any call on a handle whose generation is stale or whose device is absent.
const char* const kGone = "the writer is no longer on the bus";

// Key under which the boot loader's sum reply is queued, so read faults can aim at it.
constexpr CommandKey kBootSumReply{link::kBootImageDone, 0};

// How long the library waits for this command's status: a reply later than this is late.
uint32_t ReplyLimitOf(CommandKey key, uint32_t count) {
  // Erase limits grow with the page count, through the command's own rule.
  if (key == cmd::ErasePages::kKey) return cmd::ErasePages{count}.ReplyLimitMs();
  if (key == cmd::ProgramFlash::kKey || key == cmd::StoreOffLineImage::kKey ||
      key == cmd::StoreOffLineInfo::kKey) {
    // Transfers get a limit that grows with their byte count; anything else gets the short reply
    // limit.
    return link::TransferLimitMs(count);
  }
  return link::kShortReplyMs;
}

// Returns min(count, kMaxReadBack) bytes from `at` on; bytes past the end of `from` stay 0xFF. For
// example, a 4-byte source with at 2 and count 5 gives from[2], from[3], FF, FF, FF.
std::vector<uint8_t> PaddedCopy(std::span<const uint8_t> from, uint64_t at, uint32_t count) {
  std::vector<uint8_t> out(std::min(count, kMaxReadBack), 0xFF);
  // `at` is 64-bit, so an address beyond the source only yields 0xFF bytes.
  for (size_t i = 0; i < out.size() && at + i < from.size(); ++i) out[i] = from[at + i];
  return out;
}

// Turns a fixed-size encoded reply into the vector QueueRead takes.
template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// Handle on the writer: it keeps the generation it was opened under and passes it with every call,
// so once the writer restarts or unplugs the handle only gets -1. It holds a reference, so it must
// not outlive its VirtualWriter.
class VirtualWriter::Device final : public link::HidDevice {
 public:
  Device(VirtualWriter& writer, uint32_t generation) : writer_(writer), generation_(generation) {}
  // Closing counts the handle and, when a state file is set, saves the state.
  ~Device() override { writer_.DeviceClosed(); }
  int SendFeatureReport(std::span<const uint8_t> report) override {
    return writer_.DeviceSend(generation_, report);
  }
  int GetFeatureReport(std::span<uint8_t> report) override {
    return writer_.DeviceGet(generation_, report);
  }
  int ReadInputReport(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
    return writer_.DeviceRead(generation_, buffer, timeoutMs);
  }
  [[nodiscard]] uint16_t InputReportLength() const override { return kInputReportLength; }
  [[nodiscard]] std::string LastErrorText() const override { return writer_.DeviceError(); }

 private:
  VirtualWriter& writer_;
  uint32_t generation_;
};

// Handle on a foreign interface: every I/O call fails, and only opens and closes are counted.
class VirtualWriter::ForeignDevice final : public link::HidDevice {
 public:
  explicit ForeignDevice(VirtualWriter& writer) : writer_(writer) {
    writer_.ForeignOpenedOrClosed(true);
  }
  ~ForeignDevice() override { writer_.ForeignOpenedOrClosed(false); }
  int SendFeatureReport(std::span<const uint8_t>) override { return -1; }
  int GetFeatureReport(std::span<uint8_t>) override { return -1; }
  int ReadInputReport(std::span<uint8_t>, uint32_t) override { return -1; }
  [[nodiscard]] uint16_t InputReportLength() const override { return 9; }

 private:
  VirtualWriter& writer_;
};

VirtualWriter::VirtualWriter(link::Clock& clock, uint16_t vendorId)
    : clock_(clock), vendorId_(vendorId), path_(kWriterPath) {}

void VirtualWriter::SetIdentity(std::string path, std::string serial) {
  std::lock_guard lock(mutex_);
  path_ = path.empty() ? kWriterPath : std::move(path);
  serial_ = std::move(serial);
}

VirtualWriter::~VirtualWriter() = default;

// Counts every call, even one for another vendor. Foreign devices come first, then the writer
// unless the plan hides it, it is unplugged, it is Gone, or its post-update absence has not run
// out.
std::vector<link::HidDeviceInfo> VirtualWriter::Enumerate(uint16_t vendorId) {
  std::lock_guard lock(mutex_);
  ++enumerations_;
  std::vector<link::HidDeviceInfo> found;
  if (vendorId != vendorId_) return found;
  for (size_t i = 0; i < foreign_.size(); ++i) {
    found.push_back({kForeignPrefix + std::to_string(i), vendorId_, foreign_[i]});
  }
  // The product ID and serial follow the mode, so after an update command the same path enumerates
  // as the boot loader.
  if (!plan_.noWriter && !unplugged_ && mode_ != Mode::Gone && clock_.NowMs() >= absentUntil_) {
    // The boot loader is a device of its own: it does not report the writer's serial number.
    found.push_back({path_, vendorId_,
                     mode_ == Mode::Writer ? link::kWriterProductId : link::kBootLoaderProductId,
                     mode_ == Mode::Writer ? serial_ : std::string()});
  }
  return found;
}

std::unique_ptr<link::HidDevice> VirtualWriter::Open(const link::HidDeviceInfo& info) {
  std::unique_lock lock(mutex_);
  // ForeignDevice's constructor locks mutex_ itself, so the lock is released first; std::mutex is
  // not recursive and keeping it would deadlock.
  if (info.path.starts_with(kForeignPrefix)) {
    lock.unlock();
    return std::make_unique<ForeignDevice>(*this);
  }
  // The writer handle opens only under the current path and while the current generation is alive;
  // otherwise there is no handle.
  if (info.path != path_ || !Alive(generation_)) return nullptr;
  ++handlesOpened_;
  // Status reports still queued for an earlier handle are not delivered to the new one.
  input_.clear();  // input reports queue per open handle; a new one starts empty
  return std::make_unique<Device>(*this, generation_);
}

void VirtualWriter::ForeignOpenedOrClosed(bool opened) {
  std::lock_guard lock(mutex_);
  ++(opened ? handlesOpened_ : handlesClosed_);
}

void VirtualWriter::DeviceClosed() {
  std::lock_guard lock(mutex_);
  ++handlesClosed_;
  // A save failure is only printed; the close itself still goes ahead.
  if (!stateFile_.empty() && !SaveStateFile(stateFile_, state_)) {
    std::fprintf(stderr, "virtual writer: cannot save the state to %s\n", stateFile_.c_str());
  }
}

bool VirtualWriter::Alive(uint32_t generation) const {
  // A handle is alive only if it is of the current generation and the writer is on the bus in a
  // mode other than Gone.
  return generation == generation_ && !unplugged_ && !plan_.noWriter && mode_ != Mode::Gone;
}

void VirtualWriter::CountTransfer() {
  ++transfers_;
  // Fires once, on the transfer whose count equals the plan's number; SetFaultPlan restarts the
  // count. With 3, the third call still returns its own result and the fourth gets -1.
  if (plan_.unplugAfterTransfers && transfers_ == *plan_.unplugAfterTransfers) {
    unplugged_ = true;
    ++generation_;
  }
}

void VirtualWriter::Restart(Mode mode) {
  // The new generation kills every open handle; pending replies, bulk data and sub-controller and
  // boot-loader progress go, while state_ (chip, firmware, store) stays.
  ++generation_;
  mode_ = mode;
  input_.clear();
  busyUntil_ = 0;
  read_.reset();
  bulk_.reset();
  sub_ = {};
  boot_ = {};
}

int VirtualWriter::DeviceSend(uint32_t generation, std::span<const uint8_t> report) {
  // The latency is spent before the lock is taken, so the wait does not hold the mutex.
  if (const uint32_t ms = latencyMs_.load(); ms > 0) Spend(ms);
  std::lock_guard lock(mutex_);
  TrafficEntry entry{TrafficEntry::Kind::FeatureOut,
                     ProductIdLocked(),
                     {report.begin(), report.end()},
                     -1,
                     0,
                     std::nullopt};
  // Calls on a dead handle or with an empty report are logged but do not count as transfers for
  // the fault plan.
  if (!Alive(generation) || report.empty()) {
    traffic_.push_back(std::move(entry));
    deviceError_ = kGone;
    return -1;
  }
  // Lets the end of the call tell a strict refusal, whose reason is already in deviceError_, from
  // a plan refusal.
  const size_t violationsBefore = violations_.size();
  // Dropped first, so a report arriving after the gap is read as a new command instead of data.
  DropStalledBulk();
  ++featureWrites_;
  // The plan refuses the Nth feature write counted since SetFaultPlan.
  bool refused = plan_.refuseFeatureWrite == featureWrites_;
  const size_t length = mode_ == Mode::BootLoader ? kBootReport : kWriterFeatureOut;
  // The endpoint stalls a report of another ID or length; the firmware never sees it.
  if (strict_ && !refused && Broken(CheckFeatureWrite(report, length))) refused = true;
  const auto payload = link::ReportData(report);
  if (refused) {
    // A plan-refused report still counts as one of the transfer's reports but adds no data; a
    // strict refusal drops the whole transfer.
    if (bulk_) {
      if (plan_.refuseFeatureWrite == featureWrites_) {
        ++bulk_->reports;
      } else {
        bulk_.reset();
      }
    } else if (mode_ == Mode::Writer) {
      // The refused command's key is still logged, but CommandSent ignores it because its result
      // is -1.
      const auto packet = link::DecodeCommandPacket(payload);
      if (packet) entry.command = packet->header.key;
    }
  } else if (mode_ == Mode::BootLoader) {
    // In boot-loader mode every accepted write goes to the boot loader, never to command decoding.
    HandleBootLoaderReport(payload);
  } else if (bulk_) {
    // Reports are numbered from 1 before the comparison, so a plan entry {ProgramFlash, 2} refuses
    // the second data report of a program transfer.
    ++bulk_->reports;
    if (plan_.refuseBulkReport && plan_.refuseBulkReport->command == bulk_->command &&
        plan_.refuseBulkReport->report == bulk_->reports) {
      // Never seen by the writer: it waits for the rest until the gap drops the transfer.
      refused = true;
    } else {
      // Only accepted data restarts the gap that DropStalledBulk measures.
      bulk_->lastHeardAt = clock_.NowMs();
      // Only the bytes still missing are taken, and padding in the last report is dropped: with
      // count 100 and 64-byte payloads, the first report gives 64, the second 36 and then
      // FinishBulk runs.
      const size_t take = std::min<size_t>(bulk_->count - bulk_->data.size(), payload.size());
      // A data report that fails the strict checks drops the whole transfer, so no status ever
      // follows.
      if (strict_ && Broken(CheckDataReport(bulk_->command, payload, take))) {
        bulk_.reset();
      } else {
        bulk_->data.insert(bulk_->data.end(), payload.begin(),
                           payload.begin() + static_cast<ptrdiff_t>(take));
        if (bulk_->data.size() == bulk_->count) FinishBulk();
      }
    }
  } else if (const auto packet = link::DecodeCommandPacket(payload)) {
    // The key is logged before the plan or strict checks decide, so even refused and ignored
    // commands show in CommandPackets.
    entry.command = packet->header.key;
    refused = plan_.refuseCommand == packet->header.key;
    // A command that fails the strict checks is taken (the write succeeds) but ignored, so no
    // answer follows.
    if (!refused && !(strict_ && Broken(CheckCommand(payload, state_.chip)))) {
      HandleCommand(*packet, payload);
    }
  } else if (strict_) {
    // The write still succeeds; with strict off such a report is taken silently.
    Violation("feature write that is neither a command packet nor expected data");
  }
  entry.result = refused ? -1 : static_cast<int>(report.size());
  traffic_.push_back(std::move(entry));
  // Counted after the log entry, so an unplug triggered by this transfer first affects the next
  // call.
  CountTransfer();
  // A strict reason already in deviceError_ is kept rather than replaced by the plan text.
  if (refused && violations_.size() == violationsBefore) deviceError_ = "refused (fault plan)";
  return refused ? -1 : static_cast<int>(report.size());
}

void VirtualWriter::DropStalledBulk() {
  if (!bulk_) return;
  const uint64_t now = clock_.NowMs();
  // lastHeardAt can lie in the future (settle time of an off-line image store); the first test
  // keeps the unsigned difference from wrapping, so nothing is dropped before that moment.
  if (now >= bulk_->lastHeardAt && now - bulk_->lastHeardAt >= link::kUnfinishedTransferDropMs) {
    bulk_.reset();
  }
}

int VirtualWriter::DeviceGet(uint32_t generation, std::span<uint8_t> report) {
  if (const uint32_t ms = latencyMs_.load(); ms > 0) Spend(ms);
  std::unique_lock lock(mutex_);
  TrafficEntry entry{
      TrafficEntry::Kind::FeatureIn, ProductIdLocked(), {}, -1, 0, std::nullopt, report.size()};
  if (!Alive(generation) || report.empty()) {
    traffic_.push_back(std::move(entry));
    deviceError_ = kGone;
    return -1;
  }
  // Counted before the strict check, so the plan's Nth read includes reads refused as malformed.
  ++featureReads_;
  const bool bootLoader = mode_ == Mode::BootLoader;
  // A malformed read is logged and counted and gets -1; Violation has already set the error text.
  if (strict_ && Broken(CheckFeatureRead(report, bootLoader))) {
    traffic_.push_back(std::move(entry));
    CountTransfer();
    return -1;
  }
  // The boot loader's feature report is 65 bytes, whatever the buffer.
  const auto served = bootLoader ? report.first(std::min(report.size(), kBootReport)) : report;
  int result = -1;
  uint32_t workMs = 0;
  // Served only while a read is queued and has bytes left; otherwise the result stays -1.
  if (read_ && read_->at < read_->data.size()) {
    const auto data = link::MutableReportData(served);
    const size_t piece = std::min(read_->data.size() - read_->at, data.size());
    // A read is short when it is the plan's Nth feature read, or for every read answering the
    // plan's command.
    const bool isShort =
        plan_.shortFeatureRead == featureReads_ || plan_.shortReadsAfter == read_->command;
    // A short read gives half of the piece but the offset still moves past the whole piece; with a
    // 64-byte piece it hands out 32 bytes and returns kReportIdBytes + 32.
    const size_t give = isShort ? piece / 2 : piece;
    std::copy_n(read_->data.begin() + static_cast<ptrdiff_t>(read_->at), give, data.begin());
    if (!isShort) std::fill(data.begin() + static_cast<ptrdiff_t>(give), data.end(), 0);
    read_->at += piece;
    // A full read returns the whole served buffer, with the bytes after the data zeroed.
    result = static_cast<int>(isShort ? link::kReportIdBytes + give : served.size());
    entry.bytes.assign(served.begin(), served.begin() + result);
    // Only flash reads cost target work, and it is spent after the lock is released.
    if (read_->command == cmd::ReadFlash::kKey) workMs = timing_.readReportMs;
  }
  entry.result = result;
  traffic_.push_back(std::move(entry));
  CountTransfer();
  if (result < 0) deviceError_ = "nothing to read: no read command came before";
  lock.unlock();
  if (workMs > 0) Spend(workMs);
  return result;
}

int VirtualWriter::DeviceRead(uint32_t generation, std::span<uint8_t> buffer, uint32_t timeoutMs) {
  if (const uint32_t ms = latencyMs_.load(); ms > 0) Spend(ms);
  std::unique_lock lock(mutex_);
  TrafficEntry entry{TrafficEntry::Kind::InputIn,
                     ProductIdLocked(),
                     {},
                     -1,
                     timeoutMs,
                     std::nullopt,
                     buffer.size()};
  if (!Alive(generation) || buffer.empty()) {
    traffic_.push_back(std::move(entry));
    deviceError_ = kGone;
    return -1;
  }
  // A read whose buffer size fails the strict checks is logged, counted and refused.
  if (strict_ && Broken(CheckInputRead(buffer.size()))) {
    traffic_.push_back(std::move(entry));
    CountTransfer();
    return -1;
  }
  const uint64_t now = clock_.NowMs();
  // Only the front report is looked at, and the queue keeps the order QueueStatus gave it, which
  // busyUntil_ makes the order the work ends.
  if (input_.empty() || input_.front().readyAt > now + timeoutMs) {
    // Nothing arrives in time; whatever is on its way stays queued for a later read.
    entry.result = 0;
    traffic_.push_back(std::move(entry));
    CountTransfer();
    lock.unlock();
    clock_.SleepMs(timeoutMs);
    return 0;
  }
  // Nothing is consumed until this point, so a read that timed out leaves the status for a later
  // read: with readyAt now+50 and a 20 ms limit the read returns 0 after 20 ms.
  const QueuedInput next = input_.front();
  input_.pop_front();
  // The zero-filled array gives the status a fixed report length; a smaller buffer gets only its
  // first bytes.
  std::array<uint8_t, kInputReportLength> reply{};
  const auto status = link::EncodeStatusReport({next.token, next.command.code, next.status});
  std::copy(status.begin(), status.end(), reply.begin());
  const size_t n = std::min(buffer.size(), reply.size());
  std::copy_n(reply.begin(), n, buffer.begin());
  entry.bytes.assign(reply.begin(), reply.begin() + static_cast<ptrdiff_t>(n));
  entry.result = static_cast<int>(n);
  traffic_.push_back(std::move(entry));
  CountTransfer();
  lock.unlock();
  // The caller gets the report only after the clock reaches readyAt, so the modelled work time
  // passes on its side too.
  if (next.readyAt > now) clock_.SleepMs(static_cast<uint32_t>(next.readyAt - now));
  return static_cast<int>(n);
}

void VirtualWriter::QueueStatus(CommandKey command, uint8_t token, uint16_t status,
                                uint32_t count) {
  const uint64_t now = clock_.NowMs();
  // The writer does one thing at a time: this work starts when the previous one ends.
  const uint32_t work = WorkMs(command, count);
  // Work queues behind earlier work: with busyUntil_ 100, now 80 and 20 ms of work the status is
  // ready at 120.
  uint64_t readyAt = std::max(now, busyUntil_) + work;
  // Modelled work is added even when the plan swallows or delays the status.
  modelledMs_ += work;
  if (plan_.lateReplyTo && plan_.lateReplyTo->command == command) {
    // A late-reply plan moves the status beyond the library's limit for this command by lateByMs,
    // whatever the modelled work.
    readyAt = std::max(readyAt, now + ReplyLimitOf(command, count) + plan_.lateReplyTo->lateByMs);
  }
  // Set before the no-status check, so a swallowed status still keeps the writer busy for its
  // work.
  busyUntil_ = readyAt;
  if (plan_.noStatusTo == command) return;
  // Flipping every bit keeps the token different from the one sent.
  if (plan_.wrongTokenOn == command) token = static_cast<uint8_t>(token ^ 0xFF);
  // With kInputQueueDepth entries queued, the oldest is dropped to make room.
  if (input_.size() == kInputQueueDepth) input_.pop_front();  // the host's driver drops the oldest
  input_.push_back({command, token, status, readyAt});
}

uint32_t VirtualWriter::WorkMs(CommandKey command, uint32_t count) const {
  if (command == cmd::ConnectTarget::kKey) return timing_.connectMs;
  if (command == cmd::ErasePages::kKey) return timing_.commandMs + timing_.erasePageMs * count;
  if (command == cmd::ProgramFlash::kKey || command == cmd::StoreOffLineImage::kKey ||
      command == cmd::StoreOffLineInfo::kKey || command == cmd::WriteOptions::kKey) {
    // At least 1, so a programBlockBytes of 0 cannot divide by zero.
    const uint32_t block = std::max<uint32_t>(timing_.programBlockBytes, 1);
    // The last partial block counts whole: 300 bytes in 256-byte blocks costs commandMs plus two
    // programBlockMs.
    return timing_.commandMs + timing_.programBlockMs * ((count + block - 1) / block);
  }
  return timing_.commandMs;
}

// Callers run it without holding the mutex, since it sleeps on the clock.
void VirtualWriter::Spend(uint32_t ms) {
  modelledMs_ += ms;
  clock_.SleepMs(ms);
}

// The strict_rules checks return an empty text when the report passes.
bool VirtualWriter::Broken(std::string why) {
  if (why.empty()) return false;
  Violation(std::move(why));
  return true;
}

void VirtualWriter::Violation(std::string what) {
  deviceError_ = "refused: " + what;
  violations_.push_back(std::move(what));
}

std::string VirtualWriter::DeviceError() const {
  std::lock_guard lock(mutex_);
  return deviceError_;
}

// Returns the override for the command if one is set; SetStatusOverride keeps at most one per key.
uint16_t VirtualWriter::Overridden(CommandKey command, uint16_t own) const {
  for (const auto& [key, value] : statusOverrides_) {
    if (key == command) return value;
  }
  return own;
}

// Replaces any earlier pending read; DeviceGet serves it from offset 0.
void VirtualWriter::QueueRead(CommandKey command, std::vector<uint8_t> data) {
  read_ = PendingRead{command, std::move(data), 0};
}

void VirtualWriter::HandleCommand(const link::CommandPacket& packet,
                                  std::span<const uint8_t> bytes) {
  const CommandKey key = packet.header.key;
  const uint8_t token = packet.token;
  const uint32_t address = packet.header.address;
  const uint32_t count = packet.header.count;
  // Any command drops an unfinished read, so its remaining data can no longer be fetched.
  read_.reset();
  const auto overridden = [&](uint16_t own) { return Overridden(key, own); };

  if (key == cmd::QueryFirmware::kKey) {
    const FirmwareInfo& f = state_.firmware;
    QueueRead(key, Bytes(link::EncodeFirmwareReply({f.version, f.subVersion, f.coreSupport})));
  } else if (key == cmd::WriterFirmwareUpdate::kKey) {
    // The update target is taken from the packet's address field; a target other than the two
    // below is ignored.
    const uint8_t target = link::UpdateTargetOf(address);
    if (target == link::kUpdateWriterFirmware) {
      // Restarting kills the handle that sent the command; the boot loader appears as a new
      // device.
      Restart(plan_.bootLoaderNeverAppears ? Mode::Gone : Mode::BootLoader);
    } else if (target == link::kUpdateSubControllerFirmware) {
      sub_.StartUpdate();
    }
  } else if (key == cmd::SubControllerStatus::kKey) {
    QueueRead(key, Bytes(sub_.StatusReply()));
  } else if (key == cmd::RelayToSubController::kKey) {
    HandleRelay(packet, bytes);
  } else if (key == cmd::ConnectTarget::kKey) {
    // Counts connects since SetFaultPlan; the plan's connectStatuses answer the first N connects
    // in order, ahead of overrides and the part check. With {X, Y} the third connect goes by the
    // chip again.
    ++connects_;
    const auto connect = link::DecodeConnectPacket(bytes);
    // A connect packet that does not decode counts as erase flag 0.
    const uint8_t eraseFlag = connect ? connect->fields.eraseFlag : 0;
    if (connects_ <= plan_.connectStatuses.size()) {
      QueueStatus(key, token, plan_.connectStatuses[connects_ - 1], 0);
    } else if (PartWithId(address) == nullptr) {
      // No part of ours has this ID: the writer cannot identify the target.
      QueueStatus(key, token, overridden(cmd::ConnectTarget::kStatusIdFail), 0);
    } else {
      // A locked chip answers locked unless the connect asks with erase flag 1.
      const bool locked = state_.chip.locked && eraseFlag != 1;
      QueueStatus(key, token, overridden(locked ? cmd::ConnectTarget::kStatusLocked : 0), 0);
    }
  } else if (key == cmd::EndTarget::kKey) {
    QueueStatus(key, token, overridden(0), count);
  } else if (key == cmd::ReadTargetId::kKey) {
    QueueRead(key, Bytes(link::EncodeTargetId(state_.chip.idValue)));
  } else if (key == cmd::ErasePages::kKey) {
    state_.chip.ErasePages(count);
    QueueStatus(key, token, overridden(0), count);
  } else if (key == cmd::ReadFlash::kKey) {
    QueueRead(key, PaddedCopy(state_.chip.flash, address, count));
  } else if (key == cmd::EraseWholeChip::kKey) {
    state_.chip.EraseWhole();
    QueueStatus(key, token, overridden(0), count);
  } else if (key == cmd::ReadOptions::kKey) {
    QueueRead(key, PaddedCopy(state_.chip.options, 0, count));
  } else if (key == cmd::ReadOffLineInfo::kKey) {
    const auto& record = state_.offLineRecord;
    // With no stored record the read gives count bytes of 0xFF.
    QueueRead(key, PaddedCopy(record ? *record : std::vector<uint8_t>{}, 0, count));
  } else if (key == cmd::ProgramFlash::kKey || key == cmd::WriteOptions::kKey ||
             key == cmd::StoreOffLineImage::kKey || key == cmd::StoreOffLineInfo::kKey) {
    // A store that prepares first waits for its data only from the end of that preparation.
    const uint32_t settle =
        key == cmd::StoreOffLineImage::kKey ? cmd::StoreOffLineImage::kSettleMs : 0;
    // A store answers only in FinishBulk, after count data bytes; the settle time moves
    // lastHeardAt forward so the drop gap starts after the preparation.
    bulk_ = BulkIn{key, token, address, count, packet.header.sum, 0, {}, clock_.NowMs() + settle};
    // With no data to wait for it finishes at once, checking the empty data against the header's
    // sum.
    if (count == 0) FinishBulk();
  } else {
    QueueStatus(key, token, overridden(kUnknownCommandStatus), count);
  }
}

void VirtualWriter::FinishBulk() {
  BulkIn bulk = std::move(*bulk_);
  // bulk_ is cleared before any status is queued, so the next write is read as a command.
  bulk_.reset();
  // On a sum mismatch nothing is stored and the status is the checksum error, unless an override
  // replaces it.
  const bool sumOk = ByteSum16(bulk.data) == bulk.sum;
  if (sumOk) {
    ChipModel& chip = state_.chip;
    if (bulk.command == cmd::ProgramFlash::kKey) {
      chip.Program(bulk.address, bulk.data);
    } else if (bulk.command == cmd::WriteOptions::kKey) {
      // Only as many bytes as the options area holds are copied; bytes beyond the data keep their
      // old values.
      std::copy_n(bulk.data.begin(), std::min(bulk.data.size(), chip.options.size()),
                  chip.options.begin());
    } else if (bulk.command == cmd::StoreOffLineImage::kKey) {
      state_.offLineImage = bulk.data;
      state_.offLineImageAddress = bulk.address;
    } else if (bulk.command == cmd::StoreOffLineInfo::kKey) {
      // A longer record is cut to the size a record read returns.
      bulk.data.resize(std::min(bulk.data.size(), kRecordReadSize));
      state_.offLineRecord = bulk.data;
    }
  }
  QueueStatus(bulk.command, bulk.token,
              Overridden(bulk.command, sumOk ? 0 : cmd::kStatusChecksumError), bulk.count);
}

void VirtualWriter::HandleRelay(const link::CommandPacket& packet, std::span<const uint8_t> bytes) {
  const auto relay = link::DecodeRelayFields(bytes);
  // A relay whose fields do not decode is ignored, and no status is queued for relays.
  if (!relay) return;
  // The piece is the smallest of the header's count, kRelayPieceMax and the data present.
  const uint32_t count = std::min(packet.header.count, link::kRelayPieceMax);
  if (sub_.Relay(relay->data.first(std::min<size_t>(count, relay->data.size())))) {
    state_.firmware.subVersion = updateFirmware_.subVersion;
    // A finished sub-controller update installs the new sub version and hides the writer from
    // enumeration for reappearAfterMs, without killing its handle.
    absentUntil_ = clock_.NowMs() + plan_.reappearAfterMs;
  }
}

void VirtualWriter::HandleBootLoaderReport(std::span<const uint8_t> payload) {
  // Blocks are checked against the image bytes the boot loader still expects.
  if (strict_ && Broken(CheckBootLoaderBlock(payload, boot_.ImageBytesLeft()))) return;
  switch (boot_.Take(payload)) {
    case BootLoader::Step::SumAsked: {
      const auto sum =
          static_cast<uint16_t>(boot_.ReceivedSum() + (plan_.bootLoaderSumMismatch ? 1 : 0));
      // The sum reply is queued under kBootSumReply; the plan's mismatch adds 1 so the host sees a
      // wrong sum.
      QueueRead(kBootSumReply, Bytes(link::EncodeBootSum(sum)));
      break;
    }
    case BootLoader::Step::RunImage:
      state_.firmware.version = updateFirmware_.version;
      state_.firmware.coreSupport = updateFirmware_.coreSupport;
      // Running the image installs version and core and restarts as the writer, which kills the
      // boot-loader handle; it also stays hidden for reappearAfterMs.
      Restart(Mode::Writer);
      absentUntil_ = clock_.NowMs() + plan_.reappearAfterMs;
      break;
    case BootLoader::Step::None:
      break;
  }
}

void VirtualWriter::SetFaultPlan(const FaultPlan& plan) {
  std::lock_guard lock(mutex_);
  plan_ = plan;
  // The plan's Nth-write, Nth-read, transfer and connect numbers count from this call on.
  featureWrites_ = featureReads_ = transfers_ = connects_ = 0;
}

void VirtualWriter::AddForeignDevice(uint16_t productId) {
  std::lock_guard lock(mutex_);
  foreign_.push_back(productId);
}

void VirtualWriter::SetFirmware(const FirmwareInfo& firmware) {
  std::lock_guard lock(mutex_);
  state_.firmware = firmware;
}

FirmwareInfo VirtualWriter::Firmware() const {
  std::lock_guard lock(mutex_);
  return state_.firmware;
}

void VirtualWriter::SetUpdateFirmware(const FirmwareInfo& firmware) {
  std::lock_guard lock(mutex_);
  updateFirmware_ = firmware;
}

void VirtualWriter::SetStatusOverride(CommandKey command, uint16_t status) {
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : statusOverrides_) {
    if (key == command) {
      value = status;
      return;
    }
  }
  statusOverrides_.emplace_back(command, status);
}

void VirtualWriter::ClearStatusOverrides() {
  std::lock_guard lock(mutex_);
  statusOverrides_.clear();
}

// latencyMs_ is atomic, so device calls read it before taking the mutex.
void VirtualWriter::SetLatencyMs(uint32_t ms) {
  std::lock_guard lock(mutex_);
  latencyMs_ = ms;
}

void VirtualWriter::SetTiming(const TimingModel& timing) {
  std::lock_guard lock(mutex_);
  timing_ = timing;
}

uint64_t VirtualWriter::ModelledMs() const { return modelledMs_.load(); }

void VirtualWriter::SetStrict(bool strict) {
  std::lock_guard lock(mutex_);
  strict_ = strict;
}

std::vector<std::string> VirtualWriter::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

void VirtualWriter::ClearViolations() {
  std::lock_guard lock(mutex_);
  violations_.clear();
}

std::optional<std::vector<uint8_t>> VirtualWriter::OffLineRecord() const {
  std::lock_guard lock(mutex_);
  return state_.offLineRecord;
}

std::vector<uint8_t> VirtualWriter::OffLineImage() const {
  std::lock_guard lock(mutex_);
  return state_.offLineImage;
}

uint32_t VirtualWriter::OffLineImageAddress() const {
  std::lock_guard lock(mutex_);
  return state_.offLineImageAddress;
}

bool VirtualWriter::AdvanceOffLineCounters(uint32_t currentNumber, uint16_t currentCount) {
  std::lock_guard lock(mutex_);
  namespace layout = link::offline_record;
  auto& record = state_.offLineRecord;
  // The record must reach the end of the current-counter field; otherwise nothing changes.
  if (!record || record->size() < layout::kCurrentCounter.end()) return false;
  // Both values are stored little-endian at the layout's offsets.
  StoreLe32(*record, layout::kCurrentNumber.at, currentNumber);
  StoreLe16(*record, layout::kCurrentCounter.at, currentCount);
  return true;
}

// The new generation kills open handles; mode and state_ are kept.
void VirtualWriter::Unplug() {
  std::lock_guard lock(mutex_);
  unplugged_ = true;
  ++generation_;
}

void VirtualWriter::Replug() {
  std::lock_guard lock(mutex_);
  unplugged_ = false;
  // The post-update absence is cleared, so the writer enumerates at once.
  absentUntil_ = 0;
  Restart(Mode::Writer);
}

uint16_t VirtualWriter::ProductIdLocked() const {
  return mode_ == Mode::BootLoader ? link::kBootLoaderProductId : link::kWriterProductId;
}

uint16_t VirtualWriter::ProductId() const {
  std::lock_guard lock(mutex_);
  return ProductIdLocked();
}

std::vector<TrafficEntry> VirtualWriter::Traffic() const {
  std::lock_guard lock(mutex_);
  return traffic_;
}

// Strips the report ID from each logged write that carries a command key, refused ones included.
std::vector<std::vector<uint8_t>> VirtualWriter::CommandPackets() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<uint8_t>> packets;
  for (const TrafficEntry& e : traffic_) {
    if (!e.command) continue;
    const auto packet = link::ReportData(e.bytes);
    packets.emplace_back(packet.begin(), packet.end());
  }
  return packets;
}

// Only writes that succeeded count, so a refused command is not "sent".
bool VirtualWriter::CommandSent(CommandKey command) const {
  std::lock_guard lock(mutex_);
  return std::any_of(traffic_.begin(), traffic_.end(),
                     [&](const TrafficEntry& e) { return e.command == command && e.result > 0; });
}

void VirtualWriter::ClearTraffic() {
  std::lock_guard lock(mutex_);
  traffic_.clear();
  // Violations and fault-plan counters are not reset here.
  handlesOpened_ = handlesClosed_ = enumerations_ = 0;
}

uint32_t VirtualWriter::HandlesOpened() const {
  std::lock_guard lock(mutex_);
  return handlesOpened_;
}

uint32_t VirtualWriter::HandlesClosed() const {
  std::lock_guard lock(mutex_);
  return handlesClosed_;
}

uint32_t VirtualWriter::Enumerations() const {
  std::lock_guard lock(mutex_);
  return enumerations_;
}

std::vector<uint8_t> VirtualWriter::SerializeState() const {
  std::lock_guard lock(mutex_);
  return EncodeState(state_);
}

bool VirtualWriter::DeserializeState(std::span<const uint8_t> bytes) {
  // Decoded before locking; a block that fails leaves a fresh WriterState and returns false.
  std::optional<WriterState> state = DecodeState(bytes);
  std::lock_guard lock(mutex_);
  state_ = state ? std::move(*state) : WriterState{};
  return state.has_value();
}

bool VirtualWriter::SaveState(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return SaveStateFile(path, state_);
}

bool VirtualWriter::LoadState(const std::string& path) {
  std::optional<WriterState> state = LoadStateFile(path);
  std::lock_guard lock(mutex_);
  state_ = state ? std::move(*state) : WriterState{};
  return state.has_value();
}

std::string VirtualWriter::UnusableReason() const {
  std::lock_guard lock(mutex_);
  return unusable_;
}

// One key per state file, made canonical so two spellings of one file give one key; if that fails
// the path as given is used.
std::vector<std::string> VirtualWriter::OwnershipKeys(const link::HidDeviceInfo&) const {
  std::lock_guard lock(mutex_);
  if (stateFile_.empty()) return {};
  std::error_code ec;
  const auto path = base::PathFromUtf8(stateFile_);
  const auto canonical = std::filesystem::weakly_canonical(path, ec);
  return {"virtual writer state " + base::Utf8FromPath(ec ? path : canonical)};
}

void VirtualWriter::RefuseUse(std::string why) {
  std::lock_guard lock(mutex_);
  // The first reason stays; later calls do not replace it.
  if (unusable_.empty()) unusable_ = std::move(why);
}

bool VirtualWriter::UseStateFile(const std::string& path) {
  std::string unreadable;
  std::optional<WriterState> state = LoadStateFile(path, &unreadable);
  // A file that is there but unreadable is not loaded and never becomes stateFile_, so no close
  // overwrites it.
  if (!unreadable.empty()) {
    // Starting fresh here would overwrite, at the first close, a chip someone still has.
    RefuseUse("the virtual writer's state file " + path + " cannot be read (" + unreadable +
              "); it is left as it is");
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // A load that gives no state and no reason starts from a fresh state, which the first close
    // then saves.
    state_ = state ? std::move(*state) : WriterState{};
  }
  // A FIFO or a device named as the state file is never replaced by a save.
  if (IsSpecialFile(path)) {
    // The loaded state is used, but stateFile_ stays unset, so closes never write to this path.
    std::fprintf(stderr, "virtual writer: %s is not a regular file; the state is not saved\n",
                 path.c_str());
    return true;
  }
  std::lock_guard lock(mutex_);
  stateFile_ = path;
  return true;
}

}  // namespace tolvarex::sim
