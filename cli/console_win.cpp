/*
 * Rebuilds the arguments as UTF-8 from the wide command line, falling back to argv if that parse
 * fails, and sets stdout and stderr to binary so "\n" is not turned into "\r\n".
 */
#include "base/win_files.h"
// windows.h first
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "base/wide_text.h"
#include "console.h"

namespace tolvarex::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count); wide != nullptr) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(base::Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
  }
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace tolvarex::cli
