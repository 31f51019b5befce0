/*
 * Picks the library's writer backend through environment variables before the first export call,
 * then narrows the choice to one writer by path or serial through SelectWriter. --writer usb
 * clears the backend variable; sim, whether given on the command line or already set in the
 * environment, sets the variable and makes sure a state file is named.
 */
#include "writer_choice.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/environment.h"
#include "base/user_folders.h"
#include "base/wide_text.h"
#include "run.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {
namespace {

// The user's state folder (XDG on Linux, %LOCALAPPDATA% on Windows) under tolvarex/, else the
// working folder.
std::string DefaultSimState() {
  namespace fs = std::filesystem;
  // Without a user state folder the file goes in the working folder; a failure to create the
  // directory is ignored here.
  const std::optional<fs::path> state = base::UserStateFolder();
  if (!state) return "virtual-writer.state";
  const fs::path dir = *state / "tolvarex";
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return base::Utf8FromPath(dir / "virtual-writer.state");
}

void ChooseBackend(const Globals& g) {
  if (g.writer == "usb") {
    base::ClearEnvironment("TOLVAREX_WRITER");
    return;
  }
  const char* env = std::getenv("TOLVAREX_WRITER");
  // Neither --writer sim nor TOLVAREX_WRITER=sim: the environment is left as it is.
  if (g.writer != "sim" && (env == nullptr || std::string_view(env) != "sim")) return;
  base::SetEnvironment("TOLVAREX_WRITER", "sim");
  // --sim-state wins, then a non-empty value already set, then the default file.
  if (!g.simState.empty()) {
    base::SetEnvironment("TOLVAREX_SIM_STATE", g.simState.c_str());
  } else if (const char* state = std::getenv("TOLVAREX_SIM_STATE"); state == nullptr || !*state) {
    base::SetEnvironment("TOLVAREX_SIM_STATE", DefaultSimState().c_str());
  }
}

}  // namespace

void ChooseWriter(const Globals& g) {
  ChooseBackend(g);
  if (!g.writerPath.empty() || !g.writerSerial.empty()) {
    // Called only when a path or serial was given, with no row buffer, just to make the choice.
    SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), nullptr, 0);
  }
}

}  // namespace tolvarex::cli
