#pragma once
// The process-wide link to the writer: one handle, opened by a discovery at the start of an
// export and closed at its end, and the transfer primitives over it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/clock.h"
#include "link/hid.h"
#include "link/writer_claims.h"

namespace tolvarex::link {

enum class StatusResult { Ok, TimedOut, TokenMismatch };
struct StatusReply {
  StatusResult result;
  uint16_t status;  // valid only when result is Ok
};

class WriterLink {
 public:
  WriterLink(HidBus& bus, Clock& clock, uint16_t vendorId);
  WriterLink(const WriterLink&) = delete;
  WriterLink& operator=(const WriterLink&) = delete;

  // Closes any held handle, then opens the interfaces of our vendor in turn and keeps the first
  // with this product; every other one is closed again. Not found leaves no handle. With
  // claims set, the writer found is claimed before it is used; one another process holds is
  // closed again, not found, and FailureText says who holds it (WriterInUse()).
  bool Discover(uint16_t productId);
  // The claims every writer this link opens is taken under (nullptr: none, the default).
  void SetClaims(WriterClaims* claims) { claims_ = claims; }
  // Whether the last discovery found the writer but another process owned it.
  [[nodiscard]] bool WriterInUse() const { return writerInUse_; }
  // Bulk data bytes the device took since the last discovery: what may have reached the chip.
  [[nodiscard]] uint64_t DataBytesSent() const { return dataBytesSent_; }
  // Limits every later Discover to the interface with this path and/or USB serial number (an
  // empty text sets no condition; both empty = the first writer found, the default).
  void Select(std::string path, std::string serial);
  [[nodiscard]] bool Matches(const HidDeviceInfo& info) const;
  // Before a request that makes the held writer leave the bus and come back (a firmware
  // update): until EndFollow, a chosen writer is looked for as the device it turns into, not at
  // its old path, which the system may give to another device. The boot loader is the device of
  // that product that was not on the bus before the request; the writer is the one with the
  // USB serial number it had, or, when it has none, one that appeared since the request or the
  // chosen path. A writer chosen by path is chosen at its new path once it is found again.
  void FollowRestart();
  void EndFollow();
  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] uint16_t ProductId() const { return productId_; }
  [[nodiscard]] uint16_t VendorId() const { return vendorId_; }
  // After a discovery that found nothing: which devices of our vendor were seen and why none was
  // used; empty after one that found the writer.
  [[nodiscard]] const std::string& DiscoveryReport() const { return discoveryReport_; }
  // Why the last step failed, in words an operator or support engineer can act on: the
  // discovery report, a refused update, the device's reason for the first transfer it refused
  // since the discovery. Empty when nothing said why; a discovery clears it.
  [[nodiscard]] const std::string& FailureText() const { return failureText_; }
  // A reason about the chip or the writer's own answer, not about the link.
  void SetFailureText(std::string text) {
    failureText_ = std::move(text);
    linkFault_ = false;
  }
  // The first failure of this session was the link itself: a report not sent, lost or cut
  // short, no answer in time, or an answer to another packet.
  [[nodiscard]] bool FailureIsLinkFault() const { return linkFault_; }

  // Up to 128 bytes a 129-byte feature report; stops at the first refused report. After a data
  // report to this writer was refused or came back short, first waits until the writer has
  // dropped what remained of that transfer (kUnfinishedTransferDropMs after the loss), so the
  // packet is not taken as data; the wait survives a closed handle, so the next session keeps it.
  uint32_t SendBlock(std::span<const uint8_t> block);
  // Reports of payload + 1 bytes, the last zero-padded. Progress, when a cell is given, goes 0 at
  // the start and sent x 100 / length after each report. A payload of 0 sends nothing.
  uint32_t SendBulk(std::span<const uint8_t> data, uint16_t* progress, uint32_t payload);
  // Feature reads of the device's length (1025 bytes from the writer, 65 from its boot loader)
  // copying all but the report ID each; a read that returns fewer bytes than it should deliver
  // ends the transfer like a refused one.
  uint32_t ReadBulk(std::span<uint8_t> buffer, uint16_t* progress);
  // One input report of the device's input report length. nullopt on time-out, on a report
  // length of 0 or above 4096, and on a reply shorter than the 5 bytes a status needs. A read
  // that fails outright waits out the limit, as one that never completes.
  std::optional<std::vector<uint8_t>> ReadStatus(uint32_t limitMs);
  // Closes the handle and gives up the session's claims.
  void CloseLink();

  // A fresh token for the next packet; the writer only echoes it.
  uint8_t NextToken();
  // ReadStatus, then the token echo in byte 1, then the status from bytes 3..4 (little-endian).
  // A time-out and a token mismatch are noted as the failure, in numbers.
  // A reply echoing the token of an earlier packet whose wait ran out is that packet's late
  // answer: it is dropped and the wait goes on within the same limit. A time-out marks the
  // token as abandoned; NextToken never hands out an abandoned token again on this handle.
  StatusReply AwaitStatus(uint8_t token, uint32_t limitMs);

  // Reads, with no wait, every input report already queued for the handle. The host's driver
  // keeps input reports until they are read (hidraw 64, libusb 30), so a reply that came after
  // its limit would otherwise answer the next packet.
  void DrainStaleReplies();
  // On by default; off only to show what a late reply does without it.
  void SetStaleReplyGuard(bool on) { staleReplyGuard_ = on; }

  Clock& clock() { return clock_; }
  HidBus& bus() { return bus_; }

 private:
  void NoteFailure(std::string text);
  void NoteDeviceFailure(const char* what);
  void DropHandle();
  // A data report was lost: the writer may still wait for the rest of its transfer.
  void NoteTransferBroken();
  void WaitOutBrokenTransfer();

  HidBus& bus_;
  Clock& clock_;
  uint16_t vendorId_;
  uint16_t productId_ = 0;
  std::string discoveryReport_;
  std::string failureText_;
  bool linkFault_ = false;
  std::string selectedPath_;
  std::string selectedSerial_;
  WriterClaims* claims_ = nullptr;
  bool writerInUse_ = false;
  uint64_t dataBytesSent_ = 0;
  bool following_ = false;
  std::string followSerial_;
  std::vector<std::pair<std::string, uint16_t>> presentBefore_;  // path and product
  uint16_t inputReportLength_ = 0;
  std::string openPath_;    // of the held handle
  std::string openSerial_;  // of the held handle
  // Where a transfer broke and when that writer will have dropped it, on clock_.
  std::string brokenPath_;
  uint64_t brokenUntil_ = 0;
  std::unique_ptr<HidDevice> device_;  // the handle guard: closing is dropping it
  uint32_t tokenState_;                // xorshift32; the writer only echoes the token
  bool staleReplyGuard_ = true;
  std::array<bool, 256> abandoned_{};  // tokens whose reply never came in time on this handle
};

}  // namespace tolvarex::link
