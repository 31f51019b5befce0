/*
 * OpenSession finds the writer and asks for its firmware in a loop. On a mismatch it may refuse,
 * or ask the user, then update the writer through its boot loader or the sub-controller through
 * relay packets. It then looks for the restarted writer and asks again, until the answer is right,
 * and may connect the target after that. Every failure inside the loop goes through Fail, which
 * ends restart following and closes the link. CloseSession ends a connected target before it
 * closes the link.
 */
#include "link/session.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "host/embedded_data.h"
#include "host/host_hooks.h"
#include "link/exchange.h"

namespace tolvarex::link {
namespace {

// Waited once before the first look for a restarted writer.
constexpr uint32_t kRediscoverWaitMs = 2000;
// A writer that restarts after an update takes its time to come back on the bus (USB
// enumeration, the udev rule giving the node its permissions): it is looked for until this
// long after the first look, once a second.
constexpr uint32_t kRediscoverDeadlineMs = 30000;
constexpr uint32_t kRediscoverRetryMs = 1000;
// The first look has no wait before it, so up to 30 retries follow, a second apart.
constexpr int kBootLoaderTries = 31;
constexpr uint32_t kBootLoaderRetryMs = 1000;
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

struct FirmwareReport {
  FirmwareState state;
  uint32_t version = 0;
  uint16_t subVersion = 0;
  uint8_t core = 0;
};

// The core byte is checked first, then the writer's version, then the sub-controller's. Only the
// first mismatch is reported, and OpenSession's loop finds the next one on its following query.
FirmwareReport QueryFirmware(WriterLink& link) {
  std::array<uint8_t, cmd::QueryFirmware::kReplyBytes> reply{};
  switch (Fetch(link, cmd::QueryFirmware{}, reply)) {
    case ReadResult::NotSent:
      return {FirmwareState::SendFailed};
    case ReadResult::ReadShort:
      return {FirmwareState::ReadFailed};
    case ReadResult::Read:
      break;
  }
  const std::optional<FirmwareReply> fields = DecodeFirmwareReply(reply);
  if (!fields) return {FirmwareState::ReadFailed};
  FirmwareReport report{FirmwareState::Right, fields->version, fields->subVersion,
                        fields->coreSupport};
  if (report.core != kCoreSupport) {
    report.state = FirmwareState::CoreNotSupported;
  } else if (report.version != kWriterFirmwareVersion) {
    report.state = FirmwareState::WriterMismatch;
  } else if (report.subVersion != kSubControllerVersion) {
    report.state = FirmwareState::SubMismatch;
  }
  return report;
}

// Zero-padded upper-case hex, for example Hex(0x1A, 4) gives "0x001A". Sixteen chars hold "0x",
// eight digits and the terminator.
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// What the update would have mended, for the text that says why it was refused.
std::string NeededUpdate(const FirmwareReport& r) {
  switch (r.state) {
    case FirmwareState::CoreNotSupported:
      return "the writer's firmware does not support the Cortex-M0+ core (core byte " +
             std::to_string(r.core) + ")";
    case FirmwareState::WriterMismatch:
      return "the writer's firmware is " + Hex(r.version, 8) + " where " +
             Hex(kWriterFirmwareVersion, 8) + " is needed";
    case FirmwareState::SubMismatch:
      return "the sub-controller's firmware is " + Hex(r.subVersion, 4) + " where " +
             Hex(kSubControllerVersion, 4) + " is needed";
    default:
      return {};
  }
}

// Stand-in images exist to exercise the update flows without the vendor's files; flashed into a
// real writer they would leave it without working firmware. So a real writer that needs an
// update gets neither the question nor a byte of it.
bool RefusesStandIn(WriterLink& link, uint32_t imageId, const FirmwareReport& report) {
  if (link.bus().IsVirtual() || !host::IsStandIn("FWCODE", imageId)) return false;
  link.SetFailureText(NeededUpdate(report) +
                      ", but this library carries stand-in firmware, which is never sent to a "
                      "real writer; build it with TOLVAREX_DATA_DIR naming the folder of the "
                      "writer vendor's images");
  return true;
}

// FollowRestart comes before the request, because the writer drops off the bus. EndFollow later
// undoes it, in RediscoverWriter or in Fail.
bool UpdateWriterFirmware(WriterLink& link) {
  // Looked up before the request: without an image the writer would wait in its boot loader.
  const auto image = host::FindResource("FWCODE", kWriterFirmwareId);
  if (!image) return false;
  link.FollowRestart();
  if (!Send(link, cmd::WriterFirmwareUpdate{})) return false;

  bool found = false;
  for (int attempt = 0; attempt < kBootLoaderTries && !found; ++attempt) {
    if (attempt > 0) link.clock().SleepMs(kBootLoaderRetryMs);
    found = link.Discover(kBootLoaderProductId);
  }
  if (!found) return false;

  const auto length = static_cast<uint32_t>(image->size());
  const uint16_t sum = ByteSum16(*image);

  // From here on a failure may leave the writer without working firmware.
  const auto broken = [] {
    host::ShowError(kUpdateBroken);
    return false;
  };
  const auto start = EncodeBootStart(length, sum);
  // Each step must move every byte. Any shortfall after the boot loader was found shows the
  // broken-update error.
  if (link.SendBulk(start, nullptr, kBootPayload) != start.size()) return broken();
  // The wait grows with the image: 20000 bytes give 20000/512 + 1 = 40, so 1200 ms.
  link.clock().SleepMs(30 * (length / 512 + 1));
  if (link.SendBulk(*image, nullptr, kBootPayload) != length) return broken();
  const auto done = EncodeBootBlock(kBootImageDone);
  if (link.SendBulk(done, nullptr, kBootPayload) != done.size()) return broken();
  std::array<uint8_t, kBootSumBytes> received{};
  if (link.ReadBulk(received, nullptr) != received.size()) return broken();
  // The boot loader's sum of the bytes it received must equal the sum sent in the start block.
  if (DecodeBootSum(received) != sum) return broken();

  const auto restart = EncodeBootBlock(kBootRestart);
  // A failed restart returns false without the broken-update error, because the image was already
  // checked by its sum.
  if (link.SendBulk(restart, nullptr, kBootPayload) != restart.size()) return false;
  link.clock().SleepMs(1000);
  return true;
}

// False when the fetch fails or the lead does not match, since a nullopt never equals expected.
bool SubControllerStatusIs(WriterLink& link, uint8_t expected) {
  std::array<uint8_t, cmd::SubControllerStatus::kReplyBytes> status{};
  if (Fetch(link, cmd::SubControllerStatus{}, status) != ReadResult::Read) return false;
  return DecodeSubStatus(status) == expected;
}

bool RelayToSubController(WriterLink& link, std::span<const uint8_t> bytes) {
  return Send(link, cmd::RelayToSubController{bytes}).has_value();
}

// The order is: update request, ready state, image header, each piece, then the end mark. Every
// relay but the last must be answered by the accepted state.
bool UpdateSubControllerFirmware(WriterLink& link) {
  const auto image = host::FindResource("FWCODE", kSubControllerFirmwareId);
  if (!image) return false;
  link.FollowRestart();
  if (!Send(link, cmd::SubControllerFirmwareUpdate{})) return false;
  if (!SubControllerStatusIs(link, kSubReady)) return false;

  const auto length = static_cast<uint32_t>(image->size());

  const auto header = EncodeSubImageHeader({length, ByteSum16(*image)});
  if (!RelayToSubController(link, header) || !SubControllerStatusIs(link, kSubAccepted)) {
    return false;
  }

  // 112-byte pieces: a 250-byte image goes as 112, 112 and 26 bytes. An empty image sends no
  // pieces.
  for (uint32_t at = 0; at < length; at += kRelayPieceMax) {
    const auto piece = image->subspan(at, std::min(kRelayPieceMax, length - at));
    if (!RelayToSubController(link, piece) || !SubControllerStatusIs(link, kSubAccepted)) {
      return false;
    }
  }
  return RelayToSubController(link, kSubImageEnd);
}

// After the first wait, the writer's product ID is looked for once a second. The count caps it at
// 31 looks even if the clock never advances, and restart following ends on either outcome.
bool RediscoverWriter(WriterLink& link) {
  Clock& clock = link.clock();
  clock.SleepMs(kRediscoverWaitMs);
  const uint64_t firstLook = clock.NowMs();
  // The count bounds the search too, should a clock stand still.
  for (uint32_t look = 1;; ++look) {
    if (link.Discover(kWriterProductId)) break;
    if (clock.NowMs() - firstLook >= kRediscoverDeadlineMs ||
        look > kRediscoverDeadlineMs / kRediscoverRetryMs) {
      link.EndFollow();
      return false;
    }
    clock.SleepMs(kRediscoverRetryMs);
  }
  link.EndFollow();
  return true;
}

// Ends restart following and closes the link before handing back the outcome, so no failed session
// keeps the link open.
SessionOutcome Fail(WriterLink& link, SessionOutcome outcome) {
  link.EndFollow();
  link.CloseLink();
  return outcome;
}

}  // namespace

// Each pass through the loop either returns a failure or applies one update, then rediscovers the
// writer and queries again. The loop leaves only when the firmware reports right.
SessionOutcome OpenSession(WriterLink& link, const PartRow& part, bool connectTarget,
                           bool eraseFlag) {
  if (!link.Discover(kWriterProductId)) return Fail(link, SessionOutcome::WriterNotFound);
  for (;;) {
    const FirmwareReport report = QueryFirmware(link);
    const FirmwareState state = report.state;
    if (state == FirmwareState::Right) break;
    switch (state) {
      case FirmwareState::SendFailed:
        return Fail(link, SessionOutcome::SendFailed);
      case FirmwareState::ReadFailed:
        return Fail(link, SessionOutcome::ReadFailed);
      case FirmwareState::CoreNotSupported:
      case FirmwareState::WriterMismatch:
        if (RefusesStandIn(link, kWriterFirmwareId, report)) {
          return Fail(link, SessionOutcome::StandInFirmware);
        }
        if (!host::AskYesNo(state == FirmwareState::CoreNotSupported ? kAskCoreSupport
                                                                     : kAskWriterVersion)) {
          return Fail(link, SessionOutcome::UpdateDeclined);
        }
        // Declining, or a failed update, ends the session; a successful one falls through to the
        // rediscovery below.
        if (!UpdateWriterFirmware(link)) return Fail(link, SessionOutcome::UpdateFailed);
        break;
      case FirmwareState::SubMismatch:
        if (RefusesStandIn(link, kSubControllerFirmwareId, report)) {
          return Fail(link, SessionOutcome::StandInFirmware);
        }
        if (!host::AskYesNo(kAskSubVersion)) return Fail(link, SessionOutcome::UpdateDeclined);
        if (!UpdateSubControllerFirmware(link)) return Fail(link, SessionOutcome::UpdateFailed);
        break;
      case FirmwareState::Right:
        break;
    }
    if (!RediscoverWriter(link)) return Fail(link, SessionOutcome::WriterNotFound);
  }
  // Without a target connection the link stays open, with its firmware checked.
  if (!connectTarget) return SessionOutcome::Ok;
  return ConnectTarget(link, part, eraseFlag);
}

// True when no target was connected. The link is closed whether or not EndTarget succeeds.
bool CloseSession(WriterLink& link, bool targetConnected) {
  const bool ended = !targetConnected || EndTarget(link);
  link.CloseLink();
  return ended;
}

// No answer, or a status outside the four named ones, gives ConnectFailed. The link stays open
// whatever the outcome, so closing it is left to the caller.
SessionOutcome ConnectTarget(WriterLink& link, const PartRow& part, bool eraseFlag) {
  using cmd::ConnectTarget;
  const Reply reply =
      Exchange(link, ConnectTarget{.idValue = part.IdValue,
                                   .targetParams = part.TargetParams,
                                   .optionFormat = part.OptionFormat,
                                   .eraseFlag = static_cast<uint8_t>(eraseFlag ? 1 : 0)});
  if (!reply.Answered()) return SessionOutcome::ConnectFailed;
  switch (reply.status) {
    case 0:
      return SessionOutcome::Ok;
    case ConnectTarget::kStatusNoResponse:
      return SessionOutcome::TargetNoResponse;
    case ConnectTarget::kStatusIdFail:
      return SessionOutcome::TargetIdFail;
    case ConnectTarget::kStatusLocked:
      return SessionOutcome::TargetLocked;
    default:
      return SessionOutcome::ConnectFailed;
  }
}

// Succeeds only on an answered status 0.
bool EndTarget(WriterLink& link) {
  const Reply reply = Exchange(link, cmd::EndTarget{});
  return reply.Answered() && reply.status == 0;
}

}  // namespace tolvarex::link
