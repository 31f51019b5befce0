#include "project/avj_file.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "base/ansi_code_page.h"
#include "base/calendar.h"
#include "core/bytes.h"
#include "core/option_words.h"
#include "host/host_hooks.h"
#include "project/bounded_cursor.h"
#include "project/record_text.h"
#include "tolvarex_version.h"

namespace tolvarex {
namespace {

constexpr std::string_view kMagic = "Ardvelt. AVJ 3.0";
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kFixedFooterBytes = 233;
static_assert(kMaxAvjFooterBytes == kFixedFooterBytes + 2 * kMaxNameBytes);

// Field sizes of the footer's head and tail.
constexpr size_t kImageLengthSize = 4;
constexpr size_t kHeadReservedSize = 6;
constexpr size_t kLengthFieldSize = 2;
// Second key, save time, mark, library version, tool ID, sum and length.
constexpr size_t kTailSize = 2 + 6 + 2 + 2 + 1 + 2 + kLengthFieldSize;
// The footer sum field lies this many bytes before the footer's end.
constexpr size_t kTailSumOffset = 2 + kLengthFieldSize;
constexpr size_t kAfterBlockReservedSize = 4;

// The option block ends with the customer string (16 bytes), 16 reserved bytes, the project key
// (4), the marker and 11 reserved bytes.
constexpr size_t kBlockTailSize = 48;
constexpr size_t kBlockReservedSize = 16;
constexpr size_t kCustomerStringAt = kAvjOptionBlockSize - kBlockTailSize;
constexpr size_t kProjectKeyAt = kCustomerStringAt + 16 + kBlockReservedSize;
constexpr size_t kMarkerAt = kProjectKeyAt + 4;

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

// Names are stored in the ANSI code page the host names (CP936 by default); the record holds
// them as UTF-8.
void AppendName(std::vector<uint8_t>& out, std::string_view recordText) {
  std::string ansi = base::Utf8ToAnsi(recordText, host::AnsiCodePage());
  if (ansi.size() > kMaxNameBytes) ansi.resize(kMaxNameBytes);
  out.push_back(static_cast<uint8_t>(ansi.size()));
  out.insert(out.end(), ansi.begin(), ansi.end());
}

void StoreName(std::span<char> field, std::span<const uint8_t> stored) {
  const auto zero = std::find(stored.begin(), stored.end(), uint8_t{0});
  const std::string_view ansi(reinterpret_cast<const char*>(stored.data()),
                              static_cast<size_t>(zero - stored.begin()));
  SetRecordText(field, base::AnsiToUtf8(ansi, host::AnsiCodePage()));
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
  const std::tm local = base::LocalCalendar(now);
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
  constexpr int32_t kDamaged = TVX_RESULT_AVJ_FOOTER_CHECKSUM;
  BoundedCursor whole(file);
  const auto footerLength = whole.SeekFromEnd(kLengthFieldSize).Be16();
  if (!footerLength || *footerLength > file.size() || file.size() - *footerLength > UINT32_MAX) {
    return kDamaged;
  }
  const auto image = file.first(file.size() - *footerLength);
  const auto footer = file.last(*footerLength);

  // The head: magic, image name, image length and sum, part code, option block size.
  BoundedCursor head(footer);
  const auto nameLength = head.Seek(kMagic.size()).U8();
  const auto name = head.Bytes(nameLength.value_or(0));
  head.Skip(kImageLengthSize);
  const auto storedImageSum = head.Be16();
  const auto partCode = head.Skip(kHeadReservedSize).Be16();
  // The block size is 16-bit; its low byte is what tells where the block's fields lie.
  const auto blockSize = head.Skip(1).U8();
  if (!head.ok()) return kDamaged;

  // The tail, from the footer's end: second key, save time, mark, library version, tool ID,
  // footer sum and footer length. The head above lies inside, so the tail does too.
  BoundedCursor tail(footer);
  const auto projectKey2 = tail.SeekFromEnd(kTailSize).Be16();
  const auto saveTime = tail.Bytes(std::size(ctx.SaveTime));
  const auto footerMark = tail.Be16();
  const auto libraryVersion = tail.Be16();
  const auto toolId = tail.U8();
  const auto storedFooterSum = tail.Be16();
  if (!tail.ok()) return kDamaged;

  // The sum field counts as zero.
  const auto footerSum =
      static_cast<uint16_t>(ByteSum16(footer) - ByteSum16(footer.last(kTailSumOffset).first(2)));
  if (*storedFooterSum != footerSum) return kDamaged;

  if (*storedImageSum != ByteSum16(image)) return TVX_RESULT_AVJ_IMAGE_CHECKSUM;
  ctx.ImageChecksum = *storedImageSum;

  if (*toolId != kAvjToolId) return TVX_RESULT_AVJ_TOOL_ID;

  ctx.SavedLibraryVersion = *libraryVersion;
  ctx.FooterMark = *footerMark;
  std::copy(saveTime->begin(), saveTime->end(), std::begin(ctx.SaveTime));
  ctx.ProjectKey2 = *projectKey2;

  StoreName(ctx.ImageName, *name);
  ctx.ImageLength = static_cast<uint32_t>(image.size());

  ctx.PartIndex = -1;
  const auto part = FindPartByCode(*partCode);
  if (!part.has_value()) return TVX_RESULT_AVJ_PART_UNKNOWN;
  ctx.PartIndex = *part;
  const PartRow& row = *PartAt(*part);

  // The option block: option words first; customer string, project key and marker at fixed
  // distances before its end.
  BoundedCursor block = head.Rest();
  const auto words = block.Bytes(4 * static_cast<size_t>(row.OptionWordCount));
  if (!words) return kDamaged;
  DecomposeOptionWords(row, OptionWordsFromBytes(*words, row.OptionWordCount), ctx);

  const auto customer =
      block.Seek(*blockSize).Back(kBlockTailSize).Bytes(std::size(ctx.CustomerString));
  const auto projectKey = block.Skip(kBlockReservedSize).Be32();
  if (!projectKey) return kDamaged;
  std::copy(customer->begin(), customer->end(), std::begin(ctx.CustomerString));
  ctx.ProjectKey = *projectKey;

  const auto marker = block.U8();
  if (!marker) return kDamaged;
  if (*marker != kAvjOptionMarker) return TVX_RESULT_AVJ_MARKER;
  ctx.OptionBlockMarker = kAvjOptionMarker;

  // After the block: Auto steps, ISP source, four reserved bytes and the ISP name.
  const auto autoSteps = block.Seek(*blockSize).U8();
  if (!autoSteps) return kDamaged;
  ctx.AutoSteps = *autoSteps;
  const auto ispSource = block.U8();
  if (!ispSource) return kDamaged;
  ctx.IspSource = *ispSource;
  const auto ispNameLength = block.Skip(kAfterBlockReservedSize).U8();
  const auto ispName = block.Bytes(ispNameLength.value_or(0));
  if (!ispName) return kDamaged;
  StoreName(ctx.IspName, *ispName);
  return TVX_RESULT_SUCCESS;
}

}  // namespace tolvarex
