/*
 * WriterLink finds the writer on a HidBus, owns its open device and carries commands, bulk data
 * and status replies. Discover resets the per-device state and keeps the first enumerated device
 * that passes Matches and has the asked product number, claiming it first through claims_ when
 * claims are set. Commands go out as fixed-size feature reports, bulk data in reports of a chosen
 * payload, and replies arrive as input reports carrying a token from NextToken that AwaitStatus
 * matches. Only the first failure text is kept; a broken bulk transfer makes the next command on
 * that path wait. FollowRestart and EndFollow bracket a restart so a chosen writer is found again
 * under a new path.
 */
#include "link/writer_link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "link/protocol.h"

namespace tolvarex::link {
namespace {

constexpr size_t kBlockPayload = 128;
constexpr uint16_t kMaxInputReportLength = 4096;
// The deepest input queue of the host drivers (hidraw); a drain never reads more.
constexpr int kMaxQueuedReports = 64;

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// total > 0
void SetProgress(uint16_t* cell, uint32_t done, uint32_t total) {
  if (cell == nullptr) return;
  // The product is taken in 64 bits so done * 100 cannot overflow; e.g. 3000 of 4096 gives 300000
  // / 4096 = 73. The release store lets another thread read the cell while the transfer runs;
  // SetProgress(progress, 0, 1) writes 0.
  const auto percent = static_cast<uint16_t>(static_cast<uint64_t>(done) * 100u / total);
  std::atomic_ref<uint16_t>(*cell).store(percent, std::memory_order_release);
}

uint32_t SeedTokens() {
  const auto ticks =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Folds the 64-bit tick count into 32 bits; a zero result is replaced, since zero would keep the
  // xorshift state at zero forever.
  const auto seed = static_cast<uint32_t>(ticks ^ (ticks >> 32));
  return seed != 0 ? seed : 0x9E3779B9u;  // xorshift never leaves 0
}

}  // namespace

WriterLink::WriterLink(HidBus& bus, Clock& clock, uint16_t vendorId)
    : bus_(bus), clock_(clock), vendorId_(vendorId), tokenState_(SeedTokens()) {}

bool WriterLink::Discover(uint16_t productId) {
  // The claims stay: a rediscovery within a session (an update's restart) keeps the writer.
  DropHandle();
  writerInUse_ = false;
  dataBytesSent_ = 0;
  abandoned_.fill(false);
  productId_ = productId;
  inputReportLength_ = 0;
  discoveryReport_.clear();
  failureText_.clear();
  linkFault_ = false;
  // A bus that says it cannot be used fails discovery before anything is enumerated.
  if (std::string why = bus_.UnusableReason(); !why.empty()) {
    discoveryReport_ = why;
    failureText_ = std::move(why);
    return false;
  }
  std::string seen;
  for (const HidDeviceInfo& info : bus_.Enumerate(vendorId_)) {
    // Another station's writer is never opened, not even to look at it.
    if (!Matches(info)) continue;
    const bool ours = info.vendorId == vendorId_ && info.productId == productId;
    std::unique_ptr<HidDevice> candidate = bus_.Open(info);
    // Open failures are reported only for the asked product; other devices that will not open
    // leave no trace.
    if (candidate == nullptr) {
      if (ours) {
        const std::string why = bus_.OpenErrorText();
        seen += "found at " + info.path +
                " but could not open it: " + (why.empty() ? std::string("not opened") : why);
        // The hint is added only when the bus's text is exactly this phrase.
        if (why == "permission denied") seen += " \u2014 install the udev rule";
        seen += "\n";
      }
      continue;
    }
    if (ours && claims_ != nullptr) {
      // The claim comes before the device is kept; when another process holds a key, the freshly
      // opened device is closed at once and writerInUse_ tells the caller why discovery failed.
      if (std::string held = claims_->Claim(bus_.OwnershipKeys(info)); !held.empty()) {
        candidate.reset();
        writerInUse_ = true;
        discoveryReport_ = held;
        failureText_ = std::move(held);
        return false;
      }
    }
    if (ours) {
      inputReportLength_ = candidate->InputReportLength();
      openPath_ = info.path;
      openSerial_ = info.serial;
      // While following a chosen writer through a restart, the selection moves to the path where
      // the writer (not its boot loader) reappeared, so later Matches calls accept that path.
      if (following_ && !selectedPath_.empty() && productId == kWriterProductId) {
        selectedPath_ = info.path;
      }
      device_ = std::move(candidate);
      return true;
    }
    seen += info.path + " is product " + Hex4(info.productId) + ", not " + Hex4(productId) + "\n";
  }
  // The trailing newline of the last entry is cut off; with nothing seen, the report names the
  // vendor number that was searched.
  discoveryReport_ = seen.empty() ? "no HID device with vendor number " + Hex4(vendorId_) +
                                        " is attached (TOLVAREX_WRITER_VID sets another number)"
                                  : seen.substr(0, seen.size() - 1);
  failureText_ = discoveryReport_;
  return false;
}

void WriterLink::Select(std::string path, std::string serial) {
  // Changing the choice closes the open device and gives up the claims.
  CloseLink();
  selectedPath_ = std::move(path);
  selectedSerial_ = std::move(serial);
}

bool WriterLink::Matches(const HidDeviceInfo& info) const {
  const bool chosen = (selectedPath_.empty() || info.path == selectedPath_) &&
                      (selectedSerial_.empty() || info.serial == selectedSerial_);
  // Outside a restart an empty path or serial matches anything, so with neither set every device
  // passes.
  if (!following_ || (selectedPath_.empty() && selectedSerial_.empty())) return chosen;
  // During a restart, appeared means this path and product pair was not present when FollowRestart
  // took its snapshot. E.g. writer at path A restarts as boot loader at path B: the pair (B, boot
  // loader) is new, so it matches.
  const bool appeared = std::find(presentBefore_.begin(), presentBefore_.end(),
                                  std::pair{info.path, info.productId}) == presentBefore_.end();
  if (info.productId == kBootLoaderProductId) return appeared;
  if (!followSerial_.empty()) return info.serial == followSerial_;
  return appeared || info.path == selectedPath_;
}

void WriterLink::FollowRestart() {
  // Without a choice the first writer (or boot loader) found is the one, as always.
  if (selectedPath_.empty() && selectedSerial_.empty()) return;
  following_ = true;
  // The open device's serial is preferred; the selected serial is the fallback when the device
  // gave none.
  followSerial_ = openSerial_.empty() ? selectedSerial_ : openSerial_;
  presentBefore_.clear();
  for (const HidDeviceInfo& info : bus_.Enumerate(vendorId_)) {
    presentBefore_.emplace_back(info.path, info.productId);
  }
}

void WriterLink::EndFollow() {
  following_ = false;
  followSerial_.clear();
  presentBefore_.clear();
}

bool WriterLink::IsOpen() const { return device_ != nullptr; }

uint32_t WriterLink::SendBlock(std::span<const uint8_t> block) {
  if (device_ == nullptr) return 0;
  // Waits first, so a command never reaches a device still settling from a broken bulk transfer on
  // the same path.
  WaitOutBrokenTransfer();
  std::array<uint8_t, kBlockPayload + 1> report{};
  uint32_t sent = 0;
  while (sent < block.size()) {
    const size_t piece = std::min(block.size() - sent, kBlockPayload);
    // Each report is cleared before its piece is copied in, so a short last piece goes out
    // zero-filled.
    report.fill(0);
    std::copy_n(block.begin() + sent, piece, MutableReportData(report).begin());
    // The loop stops at the first refused report; the returned count, less than block.size(), is
    // how the caller sees it.
    if (device_->SendFeatureReport(report) <= 0) {
      NoteDeviceFailure("a command report was not written");
      break;
    }
    sent += static_cast<uint32_t>(piece);
  }
  return sent;
}

uint32_t WriterLink::SendBulk(std::span<const uint8_t> data, uint16_t* progress, uint32_t payload) {
  SetProgress(progress, 0, 1);
  // A zero payload returns 0 instead of looping forever without progress.
  if (device_ == nullptr || payload == 0) return 0;
  const auto length = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> report(static_cast<size_t>(payload) + 1);
  uint32_t sent = 0;
  while (sent < length) {
    const uint32_t piece = std::min(length - sent, payload);
    std::fill(report.begin(), report.end(), 0);
    std::copy_n(data.begin() + sent, piece, MutableReportData(report).begin());
    if (device_->SendFeatureReport(report) <= 0) {
      NoteDeviceFailure(("a data report was not written after " + std::to_string(sent) + " of " +
                         std::to_string(length) + " bytes")
                            .c_str());
      // Marks the path so the next SendBlock on it waits kUnfinishedTransferDropMs first.
      NoteTransferBroken();
      break;
    }
    sent += piece;
    // dataBytesSent_ adds up over every bulk send since the last Discover.
    dataBytesSent_ += piece;
    SetProgress(progress, sent, length);
  }
  return sent;
}

uint32_t WriterLink::ReadBulk(std::span<uint8_t> buffer, uint16_t* progress) {
  SetProgress(progress, 0, 1);
  if (device_ == nullptr) return 0;
  const auto length = static_cast<uint32_t>(buffer.size());
  // The writer's feature reports carry 1024 bytes, its boot loader's 64.
  const size_t payload = ReportLengthsOf(productId_).featureIn - 1u;
  std::vector<uint8_t> report(payload + 1);
  uint32_t received = 0;
  while (received < length) {
    std::fill(report.begin(), report.end(), 0);
    const int got = device_->GetFeatureReport(report);
    // E.g. with a featureIn of 1025 the payload is 1024, so 3000 bytes come in pieces of 1024,
    // 1024 and 952.
    const size_t piece = std::min<size_t>(length - received, payload);
    // Bytes past what the device returned were never written by it.
    if (got < 0) {
      NoteDeviceFailure("a data report was not read");
      NoteTransferBroken();
      break;
    }
    // The report must hold its ID byte plus the whole piece; anything shorter ends the read with a
    // failure text.
    if (static_cast<size_t>(got) < piece + 1) {
      NoteFailure("a data report came back with " + std::to_string(got) + " of " +
                  std::to_string(piece + 1) + " bytes");
      NoteTransferBroken();
      break;
    }
    std::copy_n(ReportData(report).begin(), piece, buffer.begin() + received);
    received += static_cast<uint32_t>(piece);
    SetProgress(progress, received, length);
  }
  return received;
}

std::optional<std::vector<uint8_t>> WriterLink::ReadStatus(uint32_t limitMs) {
  const uint64_t start = clock_.NowMs();
  // A length outside these bounds means no usable status report, so nothing is read at all.
  if (inputReportLength_ < kStatusReportBytes || inputReportLength_ > kMaxInputReportLength) {
    return std::nullopt;
  }
  std::vector<uint8_t> reply(inputReportLength_, 0xFF);
  const int got = device_ != nullptr ? device_->ReadInputReport(reply, limitMs) : -1;
  if (got < 0 && device_ != nullptr) NoteDeviceFailure("a status report was not read");
  if (got < 0) {
    const uint64_t spent = clock_.NowMs() - start;
    // A failed read still takes the whole limit, so callers that poll in a loop keep their pace
    // instead of spinning.
    if (spent < limitMs) clock_.SleepMs(static_cast<uint32_t>(limitMs - spent));
    return std::nullopt;
  }
  if (static_cast<size_t>(got) < kStatusReportBytes) return std::nullopt;
  // The reply is cut to the bytes actually read; the 0xFF fill shows past got only if the device
  // returned fewer bytes than the buffer.
  reply.resize(std::min<size_t>(static_cast<size_t>(got), reply.size()));
  return reply;
}

void WriterLink::CloseLink() {
  // Unlike Discover's DropHandle, this also gives up the claims, ending the session's hold on the
  // writer.
  DropHandle();
  if (claims_ != nullptr) claims_->ReleaseAll();
}

void WriterLink::DropHandle() {
  device_.reset();
  openPath_.clear();
  openSerial_.clear();
}

void WriterLink::NoteTransferBroken() {
  brokenPath_ = openPath_;
  // The deadline is kept per path; zero means no broken transfer is pending.
  brokenUntil_ = clock_.NowMs() + kUnfinishedTransferDropMs;
}

void WriterLink::WaitOutBrokenTransfer() {
  if (brokenUntil_ == 0 || openPath_ != brokenPath_) return;
  const uint64_t now = clock_.NowMs();
  if (now < brokenUntil_) clock_.SleepMs(static_cast<uint32_t>(brokenUntil_ - now));
  brokenUntil_ = 0;
}

void WriterLink::NoteFailure(std::string text) {
  // The first failure is the cause; what fails after it only follows from it.
  if (!failureText_.empty()) return;
  failureText_ = std::move(text);
  // linkFault_ is set only together with the first failure text.
  linkFault_ = true;
}

void WriterLink::NoteDeviceFailure(const char* what) {
  const std::string why = device_ != nullptr ? device_->LastErrorText() : std::string();
  NoteFailure(std::string(what) + (why.empty() ? std::string() : ": " + why));
}

uint8_t WriterLink::NextToken() {
  for (;;) {
    tokenState_ ^= tokenState_ << 13;
    tokenState_ ^= tokenState_ >> 17;
    tokenState_ ^= tokenState_ << 5;
    // Three xorshift steps on the 32-bit state; the low byte is the token.
    const auto token = static_cast<uint8_t>(tokenState_);
    // A token whose late answer may still come would let that answer pass for this packet's.
    if (!staleReplyGuard_ || !abandoned_[token]) return token;
    // When all 256 tokens are marked abandoned, the marks are cleared so the loop can end.
    if (std::all_of(abandoned_.begin(), abandoned_.end(), [](bool a) { return a; })) {
      abandoned_.fill(false);
    }
  }
}

StatusReply WriterLink::AwaitStatus(uint8_t token, uint32_t limitMs) {
  const uint64_t start = clock_.NowMs();
  // Each pass takes one queued report or ends the wait, and the driver queues at most 64.
  for (int pass = 0; pass <= kMaxQueuedReports; ++pass) {
    const uint64_t spent = clock_.NowMs() - start;
    // Each pass waits only for what is left of the limit; e.g. limit 500 ms with 200 ms spent
    // waits 300 ms.
    const auto left = static_cast<uint32_t>(spent >= limitMs ? 0 : limitMs - spent);
    const auto reply = ReadStatus(left);
    const std::optional<StatusReport> report = reply ? DecodeStatusReport(*reply) : std::nullopt;
    if (!report) break;
    if (report->token == token) return {StatusResult::Ok, report->status};
    // A reply with another token counts as stale and is skipped only while the guard is on and its
    // token was abandoned; any other token ends the wait as a mismatch.
    if (!staleReplyGuard_ || !abandoned_[report->token]) {
      char text[64];
      std::snprintf(text, sizeof text, "the reply's token 0x%02X did not match 0x%02X",
                    report->token, token);
      NoteFailure(text);
      return {StatusResult::TokenMismatch, 0};
    }
  }
  // The token is marked abandoned, so its reply arriving late is skipped by a later wait instead
  // of being taken as a mismatch.
  abandoned_[token] = true;
  NoteFailure("the writer did not answer within " + std::to_string(limitMs) + " ms");
  return {StatusResult::TimedOut, 0};
}

void WriterLink::DrainStaleReplies() {
  if (!staleReplyGuard_ || device_ == nullptr || inputReportLength_ < kStatusReportBytes ||
      inputReportLength_ > kMaxInputReportLength) {
    return;
  }
  std::vector<uint8_t> report(inputReportLength_);
  for (int read = 0; read < kMaxQueuedReports; ++read) {
    // Reads without waiting and stops at the first empty queue or failure, reading at most
    // kMaxQueuedReports reports.
    if (device_->ReadInputReport(report, 0) <= 0) return;
  }
}

}  // namespace tolvarex::link
