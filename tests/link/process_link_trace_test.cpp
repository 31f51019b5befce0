// Runs in its own process: the process link decides once, from the environment, whether it
// traces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/process_link.h"
#include "core/catalogue.h"
#include "link/session.h"

namespace tolvarex::backends {
namespace {

TEST(ProcessLinkTraceTest, TraceFileFromTheEnvironmentGetsEveryReport) {
  const auto path =
      std::filesystem::temp_directory_path() / ("tvx_trace_" + std::to_string(::getpid()));
  std::ofstream(path) << "earlier run\n";
  // Both variables are set before the first ProcessLink() call in this process.
  ASSERT_EQ(::setenv("TOLVAREX_WRITER", "sim", 1), 0);
  ASSERT_EQ(::setenv("TOLVAREX_TRACE", path.c_str(), 1), 0);

  link::WriterLink& processLink = ProcessLink();
  ASSERT_EQ(OpenSession(processLink, PartRows()[0], false, false), link::SessionOutcome::Ok);
  CloseSession(processLink, false);

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Six lines: the earlier one, a header, open, one feature report out, one in, and close.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "earlier run") << "the file is appended to";
  EXPECT_TRUE(lines[1].starts_with("# Tolvarex trace of process " + std::to_string(::getpid()) +
                                   ", virtual writer, vendor number 0x"))
      << lines[1];
  EXPECT_NE(lines[2].find(" open sim:writer vendor 0x"), std::string::npos) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(" product 0x0326 input 65")) << lines[2];
  // The lengths count the leading report ID byte: the first dumped byte, 00, is that ID.
  EXPECT_NE(lines[3].find(" out feature ID 0 len 129: 00 55 "), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find(" in feature ID 0 len 1025: 00 00 00 04 80 04 01 00 04"),
            std::string::npos);
  EXPECT_TRUE(lines[5].ends_with(" close sim:writer")) << lines[5];
  // The trace file is removed only when every ASSERT above passed.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tolvarex::backends
