/*
 * Takes the arguments as given and ignores SIGPIPE, so writes to a closed pipe fail instead of
 * killing.
 */
#include <csignal>

#include "console.h"

namespace tolvarex::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace tolvarex::cli
