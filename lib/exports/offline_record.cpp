/*
 * Builds and parses the off-line record the writer keeps. The record is a fixed header, at the
 * positions in link::offline_record, followed by the part's option words at four bytes each.
 * BuildOfflineRecord fills the header from the part row and the context, appends the bytes of
 * ComposeOptionWords and stores a 16-bit byte sum over everything from the size field on.
 * ApplyOfflineRecord checks a record read back from the writer (emptiness, size, sum, valid flag,
 * option length) before it writes any field into the context.
 */
#include "exports/offline_record.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/option_words.h"

namespace tolvarex {
namespace {

namespace layout = link::offline_record;

// Bytes the writer counts up while it programs on its own; stored as 0, so the reader
// takes them out of the sum.
constexpr layout::Field kCounters[] = {layout::kCurrentNumber, layout::kCurrentCounter};

// Copies at most field.size bytes, so a longer source array is cut; a shorter one leaves the rest
// of the field at the vector's zeros. The static_assert rejects an empty source.
template <size_t N>
void CopyInto(std::vector<uint8_t>& r, layout::Field field, const uint8_t (&from)[N]) {
  static_assert(N > 0);
  std::copy_n(std::begin(from), std::min(N, field.size), r.begin() + field.at);
}

}  // namespace

std::vector<uint8_t> BuildOfflineRecord(const PartRow& part, const WriterContext& ctx,
                                        uint16_t imageSum) {
  // The option area takes four bytes per word. For example, 3 words give 12 bytes, a record of
  // kHeaderSize + 12, and 12 in kOptionBytes, which is a single byte.
  const uint32_t optionBytes = 4 * part.OptionWordCount;
  std::vector<uint8_t> r(layout::kHeaderSize + optionBytes, 0);
  StoreLe16(r, layout::kSize.at, static_cast<uint16_t>(r.size()));
  r[layout::kValid.at] = 1;
  StoreLe16(r, layout::kPartCode.at, part.PartCode);
  StoreLe32(r, layout::kIdValue.at, part.IdValue);
  StoreLe32(r, layout::kImageStart.at, ctx.ImageStart);
  StoreLe32(r, layout::kImageLength.at, ctx.ImageLength);
  StoreLe16(r, layout::kImageSum.at, imageSum);
  r[layout::kAutoSteps.at] = ctx.AutoSteps;
  r[layout::kSerialFlags.at] = ctx.SerialFlags;
  StoreLe32(r, layout::kSerialAddress.at, ctx.SerialAddress);
  CopyInto(r, layout::kSerialString, ctx.SerialString);
  StoreLe32(r, layout::kSerialNumber.at, ctx.SerialNumber);
  StoreLe16(r, layout::kMaxCounter.at, ctx.MaxCounter);
  std::copy(part.TargetParams.begin(), part.TargetParams.end(),
            r.begin() + layout::kTargetParams.at);
  r[layout::kOptionFormat.at] = part.OptionFormat;
  r[layout::kOptionBytes.at] = static_cast<uint8_t>(optionBytes);
  const std::vector<uint8_t> options = OptionBytes(ComposeOptionWords(part, ctx));
  std::copy(options.begin(), options.end(), r.begin() + layout::kHeaderSize);
  // The sum is stored last, over every byte from the size field to the end. The counter fields are
  // still zero here, so they add nothing, which matches the reader taking them out.
  StoreLe16(r, layout::kSum.at, ByteSum16(std::span(r).subspan(layout::kSize.at)));
  return r;
}

int32_t ApplyOfflineRecord(std::span<const uint8_t> bytes, WriterContext& ctx) {
  // A short read fails before any field is touched.
  if (bytes.size() < layout::kReadSize) return TVX_RESULT_READ_ERROR;
  // All-ones bytes in the sum, size and valid fields together mean the writer holds no record, so
  // this reports INFO_EMPTY rather than a sum failure.
  if (LoadLe16(bytes, layout::kSum.at) == 0xFFFF && LoadLe16(bytes, layout::kSize.at) == 0xFFFF &&
      bytes[layout::kValid.at] == 0xFF) {
    return TVX_RESULT_INFO_EMPTY;
  }
  const uint32_t size = LoadLe16(bytes, layout::kSize.at);
  // The writer never stores a record longer than what is read back; one that claims to be
  // cannot be checked, so it counts as a sum failure.
  if (size > layout::kReadSize) return TVX_RESULT_CHECKSUM_ERROR;
  // The sum runs over bytes kSize.at up to size, or is 0 when size does not reach past the size
  // field. Each counter's bytes are then taken back out; for example, a counter byte of 5 adds 5
  // to the sum and the loop subtracts it again.
  uint16_t sum = size > layout::kSize.at
                     ? ByteSum16(bytes.subspan(layout::kSize.at, size - layout::kSize.at))
                     : 0;
  for (const layout::Field& counter : kCounters) {
    sum = static_cast<uint16_t>(sum - ByteSum16(bytes.subspan(counter.at, counter.size)));
  }
  if (sum != LoadLe16(bytes, layout::kSum.at)) return TVX_RESULT_CHECKSUM_ERROR;
  // The sum is checked before the valid flag, so a corrupt record reports a checksum error and not
  // FAIL.
  if (bytes[layout::kValid.at] != 1) return TVX_RESULT_FAIL;
  if (size < layout::kHeaderSize) return TVX_RESULT_CHECKSUM_ERROR;

  // A part code found in the catalogue wins over ctx.PartIndex. If the code is unknown and the
  // index is not a row either, the options are skipped while the header fields are still applied.
  int32_t partIndex = ctx.PartIndex;
  if (const auto found = FindPartByCode(LoadLe16(bytes, layout::kPartCode.at))) {
    partIndex = *found;
  }
  const PartRow* part = PartAt(partIndex);
  std::vector<uint32_t> words;
  if (part != nullptr) {
    const uint32_t wanted = 4 * part->OptionWordCount;
    // Options must lie inside the checked record and be as many as the part has.
    if (bytes[layout::kOptionBytes.at] < wanted || size < layout::kHeaderSize + wanted) {
      return TVX_RESULT_CHECKSUM_ERROR;
    }
    words = OptionWordsFromBytes(bytes.subspan(layout::kHeaderSize, wanted), part->OptionWordCount);
  }

  // The context is first written only after every check has passed, so each failure code leaves
  // ctx as it was.
  ctx.PartIndex = partIndex;
  ctx.ImageStart = LoadLe32(bytes, layout::kImageStart.at);
  ctx.ImageLength = LoadLe32(bytes, layout::kImageLength.at);
  ctx.StoredChecksum = LoadLe16(bytes, layout::kImageSum.at);
  ctx.AutoSteps = bytes[layout::kAutoSteps.at];
  ctx.SerialFlags = bytes[layout::kSerialFlags.at];
  ctx.SerialAddress = LoadLe32(bytes, layout::kSerialAddress.at);
  // Each array copy is cut to the smaller of the record field and the context buffer.
  std::copy_n(bytes.begin() + layout::kSerialString.at,
              std::min(sizeof ctx.SerialString, layout::kSerialString.size),
              std::begin(ctx.SerialString));
  ctx.SerialNumber = LoadLe32(bytes, layout::kSerialNumber.at);
  ctx.CurrentNumber = LoadLe32(bytes, layout::kCurrentNumber.at);
  ctx.MaxCounter = LoadLe16(bytes, layout::kMaxCounter.at);
  ctx.CurrentCounter = LoadLe16(bytes, layout::kCurrentCounter.at);
  std::copy_n(bytes.begin() + layout::kSpare.at,
              std::min(sizeof ctx.InfoSpare, layout::kSpare.size), std::begin(ctx.InfoSpare));
  if (part != nullptr) DecomposeOptionWords(*part, words, ctx);
  return TVX_RESULT_SUCCESS;
}

}  // namespace tolvarex
