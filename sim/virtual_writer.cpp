#include "sim/virtual_writer.h"

#ifdef _WIN32
#include <process.h>

#include "core/win_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/bytes.h"
#include "core/catalogue.h"
#include "link/offline_record_layout.h"

namespace tolvarex::sim {

namespace {

enum class StateFileRead { kMissing, kNotRegular, kRead };

#ifdef _WIN32
// Reads a regular file of at most limit bytes (a larger one reads as the empty block). A folder,
// pipe or device named as the state file is refused without waiting on it.
StateFileRead ReadStateFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const HANDLE handle = win::OpenRegularForReading(path);
  if (handle == INVALID_HANDLE_VALUE) {
    if (!win::IsSpecial(path)) return StateFileRead::kMissing;
    std::fprintf(stderr, "virtual writer: %s is not a regular file; starting fresh\n",
                 path.c_str());
    return StateFileRead::kNotRegular;
  }
  const int fd = win::DescriptorOf(handle, _O_RDONLY);
  const std::optional<uint64_t> size = fd < 0 ? std::nullopt : win::RegularFileSize(fd);
  if (!size) {
    if (fd >= 0) _close(fd);
    return StateFileRead::kMissing;
  }
  if (*size > 0 && *size <= limit) {
    bytes.resize(static_cast<size_t>(*size));
    size_t done = 0;
    while (done < bytes.size()) {
      const int got = _read(fd, bytes.data() + done,
                            static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 30)));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
  } else if (*size > 0) {
    bytes.assign(1, 0);  // too large to be ours: damaged, not empty
  }
  _close(fd);
  return StateFileRead::kRead;
}

std::string SetAsideName(const std::string& path) {
  std::string name = path + ".corrupt";
  for (int n = 1; win::Exists(name) && n < 1000; ++n) {
    name = path + ".corrupt-" + std::to_string(n);
  }
  return name;
}

bool ReplaceStateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  static std::atomic<uint32_t> serial{0};
  const std::string temp =
      path + ".tmp" + std::to_string(_getpid()) + "_" + std::to_string(serial.fetch_add(1));
  const int fd = win::CreateNewForWriting(temp, nullptr);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const int wrote =
        _write(fd, bytes.data() + done,
               static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 30)));
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  ok = ok && win::Flush(fd);
  ok = _close(fd) == 0 && ok;
  ok = ok && win::MoveOver(temp, path);
  if (!ok) win::Remove(temp);
  return ok;
}

bool RenameFile(const std::string& from, const std::string& to) { return win::MoveOver(from, to); }

bool ExistsButNotRegular(const std::string& path) { return win::IsSpecial(path); }
#else
// Reads a regular file of at most limit bytes (a larger one reads as the empty block). Opened
// without blocking, so a FIFO named as the state file cannot hold the first export.
StateFileRead ReadStateFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return StateFileRead::kMissing;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    std::fprintf(stderr, "virtual writer: %s is not a regular file; starting fresh\n",
                 path.c_str());
    return StateFileRead::kNotRegular;
  }
  if (info.st_size > 0 && static_cast<uint64_t>(info.st_size) <= limit) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);
  } else if (info.st_size > 0) {
    bytes.assign(1, 0);  // too large to be ours: damaged, not empty
  }
  ::close(fd);
  return StateFileRead::kRead;
}

// "<path>.corrupt", or "<path>.corrupt-N" for the first N not taken.
std::string SetAsideName(const std::string& path) {
  std::string name = path + ".corrupt";
  struct stat info {};
  for (int n = 1; ::lstat(name.c_str(), &info) == 0 && n < 1000; ++n) {
    name = path + ".corrupt-" + std::to_string(n);
  }
  return name;
}

// New contents beside the file, flushed, then renamed over it: a crash mid-save leaves the
// previous state whole.
bool ReplaceStateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  static std::atomic<uint32_t> serial{0};
  const std::string temp =
      path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(serial.fetch_add(1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ExistsButNotRegular(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}
#endif

}  // namespace

namespace {

namespace cmd = link::cmd;

constexpr uint16_t kUnknownCommandStatus = 0x7F;
// Report lengths of the endpoints, report ID included.
constexpr size_t kWriterFeatureOut = link::kWriterReports.featureOut;
constexpr size_t kWriterFeatureIn = link::kWriterReports.featureIn;
constexpr size_t kBootReport = link::kBootLoaderReports.featureOut;
constexpr uint8_t kSubRejected = 0xEE;
// Reads of flash or the record never hand out more than this, however large the asked count.
constexpr uint32_t kMaxReadBack = 1u << 20;
const std::string kWriterPath = "sim:writer";
const std::string kForeignPrefix = "sim:foreign:";
const char* const kGone = "the writer is no longer on the bus";

// Key under which the boot loader's sum reply is queued, so read faults can aim at it.
constexpr CommandKey kBootSumReply{link::kBootImageDone, 0};

bool ZeroFrom(std::span<const uint8_t> bytes, size_t from) {
  return from >= bytes.size() || std::all_of(bytes.begin() + static_cast<ptrdiff_t>(from),
                                             bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string KeyText(CommandKey key) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X.%02X", key.code, key.group);
  return text;
}

// How long the library waits for this command's status: a reply later than this is late.
uint32_t ReplyLimitOf(CommandKey key, uint32_t count) {
  if (key == cmd::ErasePages::kKey) return cmd::ErasePages{count}.ReplyLimitMs();
  if (key == cmd::ProgramFlash::kKey || key == cmd::StoreOffLineImage::kKey ||
      key == cmd::StoreOffLineInfo::kKey) {
    return link::TransferLimitMs(count);
  }
  return link::kShortReplyMs;
}

const PartRow* RowWithId(uint32_t idValue) {
  for (const PartRow& row : PartRows()) {
    if (row.IdValue == idValue) return &row;
  }
  return nullptr;
}

template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& lead) {
  return bytes.size() >= N && std::equal(lead.begin(), lead.end(), bytes.begin());
}

std::vector<uint8_t> PaddedCopy(std::span<const uint8_t> from, uint64_t at, uint32_t count) {
  std::vector<uint8_t> out(std::min(count, kMaxReadBack), 0xFF);
  for (size_t i = 0; i < out.size() && at + i < from.size(); ++i) out[i] = from[at + i];
  return out;
}

// State file layout: magic, then fields little-endian, every variable part with a bounded
// length, then an FNV-1a hash of everything before it.
constexpr std::array<uint8_t, 8> kMagic{'T', 'V', 'X', 'S', 'I', 'M', 1, 0};
constexpr uint32_t kMaxStateBlock = 16u << 20;
constexpr uint32_t kMaxSmallBlock = 4096;

uint32_t Fnv1a(std::span<const uint8_t> bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

class Writer {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    out.resize(out.size() + 2);
    StoreLe16(out, out.size() - 2, v);
  }
  void U32(uint32_t v) {
    out.resize(out.size() + 4);
    StoreLe32(out, out.size() - 4, v);
  }
  void Block(std::span<const uint8_t> b) {
    U32(static_cast<uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> out;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = in_[at_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (!Has(2)) return false;
    v = LoadLe16(in_, at_);
    at_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = LoadLe32(in_, at_);
    at_ += 4;
    return true;
  }
  bool Block(std::vector<uint8_t>& v, uint32_t maxLength) {
    uint32_t n = 0;
    if (!U32(n) || n > maxLength || !Has(n)) return false;
    v.assign(in_.begin() + static_cast<ptrdiff_t>(at_),
             in_.begin() + static_cast<ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  [[nodiscard]] bool AtEnd() const { return at_ == in_.size(); }

 private:
  [[nodiscard]] bool Has(size_t n) const { return n <= in_.size() - at_; }
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

}  // namespace

class VirtualWriter::Device final : public link::HidDevice {
 public:
  Device(VirtualWriter& writer, uint32_t generation) : writer_(writer), generation_(generation) {}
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

std::vector<link::HidDeviceInfo> VirtualWriter::Enumerate(uint16_t vendorId) {
  std::lock_guard lock(mutex_);
  ++enumerations_;
  std::vector<link::HidDeviceInfo> found;
  if (vendorId != vendorId_) return found;
  for (size_t i = 0; i < foreign_.size(); ++i) {
    found.push_back({kForeignPrefix + std::to_string(i), vendorId_, foreign_[i]});
  }
  if (!plan_.noWriter && !unplugged_ && mode_ != Mode::Gone && clock_.NowMs() >= absentUntil_) {
    found.push_back({path_, vendorId_,
                     mode_ == Mode::Writer ? link::kWriterProductId : link::kBootLoaderProductId,
                     serial_});
  }
  return found;
}

std::unique_ptr<link::HidDevice> VirtualWriter::Open(const link::HidDeviceInfo& info) {
  std::unique_lock lock(mutex_);
  if (info.path.starts_with(kForeignPrefix)) {
    lock.unlock();
    return std::make_unique<ForeignDevice>(*this);
  }
  if (info.path != path_ || !Alive(generation_)) return nullptr;
  ++handlesOpened_;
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
  if (!stateFile_.empty() && !ReplaceStateFile(stateFile_, SerializeLocked())) {
    std::fprintf(stderr, "virtual writer: cannot save the state to %s\n", stateFile_.c_str());
  }
}

bool VirtualWriter::Alive(uint32_t generation) const {
  return generation == generation_ && !unplugged_ && !plan_.noWriter && mode_ != Mode::Gone;
}

void VirtualWriter::CountTransfer() {
  ++transfers_;
  if (plan_.unplugAfterTransfers && transfers_ == *plan_.unplugAfterTransfers) {
    unplugged_ = true;
    ++generation_;
  }
}

void VirtualWriter::Restart(Mode mode) {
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
  if (const uint32_t ms = latencyMs_.load(); ms > 0) Spend(ms);
  std::lock_guard lock(mutex_);
  TrafficEntry entry{TrafficEntry::Kind::FeatureOut,
                     ProductIdLocked(),
                     {report.begin(), report.end()},
                     -1,
                     0,
                     std::nullopt};
  if (!Alive(generation) || report.empty()) {
    traffic_.push_back(std::move(entry));
    deviceError_ = kGone;
    return -1;
  }
  const size_t violationsBefore = violations_.size();
  ++featureWrites_;
  bool refused = plan_.refuseFeatureWrite == featureWrites_;
  const size_t length = mode_ == Mode::BootLoader ? kBootReport : kWriterFeatureOut;
  if (strict_ && !refused && (report[0] != 0 || report.size() != length)) {
    // The endpoint stalls a report of another ID or length; the firmware never sees it.
    Violation("feature write of ID " + std::to_string(report[0]) + " and " +
              std::to_string(report.size()) + " bytes where ID 0 and " + std::to_string(length) +
              " bytes are taken");
    refused = true;
  }
  const auto payload = report.subspan(1);
  if (refused) {
    if (bulk_) {
      if (plan_.refuseFeatureWrite == featureWrites_) {
        ++bulk_->reports;
      } else {
        bulk_.reset();
      }
    } else if (mode_ == Mode::Writer && payload.size() >= link::kCommandPacketSize &&
               payload[0] == link::kPacketLead) {
      entry.command = CommandKey{payload[2], payload[3]};
    }
  } else if (mode_ == Mode::BootLoader) {
    HandleBootLoaderReport(payload);
  } else if (bulk_) {
    ++bulk_->reports;
    if (plan_.refuseBulkReport && plan_.refuseBulkReport->command == bulk_->command &&
        plan_.refuseBulkReport->report == bulk_->reports) {
      refused = true;
      bulk_.reset();
    } else {
      const size_t take = std::min<size_t>(bulk_->count - bulk_->data.size(), payload.size());
      if (strict_ && !ZeroFrom(payload, take)) {
        Violation("data report of " + KeyText(bulk_->command) + " not zero after its " +
                  std::to_string(take) + " bytes");
        bulk_.reset();
      } else {
        bulk_->data.insert(bulk_->data.end(), payload.begin(),
                           payload.begin() + static_cast<ptrdiff_t>(take));
        if (bulk_->data.size() == bulk_->count) FinishBulk();
      }
    }
  } else if (payload.size() >= link::kCommandPacketSize && payload[0] == link::kPacketLead) {
    const CommandKey key{payload[2], payload[3]};
    entry.command = key;
    refused = plan_.refuseCommand == key;
    if (!refused) {
      if (std::string why = strict_ ? CheckCommand(payload) : std::string{}; !why.empty()) {
        Violation(std::move(why));
      } else {
        HandleCommand(payload);
      }
    }
  } else if (strict_) {
    Violation("feature write that is neither a command packet nor expected data");
  }
  entry.result = refused ? -1 : static_cast<int>(report.size());
  traffic_.push_back(std::move(entry));
  CountTransfer();
  if (refused && violations_.size() == violationsBefore) deviceError_ = "refused (fault plan)";
  return refused ? -1 : static_cast<int>(report.size());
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
  ++featureReads_;
  const bool bootLoader = mode_ == Mode::BootLoader;
  if (strict_ && (report[0] != 0 ||
                  (bootLoader ? report.size() < kBootReport : report.size() != kWriterFeatureIn))) {
    Violation("feature read of ID " + std::to_string(report[0]) + " into " +
              std::to_string(report.size()) + " bytes where ID 0 and " +
              std::to_string(bootLoader ? kBootReport : kWriterFeatureIn) + " bytes are served");
    traffic_.push_back(std::move(entry));
    CountTransfer();
    return -1;
  }
  // The boot loader's feature report is 65 bytes, whatever the buffer.
  const auto served = bootLoader ? report.first(std::min(report.size(), kBootReport)) : report;
  int result = -1;
  uint32_t workMs = 0;
  if (read_ && read_->at < read_->data.size()) {
    const size_t piece = std::min(read_->data.size() - read_->at, served.size() - 1);
    const bool isShort =
        plan_.shortFeatureRead == featureReads_ || plan_.shortReadsAfter == read_->command;
    const size_t give = isShort ? piece / 2 : piece;
    std::copy_n(read_->data.begin() + static_cast<ptrdiff_t>(read_->at), give, served.begin() + 1);
    if (!isShort) std::fill(served.begin() + 1 + static_cast<ptrdiff_t>(give), served.end(), 0);
    read_->at += piece;
    result = isShort ? static_cast<int>(give + 1) : static_cast<int>(served.size());
    entry.bytes.assign(served.begin(), served.begin() + result);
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
  if (strict_ && buffer.size() < kInputReportLength) {
    Violation("input read into " + std::to_string(buffer.size()) + " bytes where reports are " +
              std::to_string(kInputReportLength));
    traffic_.push_back(std::move(entry));
    CountTransfer();
    return -1;
  }
  const uint64_t now = clock_.NowMs();
  if (input_.empty() || input_.front().readyAt > now + timeoutMs) {
    // Nothing arrives in time; whatever is on its way stays queued for a later read.
    entry.result = 0;
    traffic_.push_back(std::move(entry));
    CountTransfer();
    lock.unlock();
    clock_.SleepMs(timeoutMs);
    return 0;
  }
  const QueuedInput next = input_.front();
  input_.pop_front();
  std::array<uint8_t, kInputReportLength> reply{};
  reply[1] = next.token;
  reply[2] = next.command.code;
  StoreLe16(reply, 3, next.status);
  const size_t n = std::min(buffer.size(), reply.size());
  std::copy_n(reply.begin(), n, buffer.begin());
  entry.bytes.assign(reply.begin(), reply.begin() + static_cast<ptrdiff_t>(n));
  entry.result = static_cast<int>(n);
  traffic_.push_back(std::move(entry));
  CountTransfer();
  lock.unlock();
  if (next.readyAt > now) clock_.SleepMs(static_cast<uint32_t>(next.readyAt - now));
  return static_cast<int>(n);
}

void VirtualWriter::QueueStatus(CommandKey command, uint8_t token, uint16_t status,
                                uint32_t count) {
  const uint64_t now = clock_.NowMs();
  // The writer does one thing at a time: this work starts when the previous one ends.
  const uint32_t work = WorkMs(command, count);
  uint64_t readyAt = std::max(now, busyUntil_) + work;
  modelledMs_ += work;
  if (plan_.lateReplyTo && plan_.lateReplyTo->command == command) {
    readyAt = std::max(readyAt, now + ReplyLimitOf(command, count) + plan_.lateReplyTo->lateByMs);
  }
  busyUntil_ = readyAt;
  if (plan_.noStatusTo == command) return;
  if (plan_.wrongTokenOn == command) token = static_cast<uint8_t>(token ^ 0xFF);
  if (input_.size() == kInputQueueDepth) input_.pop_front();  // the host's driver drops the oldest
  input_.push_back({command, token, status, readyAt});
}

uint32_t VirtualWriter::WorkMs(CommandKey command, uint32_t count) const {
  if (command == cmd::ConnectTarget::kKey) return timing_.connectMs;
  if (command == cmd::ErasePages::kKey) return timing_.commandMs + timing_.erasePageMs * count;
  if (command == cmd::ProgramFlash::kKey || command == cmd::StoreOffLineImage::kKey ||
      command == cmd::StoreOffLineInfo::kKey || command == cmd::WriteOptions::kKey) {
    const uint32_t block = std::max<uint32_t>(timing_.programBlockBytes, 1);
    return timing_.commandMs + timing_.programBlockMs * ((count + block - 1) / block);
  }
  return timing_.commandMs;
}

void VirtualWriter::Spend(uint32_t ms) {
  modelledMs_ += ms;
  clock_.SleepMs(ms);
}

void VirtualWriter::Violation(std::string what) {
  deviceError_ = "refused: " + what;
  violations_.push_back(std::move(what));
}

std::string VirtualWriter::DeviceError() const {
  std::lock_guard lock(mutex_);
  return deviceError_;
}

uint16_t VirtualWriter::Overridden(CommandKey command, uint16_t own) const {
  for (const auto& [key, value] : statusOverrides_) {
    if (key == command) return value;
  }
  return own;
}

void VirtualWriter::QueueRead(CommandKey command, std::vector<uint8_t> data) {
  read_ = PendingRead{command, std::move(data), 0};
}

void VirtualWriter::HandleCommand(std::span<const uint8_t> p) {
  const CommandKey key{p[2], p[3]};
  const uint8_t token = p[1];
  const uint32_t address = LoadLe32(p, 4);
  const uint32_t count = LoadLe32(p, 8);
  const uint16_t sum = LoadLe16(p, 12);
  read_.reset();
  const auto overridden = [&](uint16_t own) { return Overridden(key, own); };

  if (key == cmd::QueryFirmware::kKey) {
    std::vector<uint8_t> reply(8, 0);
    StoreLe32(reply, 0, firmware_.version);
    StoreLe16(reply, 4, firmware_.subVersion);
    reply[7] = firmware_.coreSupport;
    QueueRead(key, std::move(reply));
  } else if (key == cmd::WriterFirmwareUpdate::kKey) {
    if (p[5] == link::kUpdateWriterFirmware) {
      Restart(plan_.bootLoaderNeverAppears ? Mode::Gone : Mode::BootLoader);
    } else if (p[5] == link::kUpdateSubControllerFirmware) {
      sub_ = {};
      sub_.updating = true;
    }
  } else if (key == cmd::SubControllerStatus::kKey) {
    QueueRead(key, {sub_.status.begin(), sub_.status.end()});
  } else if (key == cmd::RelayToSubController::kKey) {
    HandleRelay(p);
  } else if (key == cmd::ConnectTarget::kKey) {
    ++connects_;
    const uint8_t eraseFlag = p.size() > 17 ? p[17] : 0;
    if (connects_ <= plan_.connectStatuses.size()) {
      QueueStatus(key, token, plan_.connectStatuses[connects_ - 1], 0);
    } else if (RowWithId(address) == nullptr) {
      // No part of ours has this ID: the writer cannot identify the target.
      QueueStatus(key, token, overridden(cmd::ConnectTarget::kStatusIdFail), 0);
    } else {
      QueueStatus(
          key, token,
          overridden(chip_.locked && eraseFlag != 1 ? cmd::ConnectTarget::kStatusLocked : 0), 0);
    }
  } else if (key == cmd::EndTarget::kKey) {
    QueueStatus(key, token, overridden(0), count);
  } else if (key == cmd::ReadTargetId::kKey) {
    std::vector<uint8_t> id(4);
    StoreLe32(id, 0, chip_.idValue);
    QueueRead(key, std::move(id));
  } else if (key == cmd::ErasePages::kKey) {
    chip_.ErasePages(count);
    QueueStatus(key, token, overridden(0), count);
  } else if (key == cmd::ReadFlash::kKey) {
    QueueRead(key, PaddedCopy(chip_.flash, address, count));
  } else if (key == cmd::EraseWholeChip::kKey) {
    chip_.EraseWhole();
    QueueStatus(key, token, overridden(0), count);
  } else if (key == cmd::ReadOptions::kKey) {
    QueueRead(key, PaddedCopy(chip_.options, 0, count));
  } else if (key == cmd::ReadOffLineInfo::kKey) {
    QueueRead(key, PaddedCopy(offLineRecord_ ? *offLineRecord_ : std::vector<uint8_t>{}, 0, count));
  } else if (key == cmd::ProgramFlash::kKey || key == cmd::WriteOptions::kKey ||
             key == cmd::StoreOffLineImage::kKey || key == cmd::StoreOffLineInfo::kKey) {
    bulk_ = BulkIn{key, token, address, count, sum, 0, {}};
    if (count == 0) FinishBulk();
  } else {
    QueueStatus(key, token, overridden(kUnknownCommandStatus), count);
  }
}

void VirtualWriter::FinishBulk() {
  BulkIn bulk = std::move(*bulk_);
  bulk_.reset();
  const bool sumOk = ByteSum16(bulk.data) == bulk.sum;
  if (sumOk) {
    if (bulk.command == cmd::ProgramFlash::kKey) {
      chip_.Program(bulk.address, bulk.data);
    } else if (bulk.command == cmd::WriteOptions::kKey) {
      std::copy_n(bulk.data.begin(), std::min(bulk.data.size(), chip_.options.size()),
                  chip_.options.begin());
    } else if (bulk.command == cmd::StoreOffLineImage::kKey) {
      offLineImage_ = bulk.data;
      offLineImageAddress_ = bulk.address;
    } else if (bulk.command == cmd::StoreOffLineInfo::kKey) {
      bulk.data.resize(std::min(bulk.data.size(), kRecordReadSize));
      offLineRecord_ = bulk.data;
    }
  }
  QueueStatus(bulk.command, bulk.token,
              Overridden(bulk.command, sumOk ? 0 : cmd::kStatusChecksumError), bulk.count);
}

void VirtualWriter::HandleRelay(std::span<const uint8_t> p) {
  const uint32_t count = std::min(LoadLe32(p, 8), link::kRelayPieceMax);
  const auto bytes =
      p.subspan(link::relay_layout::kData, std::min<size_t>(count, p.size() - link::relay_layout::kData));
  auto& status = sub_.status[2];
  if (!sub_.updating) {
    status = kSubRejected;
  } else if (!sub_.headerSeen) {
    if (bytes.size() == link::kSubImageHeaderSize && StartsWith(bytes, link::kSubImageHeaderLead)) {
      sub_.length = LoadBe32(bytes, 7);
      sub_.sum = LoadBe16(bytes, 11);
      sub_.headerSeen = true;
      status = link::kSubAccepted;
    } else {
      status = kSubRejected;
    }
  } else if (sub_.image.size() == sub_.length) {
    const bool endSequence =
        bytes.size() == link::kSubImageEnd.size() && StartsWith(bytes, link::kSubImageEnd);
    if (endSequence && ByteSum16(sub_.image) == sub_.sum) {
      firmware_.subVersion = updateFirmware_.subVersion;
      absentUntil_ = clock_.NowMs() + plan_.reappearAfterMs;
    }
    sub_ = {};
  } else if (sub_.image.size() + bytes.size() > sub_.length) {
    status = kSubRejected;
  } else {
    sub_.image.insert(sub_.image.end(), bytes.begin(), bytes.end());
    status = link::kSubAccepted;
  }
}

std::string VirtualWriter::CheckCommand(std::span<const uint8_t> p) const {
  const CommandKey key{p[2], p[3]};
  const uint32_t address = LoadLe32(p, 4);
  const uint32_t count = LoadLe32(p, 8);
  const uint16_t sum = LoadLe16(p, 12);
  const auto fail = [&](const std::string& what) { return KeyText(key) + ": " + what; };
  const auto flashSize = static_cast<uint32_t>(chip_.flash.size());

  if (key == cmd::ConnectTarget::kKey) {
    if (count != 0) return fail("count not 0");
    if (p[17] > 1) return fail("erase flag neither 0 nor 1");
    if (!ZeroFrom(p, 18)) return fail("bytes after the erase flag not zero");
    // An ID that no part has is the target's business (status 5); the rest must be the row's.
    const PartRow* row = RowWithId(address);
    if (row != nullptr &&
        (!std::equal(row->TargetParams.begin(), row->TargetParams.end(), p.begin() + 12) ||
         p[16] != row->OptionFormat)) {
      return fail("target parameters or option format are not the part's");
    }
    return {};
  }
  if (key == cmd::WriterFirmwareUpdate::kKey) {
    if (p[4] != 0 || p[6] != 0 || p[7] != 0 || count != 0) return fail("fields not zero");
    if (p[5] == link::kUpdateWriterFirmware) {
      if (!ZeroFrom(p, 12)) return fail("writer update block not zero after byte 11");
      return {};
    }
    if (p[5] == link::kUpdateSubControllerFirmware) {
      if (p[12] != 1 || !ZeroFrom(p, 13)) return fail("relay byte 12 not 1 or tail not zero");
      return {};
    }
    return fail("byte 5 names nothing to update");
  }
  if (key == cmd::SubControllerStatus::kKey || key == cmd::RelayToSubController::kKey) {
    if (address != 0) return fail("address not 0");
    if (p[12] != 1) return fail("relay byte 12 not 1");
    if (p[13] != 0 || p[14] != 0 || p[15] != 0) return fail("bytes 13 to 15 not zero");
    const bool status = key == cmd::SubControllerStatus::kKey;
    if (status ? count != cmd::SubControllerStatus::kReplyBytes : count > link::kRelayPieceMax) {
      return fail("count " + std::to_string(count) + " out of range");
    }
    if (!ZeroFrom(p, link::relay_layout::kData + (status ? 0 : count))) {
      return fail("bytes after the relayed ones not zero");
    }
    return {};
  }

  // The plain 16-byte packets.
  if (p[14] != 0 || p[15] != 0) return fail("bytes 14 and 15 not zero");
  if (!ZeroFrom(p, link::kCommandPacketSize)) return fail("report tail after byte 16 not zero");
  struct Rule {
    CommandKey key;
    uint32_t minCount;
    uint32_t maxCount;
    bool data;        // a sum and bulk data follow
    bool anyAddress;  // the address is the caller's
  };
  const uint32_t pages = chip_.pageSize == 0 ? 0 : flashSize / chip_.pageSize;
  const auto options = static_cast<uint32_t>(chip_.options.size());
  const Rule rules[] = {
      {cmd::QueryFirmware::kKey, 0, 0, false, false},
      {cmd::EndTarget::kKey, 0, 0, false, false},
      {cmd::EraseWholeChip::kKey, 0, 0, false, false},
      {cmd::ReadTargetId::kKey, 4, 4, false, false},
      {cmd::ErasePages::kKey, 1, pages, false, false},
      {cmd::ReadFlash::kKey, 1, flashSize, false, false},
      {cmd::ReadOptions::kKey, 1, options, false, false},
      {cmd::ReadOffLineInfo::kKey, cmd::ReadOffLineInfo::kReplyBytes,
       cmd::ReadOffLineInfo::kReplyBytes, false, false},
      {cmd::ProgramFlash::kKey, 0, flashSize, true, false},
      {cmd::WriteOptions::kKey, 0, options, true, false},
      {cmd::StoreOffLineImage::kKey, 0, flashSize, true, true},
      {cmd::StoreOffLineInfo::kKey, 0, static_cast<uint32_t>(kRecordReadSize), true, false},
  };
  for (const Rule& rule : rules) {
    if (rule.key != key) continue;
    if (!rule.anyAddress && address != 0) return fail("address not 0");
    if (!rule.data && sum != 0) return fail("sum not 0 where no data follows");
    if (count < rule.minCount || count > rule.maxCount) {
      return fail("count " + std::to_string(count) + " outside " + std::to_string(rule.minCount) +
                  ".." + std::to_string(rule.maxCount));
    }
    return {};
  }
  return {};  // not a command of ours: the writer answers it as unknown
}

std::string VirtualWriter::CheckBootLoaderReport(std::span<const uint8_t> p) const {
  if (boot_.receiving) {
    const size_t take = std::min<size_t>(boot_.length - boot_.image.size(), p.size());
    if (!ZeroFrom(p, take)) return "boot loader image report not zero after its data";
    return {};
  }
  switch (p[0]) {
    case link::kBootStart:
      if (p[1] != 0 || p[2] != 0 || p[3] != 0 || !ZeroFrom(p, 9)) {
        return "boot loader start block: fixed bytes not zero";
      }
      return {};
    case link::kBootImageDone:
    case link::kBootRestart:
      if (!ZeroFrom(p, 1)) return "boot loader block not zero after its command byte";
      return {};
    default:
      return "boot loader block with unknown command byte";
  }
}

void VirtualWriter::HandleBootLoaderReport(std::span<const uint8_t> payload) {
  if (strict_) {
    if (std::string why = CheckBootLoaderReport(payload); !why.empty()) {
      Violation(std::move(why));
      return;
    }
  }
  if (boot_.receiving) {
    const size_t take = std::min<size_t>(boot_.length - boot_.image.size(), payload.size());
    boot_.image.insert(boot_.image.end(), payload.begin(),
                       payload.begin() + static_cast<ptrdiff_t>(take));
    boot_.receiving = boot_.image.size() < boot_.length;
    return;
  }
  if (payload.size() < 9) return;
  switch (payload[0]) {
    case link::kBootStart:
      boot_.length = (static_cast<uint32_t>(payload[4]) << 16) |
                     (static_cast<uint32_t>(payload[5]) << 8) | payload[6];
      boot_.sum = LoadBe16(payload, 7);
      boot_.image.clear();
      boot_.receiving = boot_.length > 0;
      break;
    case link::kBootImageDone: {
      std::vector<uint8_t> sum(2);
      StoreBe16(
          sum, 0,
          static_cast<uint16_t>(ByteSum16(boot_.image) + (plan_.bootLoaderSumMismatch ? 1 : 0)));
      QueueRead(kBootSumReply, std::move(sum));
      break;
    }
    case link::kBootRestart:
      if (boot_.length > 0 && boot_.image.size() == boot_.length &&
          ByteSum16(boot_.image) == boot_.sum) {
        firmware_.version = updateFirmware_.version;
        firmware_.coreSupport = updateFirmware_.coreSupport;
        Restart(Mode::Writer);
        absentUntil_ = clock_.NowMs() + plan_.reappearAfterMs;
      }
      break;
    default:
      break;
  }
}

void VirtualWriter::SetFaultPlan(const FaultPlan& plan) {
  std::lock_guard lock(mutex_);
  plan_ = plan;
  featureWrites_ = featureReads_ = transfers_ = connects_ = 0;
}

void VirtualWriter::AddForeignDevice(uint16_t productId) {
  std::lock_guard lock(mutex_);
  foreign_.push_back(productId);
}

void VirtualWriter::SetFirmware(const FirmwareInfo& firmware) {
  std::lock_guard lock(mutex_);
  firmware_ = firmware;
}

FirmwareInfo VirtualWriter::Firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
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
  return offLineRecord_;
}

std::vector<uint8_t> VirtualWriter::OffLineImage() const {
  std::lock_guard lock(mutex_);
  return offLineImage_;
}

uint32_t VirtualWriter::OffLineImageAddress() const {
  std::lock_guard lock(mutex_);
  return offLineImageAddress_;
}

bool VirtualWriter::AdvanceOffLineCounters(uint32_t currentNumber, uint16_t currentCount) {
  std::lock_guard lock(mutex_);
  namespace layout = link::offline_record;
  if (!offLineRecord_ || offLineRecord_->size() < layout::kCurrentCounter.end()) return false;
  StoreLe32(*offLineRecord_, layout::kCurrentNumber.at, currentNumber);
  StoreLe16(*offLineRecord_, layout::kCurrentCounter.at, currentCount);
  return true;
}

void VirtualWriter::Unplug() {
  std::lock_guard lock(mutex_);
  unplugged_ = true;
  ++generation_;
}

void VirtualWriter::Replug() {
  std::lock_guard lock(mutex_);
  unplugged_ = false;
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

std::vector<std::vector<uint8_t>> VirtualWriter::CommandPackets() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<uint8_t>> packets;
  for (const TrafficEntry& e : traffic_) {
    if (e.command) packets.emplace_back(e.bytes.begin() + 1, e.bytes.end());
  }
  return packets;
}

bool VirtualWriter::CommandSent(CommandKey command) const {
  std::lock_guard lock(mutex_);
  return std::any_of(traffic_.begin(), traffic_.end(),
                     [&](const TrafficEntry& e) { return e.command == command && e.result > 0; });
}

void VirtualWriter::ClearTraffic() {
  std::lock_guard lock(mutex_);
  traffic_.clear();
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
  return SerializeLocked();
}

std::vector<uint8_t> VirtualWriter::SerializeLocked() const {
  Writer w;
  w.out.assign(kMagic.begin(), kMagic.end());
  w.U32(firmware_.version);
  w.U16(firmware_.subVersion);
  w.U8(firmware_.coreSupport);
  w.U8(chip_.locked ? 1 : 0);
  w.U32(chip_.idValue);
  w.U32(chip_.pageSize);
  w.Block(chip_.flash);
  w.Block(chip_.options);
  w.U32(offLineImageAddress_);
  w.Block(offLineImage_);
  w.U8(offLineRecord_ ? 1 : 0);
  w.Block(offLineRecord_ ? *offLineRecord_ : std::vector<uint8_t>{});
  w.U32(Fnv1a(w.out));
  return std::move(w.out);
}

void VirtualWriter::ResetFresh() {
  firmware_ = {};
  chip_ = {};
  offLineImage_.clear();
  offLineImageAddress_ = 0;
  offLineRecord_.reset();
}

bool VirtualWriter::DeserializeState(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  ResetFresh();
  if (bytes.size() < kMagic.size() + 4 ||
      !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    return false;
  }
  const auto body = bytes.first(bytes.size() - 4);
  if (Fnv1a(body) != LoadLe32(bytes, bytes.size() - 4)) return false;
  Reader r(body.subspan(kMagic.size()));
  FirmwareInfo firmware;
  ChipModel chip;
  uint8_t locked = 0;
  uint8_t hasRecord = 0;
  uint32_t imageAddress = 0;
  std::vector<uint8_t> image;
  std::vector<uint8_t> record;
  const bool ok = r.U32(firmware.version) && r.U16(firmware.subVersion) &&
                  r.U8(firmware.coreSupport) && r.U8(locked) && r.U32(chip.idValue) &&
                  r.U32(chip.pageSize) && r.Block(chip.flash, kMaxStateBlock) &&
                  r.Block(chip.options, kMaxSmallBlock) && r.U32(imageAddress) &&
                  r.Block(image, kMaxStateBlock) && r.U8(hasRecord) &&
                  r.Block(record, kRecordReadSize) && r.AtEnd();
  if (!ok || locked > 1 || hasRecord > 1 || chip.pageSize == 0) return false;
  chip.locked = locked == 1;
  firmware_ = firmware;
  chip_ = std::move(chip);
  offLineImageAddress_ = imageAddress;
  offLineImage_ = std::move(image);
  if (hasRecord == 1) offLineRecord_ = std::move(record);
  return true;
}

bool VirtualWriter::SaveState(const std::string& path) const {
  return ReplaceStateFile(path, SerializeState());
}

bool VirtualWriter::LoadState(const std::string& path) {
  std::vector<uint8_t> bytes;
  switch (ReadStateFile(path, 3 * kMaxStateBlock, bytes)) {
    case StateFileRead::kMissing:
    case StateFileRead::kNotRegular:
      return DeserializeState({});
    case StateFileRead::kRead:
      break;
  }
  // An empty file holds nothing to lose; anything else that is not a state is kept for a look.
  if (DeserializeState(bytes) || bytes.empty()) return !bytes.empty();
  const std::string aside = SetAsideName(path);
  if (RenameFile(path, aside)) {
    std::fprintf(stderr, "virtual writer: %s is not a state file; kept as %s, starting fresh\n",
                 path.c_str(), aside.c_str());
  } else {
    std::fprintf(stderr, "virtual writer: %s is not a state file; starting fresh\n", path.c_str());
  }
  return false;
}

void VirtualWriter::UseStateFile(const std::string& path) {
  LoadState(path);
  // A FIFO or a device named as the state file is never replaced by a save.
  if (ExistsButNotRegular(path)) {
    std::fprintf(stderr, "virtual writer: %s is not a regular file; the state is not saved\n",
                 path.c_str());
    return;
  }
  std::lock_guard lock(mutex_);
  stateFile_ = path;
}

}  // namespace tolvarex::sim
