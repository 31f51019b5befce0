#pragma once
// What the command line needs from the system before it parses anything: its arguments as
// UTF-8 and output streams that write the same bytes on every system.
#include <string>
#include <vector>

namespace tolvarex::cli {

// The arguments as UTF-8 (Windows hands main the ANSI code page's; elsewhere they are as given).
[[nodiscard]] std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Lines end in "\n" on every system, and a reader of the output that goes away does not kill a
// chip operation half-way: the writes fail instead, and the operation and its production record
// row still finish.
void PrepareStreams();

}  // namespace tolvarex::cli
