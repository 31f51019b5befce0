// tolvarex.exe of the Windows cross build under Wine against tolvarex of this build: Program,
// then Verify of the same 64 KiB image on fresh virtual writers give the same exit status and
// the same JSON events, times aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "front/image_files.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;

// Each line one event. Times, durations, and which progress values the sampling of the status
// cell happened to see, differ from run to run: times and durations are dropped, progress
// values must only climb within 0..100.
std::vector<nlohmann::json> Events(const std::string& out) {
  std::vector<nlohmann::json> events;
  int lastPercent = 0;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    EXPECT_TRUE(nlohmann::json::accept(line)) << "not JSON: " << line;
    if (!nlohmann::json::accept(line)) continue;
    nlohmann::json event = nlohmann::json::parse(line);
    if (event["event"] == "progress") {
      const int percent = event["percent"].get<int>();
      EXPECT_GE(percent, lastPercent) << line;
      EXPECT_LE(percent, 100) << line;
      lastPercent = percent;
      continue;
    }
    event.erase("time");
    event.erase("milliseconds");
    events.push_back(std::move(event));
  }
  return events;
}

TEST(WindowsCli, ProgramAndVerifyOf64KiBGiveTheEventsOfTheLinuxBuild) {
  if (!fs::exists(TVX_WINDOWS_CLI)) {
    GTEST_SKIP() << TVX_WINDOWS_CLI << " was not built (no mingw-w64 or Wine)";
  }
  const fs::path dir =
      fs::temp_directory_path() / ("tvx-windows-parity-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<uint8_t> image(65536);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  const std::string hex = front::IntelHexText(image);
  std::ofstream(dir / "image.hex", std::ios::binary) << hex;

  // Wine reads "Z:/..." as this machine's "/...".
  const std::string windowsDir = "Z:" + dir.string();
  for (const char* op : {"program", "verify"}) {
    SCOPED_TRACE(op);
    const CliOutcome onLinux =
        RunProgram(TVX_CLI_PATH,
                   {"--writer", "sim", "--sim-state", (dir / "linux.state").string(), "--json", op,
                    (dir / "image.hex").string()},
                   {}, dir, std::chrono::seconds(60));
    const CliOutcome onWindows =
        RunProgram(TVX_WINE_RUN,
                   {TVX_WINDOWS_CLI, "--writer", "sim", "--sim-state",
                    windowsDir + "/windows.state", "--json", op, windowsDir + "/image.hex"},
                   {}, dir, std::chrono::seconds(180));
    ASSERT_FALSE(onWindows.timedOut);
    EXPECT_EQ(onLinux.status, 0) << onLinux.err;
    EXPECT_EQ(onWindows.status, 0) << onWindows.err;
    const auto linuxEvents = Events(onLinux.out);
    const auto windowsEvents = Events(onWindows.out);
    EXPECT_EQ(windowsEvents, linuxEvents) << "Linux:\n"
                                          << onLinux.out << "Windows:\n"
                                          << onWindows.out;
    ASSERT_FALSE(windowsEvents.empty());
    const nlohmann::json& summary = windowsEvents.back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["result_code"], 101);
    EXPECT_EQ(summary["passed"], 1);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvarex::test
