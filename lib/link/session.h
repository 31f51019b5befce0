#pragma once
// A writer session: discovery, the firmware check with the offered updates, and the target
// connection that every chip operation starts with and ends with.
#include "core/catalogue.h"
#include "link/writer_link.h"

namespace tolvarex::link {

enum class SessionOutcome {
  Ok,
  WriterNotFound,
  SendFailed,
  ReadFailed,
  UpdateDeclined,
  UpdateFailed,
  StandInFirmware,  // an update was needed, but only stand-in images exist and the writer is real
  ConnectFailed,
  TargetIdFail,
  TargetLocked,
  TargetNoResponse
};

inline constexpr uint32_t kWriterFirmwareVersion = 0x80040000;
inline constexpr uint16_t kSubControllerVersion = 0x0104;
inline constexpr uint8_t kCoreSupport = 4;

// Every failure before the connect step closes the handle before returning. After a connect
// step failure (ConnectFailed, TargetIdFail, TargetLocked, TargetNoResponse) the handle stays
// open, so the caller can end the target or, for a locked chip, go on with a whole-chip erase.
SessionOutcome OpenSession(WriterLink& link, const PartRow& part, bool connectTarget,
                           bool eraseFlag);

// Ends the target when one is connected, then always closes the handle. Returns whether the
// writer accepted the end of target (true when no target was connected).
bool CloseSession(WriterLink& link, bool targetConnected);

// Status 0: Ok; 5: TargetIdFail; 6: TargetLocked; 3: TargetNoResponse; any other status, a
// time-out, a token mismatch or a packet not sent: ConnectFailed.
SessionOutcome ConnectTarget(WriterLink& link, const PartRow& part, bool eraseFlag);

// True when the end-of-target packet went out and the writer answered status 0 in time.
bool EndTarget(WriterLink& link);

}  // namespace tolvarex::link
