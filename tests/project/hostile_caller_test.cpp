// Project exports called the way a careless or hostile caller would: paths that are not regular
// files, records with unterminated texts and absurd fields, an empty answer from the save dialog,
// and a save that dies part way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "exports/project_exports.h"
#include "front/image_files.h"
#include "host/host_hooks.h"
#include "host/last_error.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class HostileCaller : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("hostile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fifo_ = dir_ / "pipe.avj";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    TolvarexHostHooks hooks{};
    hooks.User = this;
    hooks.ChooseSavePath = [](void* user, const char*, const char*, const char*, char* path,
                              uint32_t size) -> int32_t {
      auto* self = static_cast<HostileCaller*>(user);
      if (!self->answer_.has_value()) return 0;
      std::snprintf(path, size, "%s", self->answer_->c_str());
      return 1;
    };
    host::SetHooks(&hooks);
  }
  void TearDown() override {
    host::SetHooks(nullptr);
    SetProjectSaveWriteOps(nullptr);
    fs::remove_all(dir_);
  }

  WriterContext Record() {
    WriterContext ctx{};
    ctx.Status = &cell_;
    ctx.PartIndex = 0;
    image_.assign(256, 0);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 7 + 3);
    ctx.ImageData = image_.data();
    ctx.ImageLength = static_cast<uint32_t>(image_.size());
    std::strcpy(ctx.ImageName, "image.hex");
    std::strcpy(ctx.IspName, "Default ISP");
    return ctx;
  }

  fs::path dir_;
  fs::path fifo_;
  std::optional<std::string> answer_;
  uint16_t cell_ = 0;
  std::vector<uint8_t> image_;
};

// Every path here would block in open() or read without end if the library opened it as it
// stands; each must give the open-file error at once.
TEST_F(HostileCaller, PathsThatAreNotRegularFilesFailAtOnce) {
  struct Case {
    const char* what;
    std::string path;
  };
  const std::vector<Case> paths = {
      {"FIFO without a writer", fifo_.string()},
      {"endless device", "/dev/zero"},
      {"empty device", "/dev/null"},
      {"directory", dir_.string()},
      {"missing file", (dir_ / "absent.avj").string()},
  };
  struct Export {
    const char* name;
    int32_t (*call)(WriterContext*);
    bool ispPath;  // the path goes in IspName (user loader) rather than ProjectPath
  };
  const Export exports[] = {{"LoadAVJFooter", LoadAVJFooter, false},
                            {"LoadAVJBuffer", LoadAVJBuffer, false},
                            {"InsertISPcode", InsertISPcode, true}};
  for (const Export& e : exports) {
    for (const Case& c : paths) {
      SCOPED_TRACE(std::string(e.name) + " on " + c.what);
      WriterContext ctx = Record();
      if (e.ispPath) {
        ctx.IspSource = 1;
        std::snprintf(ctx.IspName, sizeof ctx.IspName, "%s", c.path.c_str());
      } else {
        std::snprintf(ctx.ProjectPath, sizeof ctx.ProjectPath, "%s", c.path.c_str());
      }
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(e.call(&ctx), TVX_RESULT_OPEN_FILE_ERROR);
      EXPECT_EQ(cell_, TVX_RESULT_OPEN_FILE_ERROR);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
  }
}

// The window's Load File and the command line read image files through ReadImageFile; a FIFO
// named there must fail like one named as a project, not wait in open() for a writer.
TEST_F(HostileCaller, ImageFileOnAFifoFailsAtOnce) {
  std::promise<front::ImageReadStatus> done;
  std::future<front::ImageReadStatus> result = done.get_future();
  std::thread reader([&] {
    done.set_value(
        front::ReadImageFile(fifo_.string(), front::ImageFormat::kBinary, 0, 65536).status);
  });
  const bool quick = result.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!quick) {
    // A writer end lets the blocked open() return, so the test ends either way.
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  EXPECT_TRUE(quick) << "ReadImageFile waited in open() for a writer";
  EXPECT_EQ(result.get(), front::ImageReadStatus::kOpenError);
}

// Records a C caller could hand over by mistake: none must crash or read past a field.
TEST_F(HostileCaller, CarelessRecordsGiveResultCodes) {
  EXPECT_EQ(LoadAVJFooter(nullptr), TVX_RESULT_FAIL);
  EXPECT_EQ(LoadAVJBuffer(nullptr), TVX_RESULT_FAIL);
  EXPECT_EQ(SaveAVJ(nullptr), TVX_RESULT_FAIL);
  EXPECT_EQ(InsertISPcode(nullptr), TVX_RESULT_FAIL);

  struct Case {
    const char* what;
    void (*spoil)(WriterContext&);
    int32_t save;  // SaveAVJ, with the dialog answering a good path
    int32_t insert;
  };
  const Case cases[] = {
      {"no Status cell", [](WriterContext& c) { c.Status = nullptr; }, TVX_RESULT_SUCCESS,
       TVX_RESULT_SUCCESS},
      {"PartIndex far below", [](WriterContext& c) { c.PartIndex = INT32_MIN; }, TVX_RESULT_FAIL,
       TVX_RESULT_FAIL},
      {"PartIndex one past", [](WriterContext& c) { c.PartIndex = 4; }, TVX_RESULT_FAIL,
       TVX_RESULT_FAIL},
      {"PartIndex far above", [](WriterContext& c) { c.PartIndex = INT32_MAX; }, TVX_RESULT_FAIL,
       TVX_RESULT_FAIL},
      {"length without data",
       [](WriterContext& c) {
         c.ImageData = nullptr;
         c.ImageLength = UINT32_MAX;
       },
       TVX_RESULT_FAIL, TVX_RESULT_FAIL},
      {"unterminated texts",
       [](WriterContext& c) {
         std::memset(c.ImageName, 'n', sizeof c.ImageName);
         std::memset(c.IspName, 'i', sizeof c.IspName);
         std::memset(c.ProjectPath, 'p', sizeof c.ProjectPath);
         std::memset(c.CustomerString, 'c', sizeof c.CustomerString);
       },
       TVX_RESULT_SUCCESS, TVX_RESULT_SUCCESS},
  };
  answer_ = (dir_ / "careless.avj").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterContext ctx = Record();
    c.spoil(ctx);
    cell_ = 0;
    EXPECT_EQ(SaveAVJ(&ctx), c.save);
    if (ctx.Status != nullptr) {
      EXPECT_EQ(cell_, c.save);
    }

    ctx = Record();
    c.spoil(ctx);
    const int32_t insert = InsertISPcode(&ctx);
    if (c.insert == TVX_RESULT_FAIL) {
      EXPECT_EQ(insert, TVX_RESULT_FAIL);
    } else {
      EXPECT_GE(insert, TVX_RESULT_SUCCESS);  // a code, whatever the loader makes of it
    }

    ctx = Record();
    c.spoil(ctx);
    std::memset(ctx.ProjectPath, 'p', sizeof ctx.ProjectPath);  // never terminated
    EXPECT_EQ(LoadAVJFooter(&ctx), TVX_RESULT_OPEN_FILE_ERROR);
    EXPECT_EQ(LoadAVJBuffer(&ctx), TVX_RESULT_OPEN_FILE_ERROR);
  }
}

TEST_F(HostileCaller, EmptyPathFromTheSaveDialogIsACancel) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  WriterContext ctx = Record();
  answer_ = "";
  const int32_t code = SaveAVJ(&ctx);
  fs::current_path(before);
  EXPECT_EQ(code, TVX_RESULT_CANCEL);
  EXPECT_EQ(cell_, TVX_RESULT_CANCEL);
  EXPECT_FALSE(fs::exists(dir_ / ".avj"));
}

// A host whose save dialog throws (a C++ host calling through the C hooks) must not take the
// exception through the library's C boundary.
TEST_F(HostileCaller, ThrowingSaveDialogEndsWithFailAndItsText) {
  TolvarexHostHooks hooks{};
  hooks.ChooseSavePath = [](void*, const char*, const char*, const char*, char*,
                            uint32_t) -> int32_t { throw std::runtime_error("dialog went away"); };
  host::SetHooks(&hooks);
  WriterContext ctx = Record();
  EXPECT_EQ(SaveAVJ(&ctx), TVX_RESULT_FAIL);
  EXPECT_EQ(cell_, TVX_RESULT_FAIL);
  EXPECT_EQ(host::LastErrorText(), "internal error: dialog went away");
}

// A write that stops after the first bytes stands for a crash or a full disk: the project on
// disk must stay the one saved before, and no half file may be left beside it.
TEST_F(HostileCaller, SaveThatDiesPartWayKeepsTheOldProject) {
  const fs::path path = dir_ / "keep.avj";
  answer_ = path.string();
  WriterContext ctx = Record();
  ASSERT_EQ(SaveAVJ(&ctx), TVX_RESULT_SUCCESS);
  const std::vector<uint8_t> good = ReadFile(path);
  ASSERT_GT(good.size(), image_.size());

  for (const size_t passes : {size_t{0}, size_t{16}, good.size() - 1}) {
    SCOPED_TRACE(passes);
    size_t written = 0;
    base::FileWriteOps failing;
    failing.write = [&](int fd, const uint8_t* data, size_t size) -> long {
      if (written >= passes) {
        errno = ENOSPC;
        return -1;
      }
      const size_t now = std::min(size, passes - written);
      const long wrote = ::write(fd, data, now);
      if (wrote > 0) written += static_cast<size_t>(wrote);
      return wrote;
    };
    SetProjectSaveWriteOps(&failing);
    WriterContext changed = Record();
    image_.assign(image_.size(), 0x5A);  // different contents, same record shape
    EXPECT_EQ(SaveAVJ(&changed), TVX_RESULT_OPEN_FILE_ERROR);
    SetProjectSaveWriteOps(nullptr);
    EXPECT_EQ(ReadFile(path), good);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
        << "only the project and the FIFO";
  }

  // The same write path, left alone, replaces the file.
  image_.assign(image_.size(), 0x5A);
  WriterContext changed = Record();
  image_.assign(image_.size(), 0x5A);
  ASSERT_EQ(SaveAVJ(&changed), TVX_RESULT_SUCCESS);
  const std::vector<uint8_t> now = ReadFile(path);
  EXPECT_NE(now, good);
  ASSERT_GE(now.size(), image_.size());
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), now.begin()));
}

}  // namespace
}  // namespace tolvarex
