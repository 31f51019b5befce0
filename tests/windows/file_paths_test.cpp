// Paths held as UTF-8 reach the file system under their own names (Windows would read a narrow
// name in the ANSI code page) and only regular files are read, through the project exports,
// the image files and the virtual writer's state. The same cases run in the Linux build and,
// under Wine, the Windows one; tests/base has the file services' own cases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "base/wide_text.h"
#include "front/image_files.h"
#include "host/host_hooks.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {
namespace {

namespace fs = std::filesystem;
using base::Utf8FromPath;

const std::string kProjectName = "Projekt-\xC3\x84\xC3\x9F-\xE4\xB8\xAD\xE6\x96\x87.avj";
const std::string kImageName = "\xE9\x95\x9C\xE5\x83\x8F.hex";
const std::string kStateName = "\xC3\xA9tat.state";

class FilePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("tvx-paths-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    host::SetHooks(nullptr);
    fs::remove_all(dir_);
  }

  [[nodiscard]] std::string Utf8Path(const std::string& name) const {
    return Utf8FromPath(dir_) + "/" + name;
  }

  // The names in the folder as the file system spells them, in UTF-8.
  [[nodiscard]] std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(Utf8FromPath(entry.path().filename()));
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(FilePaths, AProjectIsSavedAndLoadedUnderItsNonAsciiName) {
  static std::string answer;
  answer = Utf8Path(kProjectName);
  TolvarexHostHooks hooks{};
  hooks.ChooseSavePath = [](void*, const char*, const char*, const char*, char* path,
                            uint32_t size) -> int32_t {
    if (answer.size() + 1 > size) return 0;
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return 1;
  };
  host::SetHooks(&hooks);

  uint16_t cell = 0;
  std::vector<uint8_t> image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
  WriterContext saved{};
  saved.Status = &cell;
  saved.ImageData = image.data();
  saved.ImageLength = static_cast<uint32_t>(image.size());
  std::strcpy(saved.ImageName, kImageName.c_str());
  ASSERT_EQ(SaveAVJ(&saved), TVX_RESULT_SUCCESS);
  EXPECT_STREQ(saved.ProjectPath, kProjectName.c_str());
  EXPECT_EQ(Listing(), std::set<std::string>{kProjectName}) << "no temporary file is left";

  WriterContext loaded{};
  loaded.Status = &cell;
  std::snprintf(loaded.ProjectPath, sizeof loaded.ProjectPath, "%s", answer.c_str());
  ASSERT_EQ(LoadAVJFooter(&loaded), TVX_RESULT_SUCCESS);
  ASSERT_EQ(loaded.ImageLength, image.size());
  std::vector<uint8_t> back(loaded.ImageLength);
  loaded.ImageData = back.data();
  ASSERT_EQ(LoadAVJBuffer(&loaded), TVX_RESULT_SUCCESS);
  EXPECT_EQ(back, image);
}

TEST_F(FilePaths, ImagesAndTheVirtualWritersStateUnderNonAsciiNames) {
  const std::vector<uint8_t> bytes{0x10, 0x20, 0x30, 0x40, 0x50};
  ASSERT_TRUE(front::WriteImageFile(Utf8Path(kImageName), bytes));
  const front::ImageRead read =
      front::ReadImageFile(Utf8Path(kImageName), front::ImageFormat::kIntelHex, 0, 0x10000);
  ASSERT_EQ(read.status, front::ImageReadStatus::kLoaded) << read.detail;
  EXPECT_EQ(read.image, bytes);

  link::FakeClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  writer.chip().flash[7] = 0x5A;
  ASSERT_TRUE(writer.SaveState(Utf8Path(kStateName)));
  sim::VirtualWriter reloaded(clock, link::kWriterVendorId);
  ASSERT_TRUE(reloaded.LoadState(Utf8Path(kStateName)));
  EXPECT_EQ(reloaded.chip().flash[7], 0x5A);
  EXPECT_EQ(Listing(), (std::set<std::string>{kImageName, kStateName}));
}

// A folder, a device or a missing name is refused at once; a regular file opens.
TEST_F(FilePaths, OnlyRegularFilesAreRead) {
  std::ofstream(dir_ / "regular.bin", std::ios::binary) << "abc";
  fs::create_directory(dir_ / "folder");
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {Utf8Path("regular.bin"), true},
      {Utf8Path("folder"), false},
      {Utf8Path("missing.bin"), false},
      {device, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const base::RegularFile file = base::RegularFile::Open(c.path);
    EXPECT_EQ(file.is_open(), c.opens);
    if (file.is_open()) {
      EXPECT_EQ(file.Size(), 3u);
    }
    const front::ImageRead image =
        front::ReadImageFile(c.path, front::ImageFormat::kBinary, 0, 0x10000);
    EXPECT_EQ(image.status == front::ImageReadStatus::kLoaded, c.opens) << image.detail;
  }
  // A folder named as the state file is neither read nor replaced.
  link::FakeClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  writer.UseStateFile(Utf8Path("folder"));
  { const auto handle = writer.Open(writer.Enumerate(link::kWriterVendorId).at(0)); }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

}  // namespace
}  // namespace tolvarex
