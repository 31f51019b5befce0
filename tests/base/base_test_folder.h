/*
 * Gives each gtest test its own empty folder under the system temporary directory, named
 * "tvx-base-" plus the suite and test names, made in SetUp and removed in TearDown. Path, Write,
 * Read and Listing all resolve names against dir_ through PathFromUtf8 and Utf8FromPath, so tests
 * pass UTF-8 names in and get UTF-8 names back on each system.
 */
#pragma once
// A fresh folder per test, named after it, and what the folder holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/wide_text.h"

namespace tolvarex::base {

class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("tvx-base-") + info->test_suite_name() + "-" + info->name());
    // A folder left by an earlier run that ended before its TearDown is cleared first, so the test
    // starts with an empty folder.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  [[nodiscard]] std::string Path(const std::string& name) const {
    return Utf8FromPath(dir_ / PathFromUtf8(name));
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(dir_ / PathFromUtf8(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  [[nodiscard]] std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream file(dir_ / PathFromUtf8(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // Every name in the folder, hidden ones included.
  [[nodiscard]] std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(Utf8FromPath(entry.path().filename()));
    }
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace tolvarex::base
