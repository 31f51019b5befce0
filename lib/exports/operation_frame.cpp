/*
 * Helpers for the session frame in operation_frame.h: the one mutex that keeps sessions apart, the
 * mapping of a failed session start and of a writing request's reply to result codes, and the
 * failure reason with its advice. Apart from that mutex they keep no state.
 */
#include "operation_frame.h"

#include <cstdio>

namespace tolvarex {

// A function-local static is built on first use, and its start-up is thread-safe under C++11.
std::recursive_mutex& SessionMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// ConnectFailed, and any outcome not listed, falls through to POWER_ON_FAIL.
int32_t SessionFailureCode(link::SessionOutcome outcome) {
  using link::SessionOutcome;
  switch (outcome) {
    case SessionOutcome::Ok:
      return TVX_RESULT_SUCCESS;
    case SessionOutcome::WriterNotFound:
      return TVX_RESULT_NO_WRITER;
    case SessionOutcome::SendFailed:
      return TVX_RESULT_SEND_ERROR;
    case SessionOutcome::ReadFailed:
      return TVX_RESULT_READ_ERROR;
    case SessionOutcome::UpdateDeclined:
      return TVX_RESULT_UPDATE_DECLINED;
    case SessionOutcome::UpdateFailed:
      return TVX_RESULT_UPDATE_FAILED;
    case SessionOutcome::StandInFirmware:
      return TVX_RESULT_STAND_IN_FIRMWARE;
    case SessionOutcome::TargetIdFail:
      return TVX_RESULT_ID_FAIL;
    case SessionOutcome::TargetLocked:
      return TVX_RESULT_ID_LOCKED;
    case SessionOutcome::TargetNoResponse:
      return TVX_RESULT_DUT_NO_RESPONSE;
    case SessionOutcome::ConnectFailed:
      break;
  }
  return TVX_RESULT_POWER_ON_FAIL;
}

// True for exactly the four outcomes that InSession treats as having reached the connect step, so
// that CloseSession is told to end the target.
bool ConnectWasAttempted(link::SessionOutcome outcome) {
  using link::SessionOutcome;
  return outcome == SessionOutcome::ConnectFailed || outcome == SessionOutcome::TargetIdFail ||
         outcome == SessionOutcome::TargetLocked || outcome == SessionOutcome::TargetNoResponse;
}

// The advice is joined to the link's reason after "; ", or stands alone when that reason is empty.
// Codes not listed return the reason unchanged. The ID prints as eight upper-case hex digits, so
// 0x1E950F shows as 0x001E950F.
std::string WithNextStep(int32_t code, std::string why, const PartRow& part, bool dataSent) {
  const auto add = [&](const std::string& step) { return why.empty() ? step : why + "; " + step; };
  // "0x", eight digits and the terminating NUL need 11 bytes.
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", part.IdValue);
  switch (code) {
    case TVX_RESULT_SEND_ERROR:
      return add(dataSent ? "some data had reached the writer, so the chip may hold part of it: "
                            "run the operation again"
                          : "none of the operation's data reached the writer: run the operation "
                            "again");
    case TVX_RESULT_READ_ERROR:
      return add("a read writes nothing to the chip: run the operation again");
    case TVX_RESULT_ID_LOCKED:
      return add("the chip is locked: WholeChip Erase unlocks it, and erases the whole chip");
    case TVX_RESULT_ID_FAIL:
      return add(std::string("the writer found no chip with the ID of ") +
                 (part.Name != nullptr ? part.Name : "the selected part") + " (" + id +
                 "): check the part selected and how the chip sits in the socket");
    default:
      return why;
  }
}

// Only an Answered reply can pass, and a status of kStatusChecksumError turns it into 112.
// TimedOut, TokenMismatch and any unlisted result end in FAIL.
int32_t ProgrammingReplyCode(const link::Reply& reply) {
  switch (reply.result) {
    case link::ReplyResult::Answered:
      return reply.status == link::cmd::kStatusChecksumError ? TVX_RESULT_CHECKSUM_ERROR
                                                             : TVX_RESULT_SUCCESS;
    case link::ReplyResult::NotSent:
    case link::ReplyResult::DataNotSent:
      return TVX_RESULT_SEND_ERROR;
    case link::ReplyResult::TimedOut:
    case link::ReplyResult::TokenMismatch:
      break;
  }
  return TVX_RESULT_FAIL;
}

}  // namespace tolvarex
