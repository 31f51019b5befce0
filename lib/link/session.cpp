#include "link/session.h"

#include <array>

#include "core/bytes.h"
#include "host/embedded_data.h"
#include "host/host_hooks.h"

namespace tolvarex::link {
namespace {

constexpr uint32_t kReplyLimitMs = 1000;
constexpr uint32_t kRediscoverWaitMs = 2000;
constexpr int kBootLoaderTries = 31;
constexpr uint32_t kBootLoaderRetryMs = 1000;
constexpr uint32_t kBootPayload = 64;
constexpr uint32_t kWriterFirmwareId = 3000;
constexpr uint32_t kSubControllerFirmwareId = 3009;

constexpr const char* kAskWriterVersion = "Unmatched FW version, Do you want to update ?";
constexpr const char* kAskCoreSupport = "FW is not support CM0Plus, Do you want to update ?";
constexpr const char* kAskSubVersion = "Unmatched sub MCU FW version, Do you want to update ?";
constexpr const char* kUpdateBroken =
    "Update FW has a serious error,\n Please remove HW immediately !";

enum class FirmwareState {
  Right,
  SendFailed,
  ReadFailed,
  CoreNotSupported,
  WriterMismatch,
  SubMismatch
};

FirmwareState QueryFirmware(WriterLink& link) {
  if (!link.SendCommand({.code = 0x04, .group = 0x0A})) return FirmwareState::SendFailed;
  std::array<uint8_t, 8> reply{};
  if (link.ReadBulk(reply, nullptr) != reply.size()) return FirmwareState::ReadFailed;
  if (reply[7] != kCoreSupport) return FirmwareState::CoreNotSupported;
  if (LoadLe32(reply, 0) != kWriterFirmwareVersion) return FirmwareState::WriterMismatch;
  if (LoadLe16(reply, 4) != kSubControllerVersion) return FirmwareState::SubMismatch;
  return FirmwareState::Right;
}

bool UpdateWriterFirmware(WriterLink& link) {
  const auto request = EncodeFirmwareUpdateRequest(link.NextToken());
  if (link.SendBlock(request) != request.size()) return false;

  bool found = false;
  for (int attempt = 0; attempt < kBootLoaderTries && !found; ++attempt) {
    if (attempt > 0) link.clock().SleepMs(kBootLoaderRetryMs);
    found = link.Discover(kBootLoaderProductId);
  }
  if (!found) return false;

  const auto image = host::FindResource("FWCODE", kWriterFirmwareId);
  if (!image) return false;
  const auto length = static_cast<uint32_t>(image->size());
  const uint16_t sum = ByteSum16(*image);

  // From here on a failure may leave the writer without working firmware.
  const auto broken = [] {
    host::ShowError(kUpdateBroken);
    return false;
  };
  const auto start = EncodeBootStart(length, sum);
  if (link.SendBulk(start, nullptr, kBootPayload) != start.size()) return broken();
  link.clock().SleepMs(30 * (length / 512 + 1));
  if (link.SendBulk(*image, nullptr, kBootPayload) != length) return broken();
  const auto done = EncodeBootBlock(kBootImageDone);
  if (link.SendBulk(done, nullptr, kBootPayload) != done.size()) return broken();
  std::array<uint8_t, 2> received{};
  if (link.ReadBulk(received, nullptr) != received.size()) return broken();
  if (LoadBe16(received, 0) != sum) return broken();

  const auto restart = EncodeBootBlock(kBootRestart);
  if (link.SendBulk(restart, nullptr, kBootPayload) != restart.size()) return false;
  link.clock().SleepMs(1000);
  return true;
}

bool SendRelay(WriterLink& link, uint8_t code, uint8_t group, uint8_t byte5, uint32_t count,
               std::span<const uint8_t> relay) {
  const auto packet = EncodeRelayPacket(link.NextToken(), code, group, byte5, count, relay);
  return link.SendBlock(packet) == packet.size();
}

bool SubControllerStatusIs(WriterLink& link, uint8_t expected) {
  if (!SendRelay(link, 0x04, 0x0B, 0, 3, {})) return false;
  std::array<uint8_t, 3> status{};
  if (link.ReadBulk(status, nullptr) != status.size()) return false;
  return status[0] == 0xA5 && status[1] == 0x5A && status[2] == expected;
}

bool RelayToSubController(WriterLink& link, std::span<const uint8_t> bytes) {
  return SendRelay(link, 0x03, 0x06, 0, static_cast<uint32_t>(bytes.size()), bytes);
}

bool UpdateSubControllerFirmware(WriterLink& link) {
  constexpr uint8_t kReady = 0x00;
  constexpr uint8_t kAccepted = 0x41;
  if (!SendRelay(link, 0x01, 0x09, 0x8A, 0, {})) return false;
  if (!SubControllerStatusIs(link, kReady)) return false;

  const auto image = host::FindResource("FWCODE", kSubControllerFirmwareId);
  if (!image) return false;
  const auto length = static_cast<uint32_t>(image->size());

  std::array<uint8_t, 15> header{0x5A, 0xA5, 0x80};
  StoreBe32(header, 7, length);
  StoreBe16(header, 11, ByteSum16(*image));
  if (!RelayToSubController(link, header) || !SubControllerStatusIs(link, kAccepted)) return false;

  for (uint32_t at = 0; at < length; at += kRelayPieceMax) {
    const auto piece = image->subspan(at, std::min(kRelayPieceMax, length - at));
    if (!RelayToSubController(link, piece) || !SubControllerStatusIs(link, kAccepted)) return false;
  }
  const std::array<uint8_t, 3> end{0x5A, 0xA5, 0x88};
  return RelayToSubController(link, end);
}

SessionOutcome Fail(WriterLink& link, SessionOutcome outcome) {
  link.CloseLink();
  return outcome;
}

}  // namespace

SessionOutcome OpenSession(WriterLink& link, const PartRow& part, bool connectTarget,
                           bool eraseFlag) {
  if (!link.Discover(kWriterProductId)) return Fail(link, SessionOutcome::WriterNotFound);
  for (;;) {
    const FirmwareState state = QueryFirmware(link);
    if (state == FirmwareState::Right) break;
    switch (state) {
      case FirmwareState::SendFailed:
        return Fail(link, SessionOutcome::SendFailed);
      case FirmwareState::ReadFailed:
        return Fail(link, SessionOutcome::ReadFailed);
      case FirmwareState::CoreNotSupported:
      case FirmwareState::WriterMismatch:
        if (!host::AskYesNo(state == FirmwareState::CoreNotSupported ? kAskCoreSupport
                                                                     : kAskWriterVersion)) {
          return Fail(link, SessionOutcome::UpdateDeclined);
        }
        if (!UpdateWriterFirmware(link)) return Fail(link, SessionOutcome::UpdateFailed);
        break;
      case FirmwareState::SubMismatch:
        if (!host::AskYesNo(kAskSubVersion)) return Fail(link, SessionOutcome::UpdateDeclined);
        if (!UpdateSubControllerFirmware(link)) return Fail(link, SessionOutcome::UpdateFailed);
        break;
      case FirmwareState::Right:
        break;
    }
    link.clock().SleepMs(kRediscoverWaitMs);
    if (!link.Discover(kWriterProductId)) return Fail(link, SessionOutcome::WriterNotFound);
  }
  if (!connectTarget) return SessionOutcome::Ok;
  return ConnectTarget(link, part, eraseFlag);
}

bool CloseSession(WriterLink& link, bool targetConnected) {
  const bool ended = !targetConnected || EndTarget(link);
  link.CloseLink();
  return ended;
}

SessionOutcome ConnectTarget(WriterLink& link, const PartRow& part, bool eraseFlag) {
  const uint8_t token = link.NextToken();
  const auto packet =
      EncodeConnect(token, part.IdValue, part.TargetParams, part.OptionFormat, eraseFlag ? 1 : 0);
  if (link.SendBlock(packet) != packet.size()) return SessionOutcome::ConnectFailed;
  const StatusReply reply = link.AwaitStatus(token, kReplyLimitMs);
  if (reply.result != StatusResult::Ok) return SessionOutcome::ConnectFailed;
  switch (reply.status) {
    case 0:
      return SessionOutcome::Ok;
    case 3:
      return SessionOutcome::TargetNoResponse;
    case 5:
      return SessionOutcome::TargetIdFail;
    case 6:
      return SessionOutcome::TargetLocked;
    default:
      return SessionOutcome::ConnectFailed;
  }
}

bool EndTarget(WriterLink& link) {
  const auto token = link.SendCommand({.code = 0x07, .group = 0x02});
  if (!token) return false;
  const StatusReply reply = link.AwaitStatus(*token, kReplyLimitMs);
  return reply.result == StatusResult::Ok && reply.status == 0;
}

}  // namespace tolvarex::link
