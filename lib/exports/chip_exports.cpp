// The chip-operation exports. Each runs inside RunOperation, which owns the session, the
// outcome mapping and the final store into the Status cell.
#include <algorithm>
#include <vector>

#include "core/bytes.h"
#include "core/option_words.h"
#include "exports/offline_record.h"
#include "exports/operation_frame.h"

namespace tolvarex {
namespace {

using link::Command;
using link::StatusResult;
using link::WriterLink;

constexpr uint32_t kPayload = 128;
constexpr uint32_t kShortReplyMs = 1000;

// Time allowed for the writer to program or store `length` bytes.
constexpr uint32_t TransferLimitMs(uint32_t length) { return length / 52 + 5000; }

std::span<const uint8_t> Image(const WriterContext& ctx) {
  return {ctx.ImageData, ctx.ImageData != nullptr ? ctx.ImageLength : 0u};
}

bool ImageMissing(const WriterContext* ctx) {
  return ctx != nullptr && ctx->ImageData == nullptr && ctx->ImageLength > 0;
}

// Reads `count` bytes after a read command; 103 / 104 on a failed send or short read.
int32_t ReadAfterCommand(WriterLink& link, const Command& command, std::span<uint8_t> into,
                         uint16_t* progress) {
  if (!link.SendCommand(command)) return TVX_RESULT_SEND_ERROR;
  if (link.ReadBulk(into, progress) < into.size()) return TVX_RESULT_READ_ERROR;
  return TVX_RESULT_SUCCESS;
}

// Command followed by bulk data and a status reply, as programming and option writes go.
int32_t SendDataWithReply(WriterLink& link, Command command, std::span<const uint8_t> data,
                          uint16_t* progress, uint32_t limitMs) {
  command.count = static_cast<uint32_t>(data.size());
  command.sum = ByteSum16(data);
  const auto token = link.SendCommand(command);
  if (!token) return TVX_RESULT_SEND_ERROR;
  if (link.SendBulk(data, progress, kPayload) < data.size()) return TVX_RESULT_SEND_ERROR;
  return ProgrammingReplyCode(link.AwaitStatus(*token, limitMs));
}

int32_t WriteOptionBytes(WriterLink& link, std::span<const uint8_t> bytes) {
  return SendDataWithReply(link, Command{0x05, 0x02}, bytes, nullptr, kShortReplyMs);
}

int32_t ReadOptionsBody(WriterLink& link, const PartRow& part, WriterContext& ctx) {
  std::vector<uint8_t> bytes(4 * part.OptionWordCount);
  const int32_t code = ReadAfterCommand(
      link, Command{0x06, 0x02, 0, static_cast<uint32_t>(bytes.size())}, bytes, nullptr);
  if (code != TVX_RESULT_SUCCESS) return code;
  DecomposeOptionWords(part, OptionWordsFromBytes(bytes, part.OptionWordCount), ctx);
  return TVX_RESULT_SUCCESS;
}

int32_t WholeChipEraseBody(WriterLink& link, const PartRow& part) {
  const auto token = link.SendCommand(Command{0x02, 0x02});
  if (!token) return TVX_RESULT_SEND_ERROR;
  // The erase's own status value is not examined: only that the writer answered.
  if (link.AwaitStatus(*token, kShortReplyMs).result != StatusResult::Ok) return TVX_RESULT_FAIL;
  if (!link::EndTarget(link)) return TVX_RESULT_END_TARGET_FAIL;
  switch (link::ConnectTarget(link, part, false)) {
    case link::SessionOutcome::Ok:
      break;
    case link::SessionOutcome::TargetIdFail:
      return TVX_RESULT_ID_FAIL;
    case link::SessionOutcome::TargetLocked:
      return TVX_RESULT_ID_LOCKED;
    default:
      return TVX_RESULT_POWER_ON_FAIL;
  }
  return WriteOptionBytes(link, OptionBytes(DefaultOptionWords(part)));
}

}  // namespace
}  // namespace tolvarex

using namespace tolvarex;

extern "C" {

TOLVAREX_API int32_t CheckID(WriterContext* ctx) {
  return RunOperation(
      ctx, SessionKind::Target, [&](WriterLink& link, const PartRow& part) -> int32_t {
        uint8_t id[4] = {};
        const int32_t code = ReadAfterCommand(link, Command{0x04, 0x09, 0, 4}, id, nullptr);
        if (code != TVX_RESULT_SUCCESS) return code;
        return LoadLe32(id, 0) == part.IdValue ? TVX_RESULT_SUCCESS : TVX_RESULT_FAIL;
      });
}

TOLVAREX_API int32_t Erase(WriterContext* ctx) {
  return RunOperation(
      ctx, SessionKind::Target, [&](WriterLink& link, const PartRow& part) -> int32_t {
        const uint32_t pages =
            part.PageSize == 0 ? 0 : (part.FlashSize + part.PageSize - 1) / part.PageSize;
        const auto token = link.SendCommand(Command{0x02, 0x01, 0, pages});
        if (!token) return TVX_RESULT_SEND_ERROR;
        const link::StatusReply reply = link.AwaitStatus(*token, 30 * pages + 1000);
        if (reply.result == StatusResult::TimedOut) return TVX_RESULT_STATUS_TIMEOUT;
        if (reply.result == StatusResult::TokenMismatch) return TVX_RESULT_FAIL;
        return reply.status == 0 ? TVX_RESULT_SUCCESS : TVX_RESULT_FAIL;
      });
}

TOLVAREX_API int32_t BlankCheck(WriterContext* ctx) {
  return RunOperation(
      ctx, SessionKind::Target, [&](WriterLink& link, const PartRow& part) -> int32_t {
        std::vector<uint8_t> flash(part.FlashSize);
        const int32_t code =
            ReadAfterCommand(link, Command{0x06, 0x01, 0, part.FlashSize}, flash, ctx->Status);
        if (code != TVX_RESULT_SUCCESS) return code;
        const bool blank = std::all_of(flash.begin(), flash.end(),
                                       [&](uint8_t b) { return b == part.BlankValue; });
        return blank ? TVX_RESULT_SUCCESS : TVX_RESULT_FAIL;
      });
}

TOLVAREX_API int32_t Program(WriterContext* ctx) {
  if (ImageMissing(ctx)) return FinishExport(ctx, TVX_RESULT_FAIL);
  return RunOperation(ctx, SessionKind::Target, [&](WriterLink& link, const PartRow&) -> int32_t {
    const auto image = Image(*ctx);
    return SendDataWithReply(link, Command{0x05, 0x01}, image, ctx->Status,
                             TransferLimitMs(static_cast<uint32_t>(image.size())));
  });
}

TOLVAREX_API int32_t Verify(WriterContext* ctx) {
  if (ImageMissing(ctx)) return FinishExport(ctx, TVX_RESULT_FAIL);
  return RunOperation(ctx, SessionKind::Target, [&](WriterLink& link, const PartRow&) -> int32_t {
    const auto image = Image(*ctx);
    std::vector<uint8_t> flash(image.size());
    const int32_t code = ReadAfterCommand(
        link, Command{0x06, 0x01, 0, static_cast<uint32_t>(image.size())}, flash, ctx->Status);
    if (code != TVX_RESULT_SUCCESS) return code;
    return std::equal(image.begin(), image.end(), flash.begin()) ? TVX_RESULT_SUCCESS
                                                                 : TVX_RESULT_FAIL;
  });
}

TOLVAREX_API int32_t WriteOptions(WriterContext* ctx) {
  return RunOperation(ctx, SessionKind::Target,
                      [&](WriterLink& link, const PartRow& part) -> int32_t {
                        return WriteOptionBytes(link, OptionBytes(ComposeOptionWords(part, *ctx)));
                      });
}

TOLVAREX_API int32_t ReadOptions(WriterContext* ctx) {
  return RunOperation(ctx, SessionKind::Target,
                      [&](WriterLink& link, const PartRow& part) -> int32_t {
                        return ReadOptionsBody(link, part, *ctx);
                      });
}

TOLVAREX_API int32_t WholeChipErase(WriterContext* ctx) {
  return RunOperation(ctx, SessionKind::UnlockingTarget, WholeChipEraseBody);
}

TOLVAREX_API int32_t DumpTarget(WriterContext* ctx) {
  const PartRow* part = ctx != nullptr ? PartAt(ctx->PartIndex) : nullptr;
  if (part == nullptr || ctx->ImageData == nullptr) return FinishExport(ctx, TVX_RESULT_FAIL);
  const int32_t code =
      InSession(*part, SessionKind::Target, [&](WriterLink& link, const PartRow&) -> int32_t {
        std::vector<uint8_t> flash(part->FlashSize);
        const int32_t read =
            ReadAfterCommand(link, Command{0x06, 0x01, 0, part->FlashSize}, flash, ctx->Status);
        if (read != TVX_RESULT_SUCCESS) return read;
        std::copy(flash.begin(), flash.end(), ctx->ImageData);
        ctx->ImageLength = part->FlashSize;
        return TVX_RESULT_SUCCESS;
      });
  if (code != TVX_RESULT_SUCCESS) return FinishExport(ctx, code);
  // The flash bytes stay delivered whatever the option read then reports.
  return ReadOptions(ctx);
}

TOLVAREX_API int32_t OffLineMode(WriterContext* ctx) {
  if (ImageMissing(ctx)) return FinishExport(ctx, TVX_RESULT_FAIL);
  return RunOperation(
      ctx, SessionKind::WriterOnly, [&](WriterLink& link, const PartRow& part) -> int32_t {
        const auto image = Image(*ctx);
        const uint16_t imageSum = ByteSum16(image);
        const auto token = link.SendCommand(
            Command{0x05, 0x04, ctx->ImageStart, static_cast<uint32_t>(image.size()), imageSum});
        if (!token) return TVX_RESULT_SEND_ERROR;
        // The writer prepares its store before it takes the image.
        link.clock().SleepMs(2000);
        if (link.SendBulk(image, ctx->Status, kPayload) < image.size())
          return TVX_RESULT_SEND_ERROR;
        const int32_t imageCode = ProgrammingReplyCode(
            link.AwaitStatus(*token, TransferLimitMs(static_cast<uint32_t>(image.size()))));
        if (imageCode != TVX_RESULT_SUCCESS) return imageCode;

        const std::vector<uint8_t> record = BuildOfflineRecord(part, *ctx, imageSum);
        return SendDataWithReply(link, Command{0x05, 0x03}, record, ctx->Status,
                                 TransferLimitMs(static_cast<uint32_t>(record.size())));
      });
}

TOLVAREX_API int32_t ReadOffLineModeInfo(WriterContext* ctx) {
  if (ctx == nullptr) return TVX_RESULT_FAIL;
  // The dialog's own record may name no part yet; a writer-only session needs none.
  const PartRow* selected = PartAt(ctx->PartIndex);
  std::vector<uint8_t> bytes(kOfflineReadSize);
  int32_t code = InSession(
      selected != nullptr ? *selected : PartRows()[0], SessionKind::WriterOnly,
      [&](WriterLink& link, const PartRow&) -> int32_t {
        return ReadAfterCommand(link, Command{0x06, 0x03, 0, kOfflineReadSize}, bytes, nullptr);
      });
  if (code == TVX_RESULT_SUCCESS) code = ApplyOfflineRecord(bytes, *ctx);
  return FinishExport(ctx, code);
}

}  // extern "C"
