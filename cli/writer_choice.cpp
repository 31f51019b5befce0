#include "writer_choice.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "base/win_files.h"
#endif
#include "run.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {
namespace {

#ifdef _WIN32
// %LOCALAPPDATA%\tolvarex\virtual-writer.state, else the working folder.
std::string DefaultSimState() {
  namespace fs = std::filesystem;
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') return "virtual-writer.state";
  const fs::path dir = fs::path(local) / "tolvarex";
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return base::Utf8FromPath(dir / "virtual-writer.state");
}

// The library reads its settings with getenv; texts set here are UTF-8 like every path.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
void ClearEnvironment(const char* name) { _putenv_s(name, ""); }
#else
void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }
void ClearEnvironment(const char* name) { ::unsetenv(name); }

std::string DefaultSimState() {
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    dir = fs::path(xdg) / "tolvarex";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    dir = fs::path(home) / ".local" / "state" / "tolvarex";
  } else {
    return "virtual-writer.state";
  }
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return (dir / "virtual-writer.state").string();
}
#endif

void ChooseBackend(const Globals& g) {
  if (g.writer == "usb") {
    ClearEnvironment("TOLVAREX_WRITER");
    return;
  }
  const char* env = std::getenv("TOLVAREX_WRITER");
  if (g.writer != "sim" && (env == nullptr || std::string_view(env) != "sim")) return;
  SetEnvironment("TOLVAREX_WRITER", "sim");
  if (!g.simState.empty()) {
    SetEnvironment("TOLVAREX_SIM_STATE", g.simState.c_str());
  } else if (const char* state = std::getenv("TOLVAREX_SIM_STATE"); state == nullptr || !*state) {
    SetEnvironment("TOLVAREX_SIM_STATE", DefaultSimState().c_str());
  }
}

}  // namespace

void ChooseWriter(const Globals& g) {
  ChooseBackend(g);
  if (!g.writerPath.empty() || !g.writerSerial.empty()) {
    SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), nullptr, 0);
  }
}

}  // namespace tolvarex::cli
