#pragma once
// Places an ISP loader into the top pages of the flash inside the record's image and reserves
// those pages through the part's "ISP-memory" option group.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/catalogue.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

using ResourceLookup = std::optional<std::span<const uint8_t>> (*)(std::string_view type,
                                                                   uint32_t id);

// Page size the row's "ISP-memory" groups give (a later group wins); nullopt without one.
[[nodiscard]] std::optional<uint32_t> IspPageSize(const PartRow& row);

// Writes the loader into ImageData (a block of row.FlashSize bytes, never written past) and
// raises the groups. 102 with the record and image untouched, and the reason in the last-error
// text, when the loader is a stand-in (it begins with the stand-in tag), the row gives no page
// size, the loader's pages exceed the flash, or there is no image block to write.
[[nodiscard]] int32_t PlaceIspLoader(const PartRow& row, std::span<const uint8_t> loader,
                                     WriterContext& ctx);

// The whole insertion for the part of row: the loader from the user file named by IspName
// (IspSource 1; HEX when the name ends in "hex", any case) or from the part's "ISPCode"
// resource. 114 when the user file does not open, 102 when no resource or no placement.
[[nodiscard]] int32_t InsertIspLoader(const PartRow& row, WriterContext& ctx,
                                      ResourceLookup lookup);

}  // namespace tolvarex
