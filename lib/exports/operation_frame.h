#pragma once
// The frame every chip-operation export follows: open a session, map a failed start to its
// code, run the operation's own exchanges, close the session on every path, and store the
// final code in the Status cell as the last access to the record. Nothing thrown inside leaves
// the export: it ends with 102 and the exception's text (host::CatchAll).
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "backends/process_link.h"
#include "core/catalogue.h"
#include "core/status_cell.h"
#include "host/export_guard.h"
#include "host/last_error.h"
#include "link/exchange.h"
#include "link/session.h"
#include "link/writer_link.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

enum class SessionKind {
  WriterOnly,       // off-line transfers: no target is connected
  Target,           // chip operations: the target is connected with erase flag 0
  UnlockingTarget,  // whole-chip erase: erase flag 1, and a locked chip is no failure
};

// Code for a session that did not come up.
[[nodiscard]] int32_t SessionFailureCode(link::SessionOutcome outcome);

// Whether a failed start got as far as the connect step, so the target must be ended.
[[nodiscard]] bool ConnectWasAttempted(link::SessionOutcome outcome);

// One writer link serves the whole process, so sessions never overlap: a caller that starts
// an export while another thread's export runs waits for it. Recursive, so that a host hook
// calling back into the library from inside a session cannot lock up the process.
[[nodiscard]] std::recursive_mutex& SessionMutex();

// The reason for a failed code, with what it means for the chip and what to do next where the
// code alone cannot say: whether a failed send may have written data, that a failed read wrote
// nothing, how a locked chip is unlocked, which ID a part has. dataSent: the writer took bulk
// data in this session.
[[nodiscard]] std::string WithNextStep(int32_t code, std::string why, const PartRow& part,
                                       bool dataSent);

// Runs body(link, part) -> code inside one session and returns the code without storing it:
// a failed start maps to its code, and the session is closed on every path, a thrown exception
// included (which then goes on to the export's CatchAll). A failure's reason, when the link
// has one, is kept for GetLastErrorText.
template <class Body>
int32_t InSession(const PartRow& part, SessionKind kind, Body&& body) {
  const std::lock_guard<std::recursive_mutex> serialised(SessionMutex());
  link::WriterLink& link = backends::ProcessLink();
  const bool target = kind != SessionKind::WriterOnly;
  const bool unlocking = kind == SessionKind::UnlockingTarget;
  host::ClearLastErrorText();
  int32_t code = TVX_RESULT_FAIL;
  try {
    const link::SessionOutcome outcome = link::OpenSession(link, part, target, unlocking);
    if (outcome != link::SessionOutcome::Ok &&
        !(unlocking && outcome == link::SessionOutcome::TargetLocked)) {
      link::CloseSession(link, target && ConnectWasAttempted(outcome));
      code = SessionFailureCode(outcome);
    } else {
      code = body(link, part);
      // After the writer refused to end the target there is no target left to end.
      link::CloseSession(link, target && code != TVX_RESULT_END_TARGET_FAIL);
    }
  } catch (...) {
    link.CloseLink();
    throw;
  }
  if (code != TVX_RESULT_SUCCESS) {
    std::string why = WithNextStep(code, link.FailureText(), part, link.DataBytesSent() > 0);
    if (!why.empty()) host::SetLastErrorText(std::move(why));
    host::SetLastFailureIsLinkFault(link.FailureIsLinkFault());
  }
  return code;
}

// The whole frame of a chip-operation export: the record's part, one session, and the final
// code stored in the Status cell. A record without a valid part fails with 102 before any
// traffic.
template <class Body>
int32_t RunOperation(WriterContext* ctx, SessionKind kind, Body&& body) {
  return host::CatchAll(ctx, [&] {
    const PartRow* part = ctx != nullptr ? PartAt(ctx->PartIndex) : nullptr;
    if (part == nullptr) {
      // No reason of an earlier export may pass for this one's.
      host::ClearLastErrorText();
      host::SetLastErrorText("the record names no part of the catalogue (index " +
                             std::to_string(ctx != nullptr ? ctx->PartIndex : -1) + ")");
      return FinishExport(ctx, TVX_RESULT_FAIL);
    }
    return FinishExport(ctx, InSession(*part, kind, std::forward<Body>(body)));
  });
}

// Answer of a request that writes: packet or data not sent 103, no reply or wrong token 102,
// status 1 is a checksum error (112), anything else passes.
[[nodiscard]] int32_t ProgrammingReplyCode(const link::Reply& reply);

}  // namespace tolvarex
