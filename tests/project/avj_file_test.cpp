/*
 * These tests cover the .avj project file, which holds the image bytes followed by a footer whose
 * last two bytes give its length big-endian. The footer carries a 16-bit sum 4 bytes from its end.
 * The ProjectFile fixture answers the host's save dialog from answer_ and records the texts the
 * dialog was given. The tests save with SaveAVJ and load with LoadAVJFooter and LoadAVJBuffer.
 * ProjectFileDamage feeds edited copies of one saved file to ReadAvjFooter and checks which code
 * each edit gives and which fields were already filled.
 */
#include "project/avj_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "host/host_hooks.h"
#include "tolvarex/tolvarex.h"

#ifdef _WIN32
// Windows has localtime_s with the arguments reversed; this wrapper gives the test the POSIX
// shape.
static std::tm* localtime_r(const std::time_t* time, std::tm* local) {
  return localtime_s(local, time) == 0 ? local : nullptr;
}
#endif

namespace tolvarex {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Recomputes the footer sum after a test edited a field on purpose.
void FixFooterSum(std::vector<uint8_t>& file) {
  // The footer length comes from the last two bytes; in the default save it is 0x00FD = 253, so
  // the sum sits at footer offset 249.
  const size_t a = LoadBe16(file, file.size() - 2);
  const std::span<uint8_t> footer(file.data() + file.size() - a, a);
  // The field is zeroed first so that it is left out of its own sum; the sum of all footer bytes
  // is then stored.
  StoreBe16(footer, a - 4, 0);
  StoreBe16(footer, a - 4, ByteSum16(footer));
}

class ProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory, named after the test, and empties it first.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    TolvarexHostHooks hooks{};
    hooks.User = this;
    hooks.ChooseSavePath = [](void* user, const char* description, const char* pattern,
                              const char* extension, char* path, uint32_t size) -> int32_t {
      auto* self = static_cast<ProjectFile*>(user);
      self->dialogTexts_ = std::string(description) + "|" + pattern + "|" + extension;
      // No answer_ means the user cancelled, and the hook returns 0.
      if (!self->answer_.has_value()) return 0;
      std::snprintf(path, size, "%s", self->answer_->c_str());
      return 1;
    };
    host::SetHooks(&hooks);
  }
  void TearDown() override { host::SetHooks(nullptr); }

  // A record for row 0 with every project field set to something recognisable.
  WriterContext Record() {
    WriterContext ctx{};
    ctx.Status = &cell_;
    ctx.PartIndex = 0;
    ctx.GroupValue[0] = 0x00123;
    ctx.OptionBit[0] = 1;
    ctx.OptionBit[2] = 1;
    image_.resize(64);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 37 + 11);
    ctx.ImageData = image_.data();
    ctx.ImageLength = static_cast<uint32_t>(image_.size());
    ctx.AutoSteps = 0x0B;
    ctx.IspSource = 0;
    std::strcpy(ctx.ImageName, "image.hex");
    std::strcpy(ctx.IspName, "Default ISP");
    // Bytes past "ABC" stay 0xFF, so a round trip must keep all 16 bytes and not just a string.
    std::memset(ctx.CustomerString, 0xFF, sizeof ctx.CustomerString);
    std::memcpy(ctx.CustomerString, "ABC", 3);
    return ctx;
  }

  std::filesystem::path Save(WriterContext& ctx, const std::string& name = "proj.avj") {
    answer_ = (dir_ / name).string();
    EXPECT_EQ(SaveAVJ(&ctx), TVX_RESULT_SUCCESS);
    return *answer_;
  }

  // A record that holds other values everywhere a load writes.
  WriterContext Stale(const std::filesystem::path& path) {
    WriterContext ctx{};
    ctx.Status = &cell_;
    // Every value differs from Record(), so a field that a load leaves unwritten shows up.
    ctx.PartIndex = 3;
    ctx.GroupValue[0] = 0xFFFFF;
    for (int32_t& bit : ctx.OptionBit) bit = 7;
    ctx.ImageLength = 9999;
    ctx.AutoSteps = 0x1F;
    ctx.IspSource = 0xFF;
    std::strcpy(ctx.ImageName, "stale");
    std::strcpy(ctx.IspName, "stale");
    std::snprintf(ctx.ProjectPath, sizeof ctx.ProjectPath, "%s", path.string().c_str());
    return ctx;
  }

  std::filesystem::path dir_;
  std::optional<std::string> answer_;
  std::string dialogTexts_;
  std::vector<uint8_t> image_;
  uint16_t cell_ = 0;
};

TEST_F(ProjectFile, SaveThenLoadRestoresEveryField) {
  WriterContext saved = Record();
  const std::time_t before = std::time(nullptr);
  const auto path = Save(saved);
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(dialogTexts_, "Ardvelt Project File (*.avj)|*.avj|avj");
  // Only the file name is kept, not the directory the dialog chose.
  EXPECT_STREQ(saved.ProjectPath, "proj.avj");
  EXPECT_EQ(saved.OptionBlockMarker, 5);
  EXPECT_EQ(saved.ImageChecksum, ByteSum16(image_));

  // Keys and time come from one clock reading, drawn in the documented order.
  bool stampMatches = false;
  // Keys and time come from one clock reading, taken somewhere between before and after. Each
  // second in that range is tried: the Mersenne Twister is seeded with it, four draws form the key
  // high byte first, two more form key2, and tm_year - 100 gives the year since 2000.
  for (std::time_t t = before; t <= after && !stampMatches; ++t) {
    std::mt19937 generator(static_cast<uint32_t>(t));
    uint32_t key = 0;
    for (int i = 0; i < 4; ++i) key = (key << 8) | (generator() & 0xFF);
    const uint32_t high = generator() & 0xFF;
    const uint16_t key2 = static_cast<uint16_t>((high << 8) | (generator() & 0xFF));
    std::tm local{};
    localtime_r(&t, &local);
    const uint8_t time[6] = {
        static_cast<uint8_t>(local.tm_year - 100), static_cast<uint8_t>(local.tm_mon + 1),
        static_cast<uint8_t>(local.tm_mday),       static_cast<uint8_t>(local.tm_hour),
        static_cast<uint8_t>(local.tm_min),        static_cast<uint8_t>(local.tm_sec)};
    stampMatches = key == saved.ProjectKey && key2 == saved.ProjectKey2 &&
                   std::memcmp(time, saved.SaveTime, 6) == 0;
  }
  EXPECT_TRUE(stampMatches);

  const std::vector<uint8_t> file = ReadFile(path);
  // The footer here is 253 bytes: 233 fixed bytes plus 9 for "image.hex" and 11 for "Default ISP".
  ASSERT_EQ(file.size(), image_.size() + 253);
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), file.begin()));
  EXPECT_EQ(file[file.size() - 2], 0x00);
  EXPECT_EQ(file[file.size() - 1], 0xFD);

  WriterContext loaded = Stale(path);
  ASSERT_EQ(LoadAVJFooter(&loaded), TVX_RESULT_SUCCESS);
  EXPECT_EQ(cell_, TVX_RESULT_SUCCESS);
  EXPECT_EQ(loaded.PartIndex, 0);
  EXPECT_EQ(loaded.GroupValue[0], 0x00123u);
  EXPECT_EQ(std::vector<int32_t>(loaded.OptionBit, loaded.OptionBit + 4),
            (std::vector<int32_t>{1, 0, 1, 0}));
  EXPECT_EQ(loaded.OptionBit[4], 7);  // boxes the format does not cover stay as they were
  EXPECT_EQ(loaded.ImageLength, image_.size());
  EXPECT_EQ(loaded.AutoSteps, 0x0B);
  EXPECT_EQ(loaded.IspSource, 0);
  EXPECT_STREQ(loaded.ImageName, "image.hex");
  EXPECT_STREQ(loaded.IspName, "Default ISP");
  EXPECT_EQ(0, std::memcmp(loaded.CustomerString, saved.CustomerString, 16));
  EXPECT_EQ(loaded.OptionBlockMarker, 5);
  EXPECT_EQ(loaded.ImageChecksum, saved.ImageChecksum);
  EXPECT_EQ(loaded.FooterMark, 0x0302);
  EXPECT_EQ(loaded.SavedLibraryVersion, 0x0101);
  EXPECT_EQ(0, std::memcmp(loaded.SaveTime, saved.SaveTime, 6));
  EXPECT_EQ(loaded.ProjectKey, saved.ProjectKey);
  EXPECT_EQ(loaded.ProjectKey2, saved.ProjectKey2);

  // LoadAVJBuffer fills a block the caller supplies, of the length the footer load returned.
  std::vector<uint8_t> block(loaded.ImageLength);
  loaded.ImageData = block.data();
  cell_ = 0;
  ASSERT_EQ(LoadAVJBuffer(&loaded), TVX_RESULT_SUCCESS);
  EXPECT_EQ(cell_, TVX_RESULT_SUCCESS);
  EXPECT_EQ(block, image_);
}

TEST_F(ProjectFile, HandBuiltFixtureLoads) {
  const auto path = std::filesystem::path(TVX_FIXTURE_DIR) / "project_fixture.avj";
  WriterContext ctx = Stale(path);
  ASSERT_EQ(LoadAVJFooter(&ctx), TVX_RESULT_SUCCESS);
  EXPECT_STREQ(ctx.ImageName, "图像.hex");
  EXPECT_EQ(ctx.ImageLength, 32u);
  EXPECT_EQ(ctx.ImageChecksum, 0x01F0);
  EXPECT_EQ(ctx.PartIndex, 1);  // code 0x002C resolves to the first of its three rows
  EXPECT_EQ(std::vector<int32_t>(ctx.OptionBit, ctx.OptionBit + 4),
            (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(ctx.GroupValue[0], 0x00123u);
  const uint8_t customer[16] = {'C',  'U',  'S',  'T',  '-',  '0',  '1',  0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(ctx.CustomerString, customer, 16));
  EXPECT_EQ(ctx.ProjectKey, 0x12345678u);
  EXPECT_EQ(ctx.OptionBlockMarker, 5);
  EXPECT_EQ(ctx.AutoSteps, 0x15);
  EXPECT_EQ(ctx.IspSource, 0);
  EXPECT_STREQ(ctx.IspName, "Default ISP");
  EXPECT_EQ(ctx.ProjectKey2, 0xBEEF);
  const uint8_t time[6] = {26, 12, 16, 6, 30, 15};
  EXPECT_EQ(0, std::memcmp(ctx.SaveTime, time, 6));
  EXPECT_EQ(ctx.FooterMark, 0x0302);
  EXPECT_EQ(ctx.SavedLibraryVersion, 0x0101);

  std::vector<uint8_t> block(ctx.ImageLength);
  ctx.ImageData = block.data();
  ASSERT_EQ(LoadAVJBuffer(&ctx), TVX_RESULT_SUCCESS);
  // The fixture's image is the bytes 0..31 in order.
  for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], i);
}

TEST_F(ProjectFile, NamesAreStoredInTheAnsiCodePage) {
  struct {
    std::string name;
    std::string loaded;
    size_t storedBytes;
  } const cases[] = {
      {"图像.hex", "图像.hex", 8},  // two double-byte characters in CP936
      {"א.hex", "?.hex", 5},        // no CP936 form
      {std::string(300, 'x'), std::string(255, 'x'), 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaded);
    WriterContext saved = Record();
    std::snprintf(saved.ImageName, sizeof saved.ImageName, "%s", c.name.c_str());
    const auto path = Save(saved);
    const std::vector<uint8_t> file = ReadFile(path);
    const size_t footerStart = image_.size();
    // Footer offset 16 holds the stored length of the image name, which is at most 255 bytes.
    EXPECT_EQ(file[footerStart + 16], c.storedBytes);
    EXPECT_EQ(file.size(), image_.size() + c.storedBytes + 11 + 233);
    WriterContext loaded = Stale(path);
    ASSERT_EQ(LoadAVJFooter(&loaded), TVX_RESULT_SUCCESS);
    EXPECT_EQ(std::string(loaded.ImageName), c.loaded);
  }
}

TEST_F(ProjectFile, SaveDialogOutcomes) {
  WriterContext ctx = Record();
  answer_.reset();
  // A cancelled dialog writes no file, and the cell still gets the code.
  EXPECT_EQ(SaveAVJ(&ctx), TVX_RESULT_CANCEL);
  EXPECT_EQ(cell_, TVX_RESULT_CANCEL);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));

  answer_ = (dir_ / "no-such-folder" / "p.avj").string();
  EXPECT_EQ(SaveAVJ(&ctx), TVX_RESULT_OPEN_FILE_ERROR);
  EXPECT_EQ(cell_, TVX_RESULT_OPEN_FILE_ERROR);

  answer_ = (dir_ / "plain").string();
  EXPECT_EQ(SaveAVJ(&ctx), TVX_RESULT_SUCCESS);
  // A chosen name without an extension gets ".avj" appended.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "plain.avj"));
  EXPECT_STREQ(ctx.ProjectPath, "plain.avj");
}

TEST_F(ProjectFile, NoLongerThanTheLargestSaveCanMake) {
  for (const PartRow& row : PartRows()) EXPECT_LE(row.FlashSize, kLargestFlashBytes) << row.Name;
  WriterContext ctx = Record();
  std::memset(ctx.ImageName, 'n', 255);
  std::memset(ctx.IspName, 'i', 255);
  image_.assign(kLargestFlashBytes, 0x5A);
  ctx.ImageData = image_.data();
  ctx.ImageLength = static_cast<uint32_t>(image_.size());
  const auto largest = Save(ctx, "largest.avj");
  // With both names at 255 bytes and the largest flash image, the file reaches the maximum size
  // exactly.
  ASSERT_EQ(std::filesystem::file_size(largest), kMaxAvjFileBytes);
  WriterContext loaded = Stale(largest);
  EXPECT_EQ(LoadAVJFooter(&loaded), TVX_RESULT_SUCCESS);

  // One image byte more is a well-formed footer no save of this catalogue makes.
  image_.push_back(0x5A);
  ctx.ImageData = image_.data();
  ctx.ImageLength = static_cast<uint32_t>(image_.size());
  WriterContext tooLong = Stale(Save(ctx, "too_long.avj"));
  // The length check fails before any field is written, so ImageName keeps its stale value.
  EXPECT_EQ(LoadAVJFooter(&tooLong), TVX_RESULT_OPEN_FILE_ERROR);
  EXPECT_STREQ(tooLong.ImageName, "stale");
}

TEST_F(ProjectFile, MissingFileDoesNotOpen) {
  WriterContext ctx = Stale(dir_ / "absent.avj");
  EXPECT_EQ(LoadAVJFooter(&ctx), TVX_RESULT_OPEN_FILE_ERROR);
  EXPECT_EQ(cell_, TVX_RESULT_OPEN_FILE_ERROR);
  uint8_t block[4];
  ctx.ImageData = block;
  ctx.ImageLength = 4;
  EXPECT_EQ(LoadAVJBuffer(&ctx), TVX_RESULT_OPEN_FILE_ERROR);
}

class ProjectFileDamage : public ProjectFile {
 protected:
  void SetUp() override {
    ProjectFile::SetUp();
    WriterContext ctx = Record();
    file_ = ReadFile(Save(ctx));
    // In a saved file, the footer starts right after the 64 image bytes.
    footerStart_ = image_.size();
  }
  int32_t Read(std::span<const uint8_t> bytes) {
    loaded_ = Stale("unused");
    // An exact-size copy, so a read outside the file shows under ASan.
    const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    return ReadAvjFooter(copy, loaded_);
  }
  std::vector<uint8_t> file_;
  size_t footerStart_ = 0;
  WriterContext loaded_{};
};

TEST_F(ProjectFileDamage, AnyImageByteGives116) {
  for (size_t i = 0; i < footerStart_; ++i) {
    std::vector<uint8_t> bad = file_;
    bad[i] ^= 0x01;
    // The footer holds the image checksum, so any changed image bit is caught.
    EXPECT_EQ(Read(bad), TVX_RESULT_AVJ_IMAGE_CHECKSUM) << "image byte " << i;
  }
}

TEST_F(ProjectFileDamage, AnyFooterByteBeforeTheLengthGives115) {
  // Both the lowest and highest bit are flipped in every footer byte before the length, the sum
  // bytes included; each flip must fail the footer sum.
  for (size_t i = footerStart_; i < file_.size() - 2; ++i) {
    for (uint8_t flip : {0x01, 0x80}) {
      std::vector<uint8_t> bad = file_;
      bad[i] ^= flip;
      EXPECT_EQ(Read(bad), TVX_RESULT_AVJ_FOOTER_CHECKSUM) << "footer byte " << i - footerStart_;
    }
  }
}

TEST_F(ProjectFileDamage, EditsWithACorrectedSum) {
  const size_t n = 9;
  // Offsets shift by n = 9, the length of "image.hex". The option block starts at 33 + n = 42, its
  // marker sits at 42 + 164 = 206, and the ISP name length is at 224.
  const size_t block = 33 + n;
  const size_t k = block + 176 + 6;
  struct {
    const char* what;
    size_t footerOffset;
    uint8_t value;
    int32_t code;
  } const cases[] = {
      {"magic text is not compared", 3, 'x', TVX_RESULT_SUCCESS},
      {"tool byte", 253 - 5, 0x17, TVX_RESULT_AVJ_TOOL_ID},
      {"part code", 29 + n, 0x01, TVX_RESULT_AVJ_PART_UNKNOWN},
      {"marker", block + 164, 6, TVX_RESULT_AVJ_MARKER},
      {"image name length past the footer", 16, 255, TVX_RESULT_AVJ_FOOTER_CHECKSUM},
      {"option block length past the footer", 32 + n, 255, TVX_RESULT_AVJ_FOOTER_CHECKSUM},
      {"option block length too small", 32 + n, 40, TVX_RESULT_AVJ_FOOTER_CHECKSUM},
      {"ISP name length past the footer", k, 255, TVX_RESULT_AVJ_FOOTER_CHECKSUM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = file_;
    bad[footerStart_ + c.footerOffset] = c.value;
    FixFooterSum(bad);
    EXPECT_EQ(Read(bad), c.code);
  }
}

TEST_F(ProjectFileDamage, FailuresKeepWhatWasFilledBefore) {
  std::vector<uint8_t> bad = file_;
  // The part code is big-endian at footer offsets 38..39, so byte 39 is its low byte.
  bad[footerStart_ + 29 + 9 + 1] = 0x77;  // part code 0x0077
  FixFooterSum(bad);
  ASSERT_EQ(Read(bad), TVX_RESULT_AVJ_PART_UNKNOWN);
  // Image name and length are read before the part lookup, so they are already filled; the options
  // are not.
  EXPECT_EQ(loaded_.PartIndex, -1);
  EXPECT_STREQ(loaded_.ImageName, "image.hex");
  EXPECT_EQ(loaded_.ImageLength, footerStart_);
  EXPECT_EQ(loaded_.GroupValue[0], 0xFFFFFu);  // options come after the part lookup

  bad = file_;
  bad[footerStart_ + 33 + 9 + 164] = 4;
  FixFooterSum(bad);
  ASSERT_EQ(Read(bad), TVX_RESULT_AVJ_MARKER);
  EXPECT_EQ(loaded_.PartIndex, 0);
  EXPECT_EQ(loaded_.GroupValue[0], 0x00123u);
  EXPECT_EQ(loaded_.OptionBit[0], 1);
  EXPECT_EQ(loaded_.IspSource, 0xFF);  // read only after the marker test
}

TEST_F(ProjectFileDamage, TruncatedOrAbsurdLengthsGive115) {
  // Every prefix of the file, down to empty, must be rejected as a bad footer.
  for (size_t size = 0; size < file_.size(); ++size) {
    EXPECT_EQ(Read(std::span(file_).first(size)), TVX_RESULT_AVJ_FOOTER_CHECKSUM)
        << "first " << size << " bytes";
  }
  for (uint16_t length : {0x0000, 0x0001, 0x0004, 0x0010, 0x0021, 0xFFFF}) {
    std::vector<uint8_t> bad = file_;
    StoreBe16(bad, bad.size() - 2, length);
    EXPECT_EQ(Read(bad), TVX_RESULT_AVJ_FOOTER_CHECKSUM) << "footer length " << length;
  }
  std::vector<uint8_t> whole = file_;
  // A footer length equal to the whole file would take the image into the footer, and that too is
  // rejected.
  StoreBe16(whole, whole.size() - 2, static_cast<uint16_t>(whole.size()));
  EXPECT_EQ(Read(whole), TVX_RESULT_AVJ_FOOTER_CHECKSUM);
}

TEST(AvjFooterSum, ComparedModulo65536) {
  // An image name that pushes the footer's byte sum past 65,535.
  WriterContext ctx{};
  ctx.PartIndex = 0;
  std::memset(ctx.ImageName, 0, sizeof ctx.ImageName);
  std::memset(ctx.ImageName, 'z', 255);
  std::memset(ctx.IspName, 'z', 255);
  std::memset(ctx.CustomerString, 0xFF, 16);
  const ProjectStamp stamp{{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}, {99, 12, 31, 23, 59, 59}};
  const std::vector<uint8_t> footer = BuildAvjFooter(PartRows()[0], ctx, stamp);
  uint32_t wideSum = 0;
  for (uint8_t b : footer) wideSum += b;
  // The two 255-byte names of 'z' alone add 62220, and the sixteen 0xFF customer bytes bring that
  // to 66300. So the stored 16-bit sum has wrapped, and the reader must compare modulo 65536.
  ASSERT_GT(wideSum - footer[footer.size() - 4] - footer[footer.size() - 3], 65535u);
  WriterContext loaded{};
  EXPECT_EQ(ReadAvjFooter(footer, loaded), TVX_RESULT_SUCCESS);
  EXPECT_EQ(std::string(loaded.IspName), std::string(255, 'z'));
}

}  // namespace
}  // namespace tolvarex
