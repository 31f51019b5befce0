#pragma once
// The frame every chip-operation export follows: open a session, map a failed start to its
// code, run the operation's own exchanges, close the session on every path, and store the
// final code in the Status cell as the last access to the record.
#include <cstdint>

#include "core/catalogue.h"
#include "core/status_cell.h"
#include "link/runtime.h"
#include "link/session.h"
#include "link/writer_link.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

enum class SessionKind {
  WriterOnly,  // off-line transfers: no target is connected
  Target,      // chip operations: the target is connected with erase flag 0
};

// Code for a session that did not come up.
[[nodiscard]] int32_t SessionFailureCode(link::SessionOutcome outcome);

// Whether a failed start got as far as the connect step, so the target must be ended.
[[nodiscard]] bool ConnectWasAttempted(link::SessionOutcome outcome);

// Runs body(link, part) -> code inside one session. A record without a valid part fails
// with 102 before any traffic.
template <class Body>
int32_t RunOperation(WriterContext* ctx, SessionKind kind, Body&& body) {
  const PartRow* part = ctx != nullptr ? PartAt(ctx->PartIndex) : nullptr;
  if (part == nullptr) return FinishExport(ctx, TVX_RESULT_FAIL);
  link::WriterLink& link = link::ProcessLink();
  const bool target = kind == SessionKind::Target;
  const link::SessionOutcome outcome = link::OpenSession(link, *part, target, false);
  if (outcome != link::SessionOutcome::Ok) {
    link::CloseSession(link, target && ConnectWasAttempted(outcome));
    return FinishExport(ctx, SessionFailureCode(outcome));
  }
  const int32_t code = body(link, *part);
  link::CloseSession(link, target);
  return FinishExport(ctx, code);
}

// Status reply of a programming-type command: no reply or wrong token 102, status 1 is a
// checksum error (112), anything else passes.
[[nodiscard]] int32_t ProgrammingReplyCode(const link::StatusReply& reply);

}  // namespace tolvarex
