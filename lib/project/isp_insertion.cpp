#include "project/isp_insertion.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "host/embedded_data.h"
#include "host/last_error.h"
#include "project/intel_hex.h"
#include "project/record_text.h"

namespace tolvarex {
namespace {

constexpr std::string_view kIspMemory = "ISP-memory";
constexpr std::string_view kBootSelect = "BOOT_MS";

bool EndsWithHex(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return (tail[0] | 0x20) == 'h' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x';
}

// The user's loader file, refused (102) before it is flattened or read whole when it holds
// more than the flash could take. A damaged or empty file is refused too: placing what came
// before the damage, or nothing, would still switch the chip to boot from a loader it lacks.
int32_t ReadUserLoader(const std::string& path, uint32_t flashSize, std::vector<uint8_t>& loader) {
  const auto refuse = [&path](int32_t code, const std::string& why) {
    host::SetLastErrorText("the ISP loader file " + path + " " + why);
    return code;
  };
  base::RegularFile file = base::RegularFile::Open(path);
  if (!file.is_open()) return refuse(TVX_RESULT_OPEN_FILE_ERROR, "could not be opened");
  const std::string tooLarge =
      "holds more than the part's " + std::to_string(flashSize) + " bytes of flash";
  if (EndsWithHex(path)) {
    // Far more text than any loader's records take; the cap keeps a huge file unread.
    constexpr uint64_t kMaxHexText = 64ull << 20;
    const auto text = file.ReadRest(kMaxHexText);
    if (!text.has_value()) return refuse(TVX_RESULT_OPEN_FILE_ERROR, "could not be read whole");
    const HexImage hex = ParseIntelHex(*text, HexAddressRule::AsStored);
    if (!hex.error.empty()) {
      return refuse(TVX_RESULT_FAIL,
                    "is damaged (line " + std::to_string(hex.errorLine) + ": " + hex.error + ")");
    }
    if (hex.extent > flashSize) return refuse(TVX_RESULT_FAIL, tooLarge);
    loader = hex.Flatten();
  } else {
    if (const auto size = file.Size(); size.has_value() && *size > flashSize) {
      return refuse(TVX_RESULT_FAIL, tooLarge);
    }
    auto bytes = file.ReadRest(flashSize);
    if (!bytes.has_value()) return refuse(TVX_RESULT_OPEN_FILE_ERROR, "could not be read whole");
    if (bytes->size() > flashSize) return refuse(TVX_RESULT_FAIL, tooLarge);
    loader = std::move(*bytes);
  }
  if (loader.empty()) return refuse(TVX_RESULT_FAIL, "holds no loader bytes");
  return TVX_RESULT_SUCCESS;
}

}  // namespace

std::optional<uint32_t> IspPageSize(const PartRow& row) {
  std::optional<uint32_t> page;
  for (const PartGroup& group : row.Groups) {
    if (group.Name == nullptr || group.ItemList == nullptr || group.Name != kIspMemory) continue;
    const std::string_view items = group.ItemList;
    if (items == "ISP-IAP-SET01") page = 1024;
    if (items == "ISP-IAP-SET02") page = 512;
  }
  return page;
}

int32_t PlaceIspLoader(const PartRow& row, std::span<const uint8_t> loader, WriterContext& ctx) {
  // Made-up bytes that only let the insertion run without the vendor's images: in a customer's
  // image they would be a loader that does not work, programmed into every chip.
  if (host::HasStandInTag(loader)) {
    host::SetLastErrorText(
        "the ISP loader is a stand-in, which is never placed into an image; build the library "
        "with TOLVAREX_DATA_DIR naming the folder of the writer vendor's images");
    return TVX_RESULT_FAIL;
  }
  const auto page = IspPageSize(row);
  if (!page.has_value()) {
    host::SetLastErrorText(std::string("part ") + (row.Name != nullptr ? row.Name : "?") +
                           " has no ISP-memory option group, so no ISP loader can be placed");
    return TVX_RESULT_FAIL;
  }
  const uint64_t pages = (loader.size() + *page - 1) / *page;
  if (pages * *page > row.FlashSize) {
    host::SetLastErrorText("the ISP loader of " + std::to_string(loader.size()) +
                           " bytes needs more than the part's " + std::to_string(row.FlashSize) +
                           " bytes of flash");
    return TVX_RESULT_FAIL;
  }
  const uint64_t at = row.FlashSize - pages * *page;
  const uint64_t oldLength = ctx.ImageLength;
  const uint64_t newLength = std::max(oldLength, at + loader.size());
  // The caller's block is FlashSize bytes; an image said to be longer cannot be grown in place.
  if (ctx.ImageData == nullptr || newLength > row.FlashSize) return TVX_RESULT_FAIL;

  // Same result as building a fresh 0xFF image and copying it back, writing only what changes.
  if (oldLength < at) std::memset(ctx.ImageData + oldLength, 0xFF, at - oldLength);
  if (!loader.empty()) std::memcpy(ctx.ImageData + at, loader.data(), loader.size());
  ctx.ImageLength = static_cast<uint32_t>(newLength);
  for (size_t g = 0; g < row.Groups.size(); ++g) {
    const char* name = row.Groups[g].Name;
    if (name == nullptr) continue;
    if (name == kIspMemory) {
      ctx.GroupValue[g] = std::max(ctx.GroupValue[g], static_cast<uint32_t>(pages));
    } else if (name == kBootSelect) {
      ctx.GroupValue[g] = 1;
    }
  }
  return TVX_RESULT_SUCCESS;
}

int32_t InsertIspLoader(const PartRow& row, WriterContext& ctx, ResourceLookup lookup) {
  if (ctx.IspSource == 1) {
    std::vector<uint8_t> loader;
    const int32_t read =
        ReadUserLoader(std::string(RecordText(ctx.IspName)), row.FlashSize, loader);
    if (read != TVX_RESULT_SUCCESS) return read;
    return PlaceIspLoader(row, loader, ctx);
  }
  const auto resource = lookup != nullptr ? lookup("ISPCode", row.IspResourceId) : std::nullopt;
  if (!resource.has_value()) return TVX_RESULT_FAIL;
  return PlaceIspLoader(row, *resource, ctx);
}

}  // namespace tolvarex
