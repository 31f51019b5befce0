/*
 * Checks how an ISP loader is written into a program image held in a WriterContext. PlaceIspLoader
 * takes loader bytes directly and puts them into the top flash pages, updating the image length
 * and group values. InsertIspLoader and InsertISPcode first fetch the loader from a part resource
 * or a user file. Each test builds a 64 KiB block through Image, points the context at it, runs
 * one call, and compares the block and context with what they held before. Refusals are expected
 * to leave both untouched and to put their reason in host::LastErrorText.
 */
#include "project/isp_insertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hex_text.h"
#include "host/embedded_data.h"
#include "host/last_error.h"

namespace tolvarex {
namespace {

// Flash size in bytes; the block, the top-page offsets and the padded lengths in the cases below
// are all measured from it.
constexpr uint32_t kFlash = 65536;

// Copies the first shipped row and adds an ISP-memory group at index 1 with the given item list,
// plus a BOOT_MS group at index 3; the cases show the item list decides the page size (SET01 1024,
// SET02 512, SET03 none).
PartRow RowWithIspGroup(const char* items) {
  PartRow row = PartRows()[0];
  row.Groups[1] = PartGroup{"ISP-memory", 1, 0x0F000000, items};
  row.Groups[3] = PartGroup{"BOOT_MS", 0, 0x00000010, "0,1"};
  return row;
}

// A record whose image block is exactly the flash size, as the program hands it over.
struct Image {
  // Bytes past the image start as 0xEE, so a test can tell untouched memory apart from the 0xFF
  // padding and the loader that an insertion writes.
  std::vector<uint8_t> block = std::vector<uint8_t>(kFlash, 0xEE);
  WriterContext ctx{};
  // Fills the first length bytes with fill and sets group 1 to 1 and group 3 to 0, the values a
  // placement is expected to change.
  explicit Image(uint32_t length, uint8_t fill) {
    std::fill_n(block.begin(), length, fill);
    ctx.PartIndex = 0;
    ctx.ImageData = block.data();
    ctx.ImageLength = length;
    ctx.GroupValue[1] = 1;
    ctx.GroupValue[3] = 0;
  }
};

// Returns the bytes of resource ISPCode 3010, or an empty vector when the build has none.
std::vector<uint8_t> ShippedDefaultLoader() {
  const auto resource = host::FindResource("ISPCode", 3010);
  if (!resource.has_value()) return {};
  return {resource->begin(), resource->end()};
}

// A loader of the default's size without the stand-in tag, as the vendor's would be.
std::vector<uint8_t> DefaultLoader() {
  // A 1876-byte pattern of (i * 37 + 11), so a shifted or partial copy fails the byte-for-byte
  // comparisons.
  std::vector<uint8_t> loader(1876);
  for (size_t i = 0; i < loader.size(); ++i) loader[i] = static_cast<uint8_t>(i * 37 + 11);
  return loader;
}

// The placement cases rely on this length: 1876 bytes need two 1024-byte pages or four 512-byte
// pages.
TEST(IspInsertion, ShippedDefaultLoaderIs1876Bytes) {
  EXPECT_EQ(ShippedDefaultLoader().size(), 1876u);
}

// The build's stand-in loaders (and a copy of one in a user file) never reach an image: the
// insertion fails, changes nothing and says why.
TEST(IspInsertion, StandInLoaderIsRefusedWithTheReason) {
  // The test only has something to refuse when host::IsStandIn reports resource 3010; otherwise
  // the assertion stops here with its message.
  ASSERT_TRUE(host::IsStandIn("ISPCode", 3010)) << "this build carries the vendor's loaders";
  const std::vector<uint8_t> shipped = ShippedDefaultLoader();
  // A byte copy of the shipped loader on disk, so for source 1 the refusal must come from the
  // content and not from where the bytes were read.
  const auto path = std::filesystem::path(::testing::TempDir()) / "copied_stand_in.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(shipped.data()),
             static_cast<std::streamsize>(shipped.size()));
  for (uint8_t source : {0, 1}) {
    SCOPED_TRACE(source == 0 ? "the part's resource" : "a user file");
    Image image(0x40, 0x44);
    image.ctx.IspSource = source;
    std::snprintf(image.ctx.IspName, sizeof image.ctx.IspName, "%s",
                  source == 0 ? "Default ISP" : path.string().c_str());
    // Raw byte snapshot of the context; memcmp after the call shows that no field changed.
    WriterContext before;
    std::memcpy(&before, &image.ctx, sizeof before);
    const std::vector<uint8_t> blockBefore = image.block;
    host::ClearLastErrorText();
    EXPECT_EQ(InsertIspLoader(RowWithIspGroup("ISP-IAP-SET01"), image.ctx, host::FindResource),
              TVX_RESULT_FAIL);
    EXPECT_EQ(0, std::memcmp(&before, &image.ctx, sizeof before));
    EXPECT_EQ(image.block, blockBefore);
    const std::string why = host::LastErrorText();
    EXPECT_NE(why.find("stand-in"), std::string::npos) << why;
    EXPECT_NE(why.find("TOLVAREX_DATA_DIR"), std::string::npos) << why;
  }
}

// One placement: the item list, the image length and group 1 value before the call, the pages the
// loader should fill, and the expected group 1 value and image length after it.
struct PlacementCase {
  const char* items;
  uint32_t oldLength;
  uint32_t oldGroup;
  uint32_t pages;
  uint32_t group;
  uint32_t newLength;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.items << " over " << c.oldLength << " bytes";
}

class IspPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(IspPlacement, LoaderLandsInTheTopPages) {
  const PlacementCase& c = GetParam();
  const std::vector<uint8_t> loader = DefaultLoader();
  ASSERT_EQ(loader.size(), 1876u);
  Image image(c.oldLength, 0x11);
  image.ctx.GroupValue[1] = c.oldGroup;
  const PartRow row = RowWithIspGroup(c.items);

  ASSERT_EQ(PlaceIspLoader(row, loader, image.ctx), TVX_RESULT_SUCCESS);
  // SET01 uses 1024-byte pages, so 1876 bytes take 2 pages and start at 65536 - 2048 = 0xF800.
  // SET02 takes 4 pages of 512, also 0xF800. The loader ends at 0xF800 + 1876 = 0xFF54, the new
  // length unless the old image was longer.
  const uint32_t at =
      kFlash - c.pages * (std::string_view(c.items) == "ISP-IAP-SET01" ? 1024 : 512);
  EXPECT_EQ(at, 0xF800u);
  EXPECT_EQ(image.ctx.ImageLength, c.newLength);
  // The expected values are the larger of the old value and the page count: 0 becomes 2, 5 stays
  // 5, 1 becomes 4.
  EXPECT_EQ(image.ctx.GroupValue[1], c.group);
  EXPECT_EQ(image.ctx.GroupValue[3], 1u);
  const auto& b = image.block;
  EXPECT_TRUE(std::all_of(b.begin(), b.begin() + std::min(c.oldLength, at),
                          [](uint8_t v) { return v == 0x11; }));
  // Only an image that ends below the loader's offset leaves a gap, and the gap must hold 0xFF.
  if (c.oldLength < at) {
    EXPECT_TRUE(
        std::all_of(b.begin() + c.oldLength, b.begin() + at, [](uint8_t v) { return v == 0xFF; }));
  }
  EXPECT_TRUE(std::equal(loader.begin(), loader.end(), b.begin() + at));
  // This range is empty except when the old image reached past the loader's end, as in the 0xFFF0
  // case, whose bytes there must stay.
  EXPECT_TRUE(std::all_of(b.begin() + at + 1876, b.begin() + c.newLength,
                          [](uint8_t v) { return v == 0x11; }));
  EXPECT_TRUE(std::all_of(b.begin() + c.newLength, b.end(), [](uint8_t v) { return v == 0xEE; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IspPlacement,
    ::testing::Values(PlacementCase{"ISP-IAP-SET01", 0x100, 0, 2, 2, 0xFF54},
                      PlacementCase{"ISP-IAP-SET02", 0x100, 0, 4, 4, 0xFF54},
                      PlacementCase{"ISP-IAP-SET01", 0, 5, 2, 5, 0xFF54},
                      // an image past the loader keeps its length and its bytes above it
                      PlacementCase{"ISP-IAP-SET02", 0xFFF0, 1, 4, 4, 0xFFF0}));

// With no loader bytes no page is taken, yet the image is still padded with 0xFF up to all 65536
// bytes and group 1 keeps its value.
TEST(IspInsertion, EmptyLoaderPadsToTheFlashSize) {
  Image image(0x10, 0x22);
  ASSERT_EQ(PlaceIspLoader(RowWithIspGroup("ISP-IAP-SET01"), {}, image.ctx), TVX_RESULT_SUCCESS);
  EXPECT_EQ(image.ctx.ImageLength, kFlash);
  EXPECT_EQ(image.block[0x0F], 0x22);
  EXPECT_EQ(image.block[0x10], 0xFF);
  EXPECT_EQ(image.block[kFlash - 1], 0xFF);
  EXPECT_EQ(image.ctx.GroupValue[1], 1u);
}

// Every refusal leaves the record and the image as they were.
void ExpectRefusedUnchanged(const PartRow& row, std::span<const uint8_t> loader) {
  // A 0x200-byte image lies well below 0xF800, so any padding or loader write would show in the
  // block comparison.
  Image image(0x200, 0x33);
  WriterContext before;
  std::memcpy(&before, &image.ctx, sizeof before);
  const std::vector<uint8_t> blockBefore = image.block;
  EXPECT_EQ(PlaceIspLoader(row, loader, image.ctx), TVX_RESULT_FAIL);
  EXPECT_EQ(0, std::memcmp(&before, &image.ctx, sizeof before));
  EXPECT_EQ(image.block, blockBefore);
}

TEST(IspInsertion, RefusalsChangeNothing) {
  const std::vector<uint8_t> loader = DefaultLoader();
  {
    SCOPED_TRACE("shipped row without an ISP-memory group");
    // Without RowWithIspGroup the row lacks the group that placement reads.
    ExpectRefusedUnchanged(PartRows()[0], loader);
  }
  {
    SCOPED_TRACE("loader larger than the flash");
    // 65537 bytes exceed the flash before any page rounding.
    ExpectRefusedUnchanged(RowWithIspGroup("ISP-IAP-SET02"), std::vector<uint8_t>(kFlash + 1));
  }
  {
    SCOPED_TRACE("unknown item list gives no page size");
    ExpectRefusedUnchanged(RowWithIspGroup("ISP-IAP-SET03"), loader);
  }
}

// InsertISPcode takes only the context. With source 0 or 0xFF and the shipped catalogue it must
// fail, write the same code into the Status cell, and change nothing else.
TEST(IspInsertion, ExportWithShippedCatalogueGives102AndChangesNothing) {
  for (uint8_t source : {0, 0xFF}) {
    Image image(0x40, 0x44);
    image.ctx.IspSource = source;
    std::strcpy(image.ctx.IspName, "Default ISP");
    uint16_t cell = 0;
    image.ctx.Status = &cell;
    WriterContext before;
    std::memcpy(&before, &image.ctx, sizeof before);
    const std::vector<uint8_t> blockBefore = image.block;
    EXPECT_EQ(InsertISPcode(&image.ctx), TVX_RESULT_FAIL);
    EXPECT_EQ(cell, TVX_RESULT_FAIL);
    image.ctx.Status = nullptr;
    before.Status = nullptr;
    EXPECT_EQ(0, std::memcmp(&before, &image.ctx, sizeof before));
    EXPECT_EQ(image.block, blockBefore);
  }
}

// Writes loader files into a temporary folder and supplies a resource finder that never finds
// anything, so only the path in IspName can provide a loader.
class UserLoaderFile : public ::testing::Test {
 protected:
  std::filesystem::path dir_ = std::filesystem::path(::testing::TempDir()) / "isp_user_files";
  void SetUp() override { std::filesystem::create_directories(dir_); }
  std::string Write(const std::string& name, const std::string& contents) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }
  static std::optional<std::span<const uint8_t>> NoResource(std::string_view, uint32_t) {
    return std::nullopt;
  }
};

TEST_F(UserLoaderFile, SourcesAndOutcomes) {
  // One 4-byte data record followed by the end-of-file record.
  const std::string hexData = test::HexRecord(0, 0x0000, {1, 2, 3, 4}) + ":00000001FF\r\n";
  // The same data preceded by an extended linear address record; the case below expects it to keep
  // its stored address and be refused.
  const std::string aliasHex = ":020000040800F2\r\n" + hexData;
  struct {
    const char* what;
    std::string name;  // empty: no such file
    std::string contents;
    int32_t code;
    std::vector<uint8_t> placed;  // at 0xFC00 on success
    const char* reason = "";      // part of the last-error text on failure
  } const cases[] = {
      {"HEX, any case of the extension", "loader.HeX", hexData, TVX_RESULT_SUCCESS, {1, 2, 3, 4}},
      {"binary file taken as it is",
       "loader.bin",
       hexData.substr(0, 3),
       TVX_RESULT_SUCCESS,
       {':', '0', '4'}},
      {"flash alias taken as stored: cannot be placed", "alias.hex", aliasHex, TVX_RESULT_FAIL, {}},
      {"file larger than the flash", "big.bin", std::string(kFlash + 1, 'x'), TVX_RESULT_FAIL, {}},
      {"missing file", "", "", TVX_RESULT_OPEN_FILE_ERROR, {}, "could not be opened"},
      // Placing the part before the damage, or nothing, would still set the chip to boot
      // from a loader it does not hold.
      {"HEX with a bad checksum",
       "sum.hex",
       ":0400000001020304F3\r\n:00000001FF\r\n",
       TVX_RESULT_FAIL,
       {},
       "line 1: "},
      {"HEX cut before its end record",
       "cut.hex",
       test::HexRecord(0, 0x0000, {1, 2, 3, 4}),
       TVX_RESULT_FAIL,
       {},
       "is damaged"},
      {"empty binary file", "empty.bin", "", TVX_RESULT_FAIL, {}, "holds no loader bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(0x10, 0x55);
    image.ctx.IspSource = 1;
    const std::string path =
        c.name.empty() ? (dir_ / "absent.bin").string() : Write(c.name, c.contents);
    std::snprintf(image.ctx.IspName, sizeof image.ctx.IspName, "%s", path.c_str());
    EXPECT_EQ(InsertIspLoader(RowWithIspGroup("ISP-IAP-SET01"), image.ctx, NoResource), c.code);
    if (c.code == TVX_RESULT_SUCCESS) {
      // With SET01 a loader of 1 to 1024 bytes takes one page, so it starts at 65536 - 1024 =
      // 0xFC00, and the image grows from 0x10 to 0xFC00 plus its size.
      EXPECT_TRUE(std::equal(c.placed.begin(), c.placed.end(), image.block.begin() + 0xFC00));
      EXPECT_EQ(image.ctx.ImageLength, 0xFC00 + c.placed.size());
      // One page against an old value of 1 leaves group 1 at 1.
      EXPECT_EQ(image.ctx.GroupValue[1], 1u);
    } else {
      // On failure the length, the byte just past the image, and group 3 all stay as Image set
      // them.
      EXPECT_EQ(image.ctx.ImageLength, 0x10u);
      EXPECT_EQ(image.block[0x10], 0xEE);
      EXPECT_EQ(image.ctx.GroupValue[3], 0u);  // still boots from the main flash
      EXPECT_NE(host::LastErrorText().find(c.reason), std::string::npos) << host::LastErrorText();
    }
  }
}

// Source 0 asks the resource finder, which returns nothing here, so the call fails and leaves the
// image length alone.
TEST_F(UserLoaderFile, MissingResourceGives102) {
  Image image(0x10, 0x55);
  image.ctx.IspSource = 0;
  EXPECT_EQ(InsertIspLoader(RowWithIspGroup("ISP-IAP-SET01"), image.ctx, NoResource),
            TVX_RESULT_FAIL);
  EXPECT_EQ(image.ctx.ImageLength, 0x10u);
}

}  // namespace
}  // namespace tolvarex
