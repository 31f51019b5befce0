#include "project/avj_file.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/option_words.h"
#include "project/ansi_code_page.h"
#include "project/record_text.h"
#include "tolvarex_version.h"

namespace tolvarex {
namespace {

constexpr std::string_view kMagic = "Ardvelt. AVJ 3.0";
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kFixedFooterBytes = 233;

constexpr size_t kCustomerStringAt = 128;
constexpr size_t kProjectKeyAt = 160;
constexpr size_t kMarkerAt = 164;

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
  AppendBe16(out, static_cast<uint16_t>(v >> 16));
  AppendBe16(out, static_cast<uint16_t>(v));
}

void AppendName(std::vector<uint8_t>& out, std::string_view recordText) {
  std::string ansi = Utf8ToAnsi(recordText);
  if (ansi.size() > kMaxNameBytes) ansi.resize(kMaxNameBytes);
  out.push_back(static_cast<uint8_t>(ansi.size()));
  out.insert(out.end(), ansi.begin(), ansi.end());
}

void StoreName(std::span<char> field, std::span<const uint8_t> stored) {
  const auto zero = std::find(stored.begin(), stored.end(), uint8_t{0});
  const std::string_view ansi(reinterpret_cast<const char*>(stored.data()),
                              static_cast<size_t>(zero - stored.begin()));
  SetRecordText(field, AnsiToUtf8(ansi));
}

std::array<uint8_t, kAvjOptionBlockSize> BuildOptionBlock(const PartRow& row,
                                                          const WriterContext& ctx,
                                                          const ProjectStamp& stamp) {
  std::array<uint8_t, kAvjOptionBlockSize> block;
  block.fill(0xFF);
  const std::vector<uint8_t> words = OptionBytes(ComposeOptionWords(row, ctx));
  std::copy_n(words.begin(), std::min(words.size(), kCustomerStringAt), block.begin());
  std::copy(std::begin(ctx.CustomerString), std::end(ctx.CustomerString),
            block.begin() + kCustomerStringAt);
  std::copy(stamp.projectKey.begin(), stamp.projectKey.end(), block.begin() + kProjectKeyAt);
  block[kMarkerAt] = kAvjOptionMarker;
  return block;
}

}  // namespace

ProjectStamp MakeProjectStamp(std::time_t now) {
  ProjectStamp stamp;
  std::mt19937 generator(static_cast<uint32_t>(now));
  for (uint8_t& b : stamp.projectKey) b = static_cast<uint8_t>(generator());
  for (uint8_t& b : stamp.projectKey2) b = static_cast<uint8_t>(generator());
  std::tm local{};
  localtime_r(&now, &local);
  stamp.saveTime = {static_cast<uint8_t>(local.tm_year + 1900 - 2000),
                    static_cast<uint8_t>(local.tm_mon + 1),
                    static_cast<uint8_t>(local.tm_mday),
                    static_cast<uint8_t>(local.tm_hour),
                    static_cast<uint8_t>(local.tm_min),
                    static_cast<uint8_t>(local.tm_sec)};
  return stamp;
}

std::vector<uint8_t> BuildAvjFooter(const PartRow& row, WriterContext& ctx,
                                    const ProjectStamp& stamp) {
  const std::span<const uint8_t> image(ctx.ImageData,
                                       ctx.ImageData != nullptr ? ctx.ImageLength : 0);
  ctx.ImageChecksum = ByteSum16(image);
  const auto optionBlock = BuildOptionBlock(row, ctx, stamp);
  ctx.ProjectKey = LoadBe32(stamp.projectKey, 0);
  ctx.OptionBlockMarker = kAvjOptionMarker;

  std::vector<uint8_t> footer;
  footer.reserve(kFixedFooterBytes + 2 * kMaxNameBytes);
  footer.insert(footer.end(), kMagic.begin(), kMagic.end());
  AppendName(footer, RecordText(ctx.ImageName));
  AppendBe32(footer, ctx.ImageLength);
  AppendBe16(footer, ctx.ImageChecksum);
  footer.insert(footer.end(), 6, 0);
  AppendBe16(footer, row.PartCode);
  AppendBe16(footer, static_cast<uint16_t>(kAvjOptionBlockSize));
  Append(footer, optionBlock);
  footer.push_back(ctx.AutoSteps);
  footer.push_back(ctx.IspSource);
  footer.insert(footer.end(), 4, 0);
  AppendName(footer, RecordText(ctx.IspName));
  Append(footer, stamp.projectKey2);
  ctx.ProjectKey2 = LoadBe16(stamp.projectKey2, 0);
  Append(footer, stamp.saveTime);
  std::copy(stamp.saveTime.begin(), stamp.saveTime.end(), std::begin(ctx.SaveTime));
  footer.push_back(0x03);
  footer.push_back(0x02);
  footer.push_back(static_cast<uint8_t>(TOLVAREX_VERSION_MAJOR));
  footer.push_back(static_cast<uint8_t>(TOLVAREX_VERSION_MINOR));
  footer.push_back(kAvjToolId);
  AppendBe16(footer, 0);  // sum field, counted as zero
  AppendBe16(footer, static_cast<uint16_t>(footer.size() + 2));
  StoreBe16(footer, footer.size() - 4, ByteSum16(footer));
  return footer;
}

int32_t ReadAvjFooter(std::span<const uint8_t> file, WriterContext& ctx) {
  const size_t fileSize = file.size();
  if (fileSize < 2) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  const size_t a = LoadBe16(file, fileSize - 2);
  if (a > fileSize || fileSize - a > UINT32_MAX) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  const auto image = file.first(fileSize - a);
  const auto footer = file.last(a);
  // Every offset below is checked against the footer before it is read.
  const auto inside = [a](size_t offset, size_t size) { return offset <= a && size <= a - offset; };

  const uint16_t footerSum = ByteSum16(footer);
  const uint16_t imageSum = ByteSum16(image);
  if (!inside(16, 1)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  const size_t n = footer[16];
  if (!inside(32 + n, 1)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  const size_t g = footer[32 + n];
  const size_t block = 33 + n;

  const uint16_t stored = LoadBe16(footer, a - 4);
  if (stored != static_cast<uint16_t>(footerSum - footer[a - 4] - footer[a - 3])) {
    return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  }

  const uint16_t storedImageSum = LoadBe16(footer, 21 + n);
  if (storedImageSum != imageSum) return TVX_RESULT_AVJ_IMAGE_CHECKSUM;
  ctx.ImageChecksum = storedImageSum;

  if (footer[a - 5] != kAvjToolId) return TVX_RESULT_AVJ_TOOL_ID;

  // a > 32 here, so the fixed tail fields all lie inside.
  ctx.SavedLibraryVersion = LoadBe16(footer, a - 7);
  ctx.FooterMark = LoadBe16(footer, a - 9);
  std::copy_n(footer.begin() + static_cast<ptrdiff_t>(a - 15), 6, std::begin(ctx.SaveTime));
  ctx.ProjectKey2 = LoadBe16(footer, a - 17);

  StoreName(ctx.ImageName, footer.subspan(17, n));
  ctx.ImageLength = static_cast<uint32_t>(fileSize - a);

  ctx.PartIndex = -1;
  const auto part = FindPartByCode(LoadBe16(footer, 29 + n));
  if (!part.has_value()) return TVX_RESULT_AVJ_PART_UNKNOWN;
  ctx.PartIndex = *part;
  const PartRow& row = *PartAt(*part);

  const size_t wordBytes = 4 * static_cast<size_t>(row.OptionWordCount);
  if (!inside(block, wordBytes)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  DecomposeOptionWords(
      row, OptionWordsFromBytes(footer.subspan(block, wordBytes), row.OptionWordCount), ctx);

  if (g < 48 || !inside(block + g - 48, 36)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  std::copy_n(footer.begin() + static_cast<ptrdiff_t>(block + g - 48), 16,
              std::begin(ctx.CustomerString));
  ctx.ProjectKey = LoadBe32(footer, block + g - 16);

  if (!inside(block + g - 12, 1)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  if (footer[block + g - 12] != kAvjOptionMarker) return TVX_RESULT_AVJ_MARKER;
  ctx.OptionBlockMarker = kAvjOptionMarker;

  if (!inside(block + g, 1)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  ctx.AutoSteps = footer[block + g];
  if (!inside(block + g + 1, 1)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  ctx.IspSource = footer[block + g + 1];
  if (!inside(block + g + 6, 1)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  const size_t k = footer[block + g + 6];
  if (!inside(block + g + 7, k)) return TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  StoreName(ctx.IspName, footer.subspan(block + g + 7, k));
  return TVX_RESULT_SUCCESS;
}

}  // namespace tolvarex
