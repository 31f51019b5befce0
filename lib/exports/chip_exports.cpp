// The chip-operation exports. Each runs inside RunOperation, which owns the session, the
// outcome mapping and the final store into the Status cell.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/option_words.h"
#include "exports/offline_record.h"
#include "link/exchange.h"
#include "operation_frame.h"

namespace tolvarex {
namespace {

using link::ReadResult;
using link::Reply;
using link::ReplyResult;
using link::WriterLink;
namespace cmd = link::cmd;

// A null buffer yields an empty span even when ImageLength is nonzero.
std::span<const uint8_t> Image(const WriterContext& ctx) {
  return {ctx.ImageData, ctx.ImageData != nullptr ? ctx.ImageLength : 0u};
}

// True only for a record that claims a length but has no buffer; a null record or an empty image
// gives false.
bool ImageMissing(const WriterContext* ctx) {
  return ctx != nullptr && ctx->ImageData == nullptr && ctx->ImageLength > 0;
}

// digits is the zero-padded width, so Hex(0x2C, 8) gives "0x0000002C".
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Verify's and Blank Check's reason: the first address that differs, with both bytes.
int32_t FirstDifference(WriterLink& link, std::span<const uint8_t> expected,
                        std::span<const uint8_t> read, const char* expectedIs) {
  // std::mismatch walks read in step with expected, so read must be at least as long; both callers
  // size it to match.
  const auto diff = std::mismatch(expected.begin(), expected.end(), read.begin());
  if (diff.first == expected.end()) return TVX_RESULT_SUCCESS;
  // The offset within the compared block is what the failure text reports as the address.
  const auto at = static_cast<uint32_t>(diff.first - expected.begin());
  link.SetFailureText("the first difference is at address " + Hex(at, 8) + ": " + expectedIs + " " +
                      Hex(*diff.first, 2) + ", the chip holds " + Hex(*diff.second, 2));
  return TVX_RESULT_FAIL;
}

// A read request's bytes into `into`; 103 / 104 on a failed send or short read.
template <link::ReadRequest R>
int32_t ReadCode(WriterLink& link, const R& request, std::span<uint8_t> into,
                 uint16_t* progress = nullptr) {
  // ReadShort, and any value outside the named cases, ends in the read-error code below.
  switch (link::Fetch(link, request, into, progress)) {
    case ReadResult::Read:
      return TVX_RESULT_SUCCESS;
    case ReadResult::NotSent:
      return TVX_RESULT_SEND_ERROR;
    case ReadResult::ReadShort:
      break;
  }
  return TVX_RESULT_READ_ERROR;
}

// Requests that write (program, options, the off-line stores): request, data and status reply.
template <link::StatusRequest R>
int32_t ProgrammingCode(WriterLink& link, const R& request, uint16_t* progress = nullptr) {
  return ProgrammingReplyCode(link::Exchange(link, request, progress));
}

int32_t WriteOptionBytes(WriterLink& link, std::span<const uint8_t> bytes) {
  return ProgrammingCode(link, cmd::WriteOptions{bytes});
}

int32_t ReadOptionsBody(WriterLink& link, const PartRow& part, WriterContext& ctx) {
  // Four bytes per word, so every catalogue row, with two words, asks for 8 bytes.
  std::vector<uint8_t> bytes(4 * part.OptionWordCount);
  const int32_t code = ReadCode(link, cmd::ReadOptions{static_cast<uint32_t>(bytes.size())}, bytes);
  if (code != TVX_RESULT_SUCCESS) return code;
  // The record changes only after a full read, so a failed read leaves its boxes and groups as
  // they were.
  DecomposeOptionWords(part, OptionWordsFromBytes(bytes, part.OptionWordCount), ctx);
  return TVX_RESULT_SUCCESS;
}

int32_t WholeChipEraseBody(WriterLink& link, const PartRow& part) {
  const Reply erased = link::Exchange(link, cmd::EraseWholeChip{});
  // Only a failed send is told apart; any other unanswered reply becomes a plain failure.
  if (erased.result == ReplyResult::NotSent) return TVX_RESULT_SEND_ERROR;
  // The erase's own status value is not examined: only that the writer answered.
  if (!erased.Answered()) return TVX_RESULT_FAIL;
  // The session is ended and connected again before the default option words are written back.
  if (!link::EndTarget(link)) return TVX_RESULT_END_TARGET_FAIL;
  // Any outcome other than the three named ones is reported as a power-on failure.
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
  return RunOperation(ctx, SessionKind::Target,
                      [&](WriterLink& link, const PartRow& part) -> int32_t {
                        uint8_t id[cmd::ReadTargetId::kReplyBytes] = {};
                        const int32_t code = ReadCode(link, cmd::ReadTargetId{}, id);
                        if (code != TVX_RESULT_SUCCESS) return code;
                        // When DecodeTargetId yields no value, the comparison with IdValue is
                        // false and the text says "unreadable".
                        const auto read = link::DecodeTargetId(id);
                        if (read == part.IdValue) return TVX_RESULT_SUCCESS;
                        link.SetFailureText("the chip's ID is " +
                                            (read ? Hex(*read, 8) : std::string("unreadable")) +
                                            ", " + part.Name + " has " + Hex(part.IdValue, 8));
                        return TVX_RESULT_FAIL;
                      });
}

TOLVAREX_API int32_t Erase(WriterContext* ctx) {
  return RunOperation(
      ctx, SessionKind::Target, [&](WriterLink& link, const PartRow& part) -> int32_t {
        // The page count is rounded up, so 65536 / 256 gives 256 pages; a page size of 0 asks for
        // 0 pages.
        const uint32_t pages =
            part.PageSize == 0 ? 0 : (part.FlashSize + part.PageSize - 1) / part.PageSize;
        const Reply reply = link::Exchange(link, cmd::ErasePages{pages});
        // Only an answered reply with status 0 succeeds; a token mismatch falls through to a plain
        // failure.
        switch (reply.result) {
          case ReplyResult::Answered:
            return reply.status == 0 ? TVX_RESULT_SUCCESS : TVX_RESULT_FAIL;
          case ReplyResult::NotSent:
          case ReplyResult::DataNotSent:
            return TVX_RESULT_SEND_ERROR;
          case ReplyResult::TimedOut:
            return TVX_RESULT_STATUS_TIMEOUT;
          case ReplyResult::TokenMismatch:
            break;
        }
        return TVX_RESULT_FAIL;
      });
}

TOLVAREX_API int32_t BlankCheck(WriterContext* ctx) {
  return RunOperation(
      ctx, SessionKind::Target, [&](WriterLink& link, const PartRow& part) -> int32_t {
        // Reads the row's whole flash, 65536 bytes for every row, with progress going into the
        // Status cell.
        std::vector<uint8_t> flash(part.FlashSize);
        const int32_t code = ReadCode(link, cmd::ReadFlash{part.FlashSize}, flash, ctx->Status);
        if (code != TVX_RESULT_SUCCESS) return code;
        // Every byte must equal the row's BlankValue, which is 0xFF for all rows.
        const std::vector<uint8_t> blank(flash.size(), part.BlankValue);
        return FirstDifference(link, blank, flash, "the blank value is");
      });
}

TOLVAREX_API int32_t Program(WriterContext* ctx) {
  // Checked before any session opens, so a missing buffer fails without talking to the writer.
  if (ImageMissing(ctx)) return FinishExport(ctx, TVX_RESULT_FAIL);
  return RunOperation(ctx, SessionKind::Target, [&](WriterLink& link, const PartRow&) -> int32_t {
    // The whole image span is sent in one request, with download progress going into the Status
    // cell.
    return ProgrammingCode(link, cmd::ProgramFlash{Image(*ctx)}, ctx->Status);
  });
}

TOLVAREX_API int32_t Verify(WriterContext* ctx) {
  if (ImageMissing(ctx)) return FinishExport(ctx, TVX_RESULT_FAIL);
  return RunOperation(ctx, SessionKind::Target, [&](WriterLink& link, const PartRow&) -> int32_t {
    const auto image = Image(*ctx);
    // Only the image's length is read back, so flash beyond the image is not compared.
    std::vector<uint8_t> flash(image.size());
    const int32_t code =
        ReadCode(link, cmd::ReadFlash{static_cast<uint32_t>(image.size())}, flash, ctx->Status);
    if (code != TVX_RESULT_SUCCESS) return code;
    return FirstDifference(link, image, flash, "the image has");
  });
}

TOLVAREX_API int32_t WriteOptions(WriterContext* ctx) {
  return RunOperation(ctx, SessionKind::Target,
                      [&](WriterLink& link, const PartRow& part) -> int32_t {
                        // The record's boxes and groups are laid over the row's default words,
                        // then sent as four little-endian bytes per word.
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
  // The body erases the chip, reconnects, then writes the default option words back.
  return RunOperation(ctx, SessionKind::UnlockingTarget, WholeChipEraseBody);
}

TOLVAREX_API int32_t DumpTarget(WriterContext* ctx) {
  // The final code is stored once, below or by ReadOptions: after that store the caller may
  // free the record, so nothing here may store before it.
  const int32_t code = host::CatchAllOr<int32_t>(TVX_RESULT_FAIL, [&]() -> int32_t {
    const PartRow* part = ctx != nullptr ? PartAt(ctx->PartIndex) : nullptr;
    // The flash is copied into ImageData, so that buffer must hold FlashSize bytes.
    if (part == nullptr || ctx->ImageData == nullptr) return TVX_RESULT_FAIL;
    return InSession(*part, SessionKind::Target, [&](WriterLink& link, const PartRow&) -> int32_t {
      std::vector<uint8_t> flash(part->FlashSize);
      const int32_t read = ReadCode(link, cmd::ReadFlash{part->FlashSize}, flash, ctx->Status);
      if (read != TVX_RESULT_SUCCESS) return read;
      std::copy(flash.begin(), flash.end(), ctx->ImageData);
      // ImageLength reports the bytes delivered, which is 65536 for every row.
      ctx->ImageLength = part->FlashSize;
      return TVX_RESULT_SUCCESS;
    });
  });
  // On a failed flash read the code is stored here, and the option read is never started.
  if (code != TVX_RESULT_SUCCESS) return FinishExport(ctx, code);
  // The flash bytes stay delivered whatever the option read then reports.
  return ReadOptions(ctx);
}

TOLVAREX_API int32_t OffLineMode(WriterContext* ctx) {
  if (ImageMissing(ctx)) return FinishExport(ctx, TVX_RESULT_FAIL);
  return RunOperation(
      ctx, SessionKind::WriterOnly, [&](WriterLink& link, const PartRow& part) -> int32_t {
        const auto image = Image(*ctx);
        // The image goes to the writer first, and the info record is sent only if the image is
        // accepted.
        const int32_t imageCode =
            ProgrammingCode(link, cmd::StoreOffLineImage{ctx->ImageStart, image}, ctx->Status);
        if (imageCode != TVX_RESULT_SUCCESS) return imageCode;

        // The record carries the 16-bit byte sum of the same span sent above.
        const std::vector<uint8_t> record = BuildOfflineRecord(part, *ctx, ByteSum16(image));
        return ProgrammingCode(link, cmd::StoreOffLineInfo{record}, ctx->Status);
      });
}

TOLVAREX_API int32_t ReadOffLineModeInfo(WriterContext* ctx) {
  if (ctx == nullptr) return TVX_RESULT_FAIL;
  return host::CatchAll(ctx, [&] {
    // The dialog's own record may name no part yet; a writer-only session needs none.
    const PartRow* selected = PartAt(ctx->PartIndex);
    std::vector<uint8_t> bytes(cmd::ReadOffLineInfo::kReplyBytes);
    int32_t code =
        InSession(selected != nullptr ? *selected : PartRows()[0], SessionKind::WriterOnly,
                  [&](WriterLink& link, const PartRow&) -> int32_t {
                    return ReadCode(link, cmd::ReadOffLineInfo{}, bytes);
                  });
    // The record is filled only after the read succeeds, and ApplyOfflineRecord may still reject
    // the bytes.
    if (code == TVX_RESULT_SUCCESS) code = ApplyOfflineRecord(bytes, *ctx);
    // For an erased store, the error text names the step that fills it.
    if (code == TVX_RESULT_INFO_EMPTY) {
      host::SetLastErrorText(
          "the writer holds no off-line settings: download an image and its settings with "
          "Off-Line Mode first");
    }
    return FinishExport(ctx, code);
  });
}

}  // extern "C"
