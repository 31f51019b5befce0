// Children, pipes and signals are POSIX here: a Windows build runs one writer per tolvarex.exe.
#include <cstdio>

#include "exit_status.h"
#include "gang.h"

namespace tolvarex::cli {

const char* const kGangHelp =
    "not in this Windows build: run one tolvarex per writer (--writer-serial)";

int RunGang(const GangJob&) {
  std::fprintf(stderr,
               "tolvarex: gang is not in this Windows build; run one tolvarex per writer "
               "(--writer-serial or --writer-path picks it)\n");
  return kExitUsage;
}

}  // namespace tolvarex::cli
