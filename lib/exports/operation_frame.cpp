#include "operation_frame.h"

namespace tolvarex {

std::recursive_mutex& SessionMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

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

bool ConnectWasAttempted(link::SessionOutcome outcome) {
  using link::SessionOutcome;
  return outcome == SessionOutcome::ConnectFailed || outcome == SessionOutcome::TargetIdFail ||
         outcome == SessionOutcome::TargetLocked || outcome == SessionOutcome::TargetNoResponse;
}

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
