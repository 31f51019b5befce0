#include "exports/offline_record.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/option_words.h"

namespace tolvarex {
namespace {

// Bytes the writer counts up while it programs on its own; stored as 0, so the reader
// takes them out of the sum.
constexpr size_t kCounterBytes[] = {47, 48, 49, 50, 53, 54};

}  // namespace

std::vector<uint8_t> BuildOfflineRecord(const PartRow& part, const WriterContext& ctx,
                                        uint16_t imageSum) {
  const uint32_t optionBytes = 4 * part.OptionWordCount;
  std::vector<uint8_t> r(kOfflineHeaderSize + optionBytes, 0);
  StoreLe16(r, 2, static_cast<uint16_t>(r.size()));
  r[4] = 1;
  StoreLe16(r, 5, part.PartCode);
  StoreLe32(r, 7, part.IdValue);
  StoreLe32(r, 15, ctx.ImageStart);
  StoreLe32(r, 19, ctx.ImageLength);
  StoreLe16(r, 23, imageSum);
  r[25] = ctx.AutoSteps;
  r[26] = ctx.SerialFlags;
  StoreLe32(r, 27, ctx.SerialAddress);
  std::copy(std::begin(ctx.SerialString), std::end(ctx.SerialString), r.begin() + 31);
  StoreLe32(r, 43, ctx.SerialNumber);
  StoreLe16(r, 51, ctx.MaxCounter);
  std::copy(part.TargetParams.begin(), part.TargetParams.end(), r.begin() + 57);
  r[61] = part.OptionFormat;
  r[62] = static_cast<uint8_t>(optionBytes);
  const std::vector<uint8_t> options = OptionBytes(ComposeOptionWords(part, ctx));
  std::copy(options.begin(), options.end(), r.begin() + kOfflineHeaderSize);
  StoreLe16(r, 0, ByteSum16(std::span(r).subspan(2)));
  return r;
}

int32_t ApplyOfflineRecord(std::span<const uint8_t> bytes, WriterContext& ctx) {
  if (bytes.size() < kOfflineReadSize) return TVX_RESULT_READ_ERROR;
  if (LoadLe16(bytes, 0) == 0xFFFF && LoadLe16(bytes, 2) == 0xFFFF && bytes[4] == 0xFF) {
    return TVX_RESULT_INFO_EMPTY;
  }
  const uint32_t size = LoadLe16(bytes, 2);
  // The writer never stores a record longer than what is read back; one that claims to be
  // cannot be checked, so it counts as a sum failure.
  if (size > kOfflineReadSize) return TVX_RESULT_CHECKSUM_ERROR;
  uint16_t sum = size > 2 ? ByteSum16(bytes.subspan(2, size - 2)) : 0;
  for (size_t at : kCounterBytes) sum = static_cast<uint16_t>(sum - bytes[at]);
  if (sum != LoadLe16(bytes, 0)) return TVX_RESULT_CHECKSUM_ERROR;
  if (bytes[4] != 1) return TVX_RESULT_FAIL;
  if (size < kOfflineHeaderSize) return TVX_RESULT_CHECKSUM_ERROR;

  int32_t partIndex = ctx.PartIndex;
  if (const auto found = FindPartByCode(LoadLe16(bytes, 5))) partIndex = *found;
  const PartRow* part = PartAt(partIndex);
  std::vector<uint32_t> words;
  if (part != nullptr) {
    const uint32_t wanted = 4 * part->OptionWordCount;
    // Options must lie inside the checked record and be as many as the part has.
    if (bytes[62] < wanted || size < kOfflineHeaderSize + wanted) return TVX_RESULT_CHECKSUM_ERROR;
    words = OptionWordsFromBytes(bytes.subspan(kOfflineHeaderSize, wanted), part->OptionWordCount);
  }

  ctx.PartIndex = partIndex;
  ctx.ImageStart = LoadLe32(bytes, 15);
  ctx.ImageLength = LoadLe32(bytes, 19);
  ctx.StoredChecksum = LoadLe16(bytes, 23);
  ctx.AutoSteps = bytes[25];
  ctx.SerialFlags = bytes[26];
  ctx.SerialAddress = LoadLe32(bytes, 27);
  std::copy_n(bytes.begin() + 31, sizeof ctx.SerialString, std::begin(ctx.SerialString));
  ctx.SerialNumber = LoadLe32(bytes, 43);
  ctx.CurrentNumber = LoadLe32(bytes, 47);
  ctx.MaxCounter = LoadLe16(bytes, 51);
  ctx.CurrentCounter = LoadLe16(bytes, 53);
  ctx.InfoSpare[0] = bytes[55];
  ctx.InfoSpare[1] = bytes[56];
  if (part != nullptr) DecomposeOptionWords(*part, words, ctx);
  return TVX_RESULT_SUCCESS;
}

}  // namespace tolvarex
