/*
 * Plugs three callbacks into the library's host hook table, so that its yes/no questions, error
 * messages and save dialogs during a run never wait on input that a script cannot give.
 * AnswerHostQuestions sets the file-level run pointer before it registers the hooks, so a callback
 * never finds it null. Each callback reads its answers and its event log from that run.
 */
#include "host_answers.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "serial_text.h"

namespace tolvarex::cli {
namespace {

Run* g_run = nullptr;

int32_t AskYesNo(void*, const char* text) {
  Run& run = *g_run;
  bool answer = false;
  const char* why = "default";
  if (run.globals.yesUpdate) {
    answer = true;
    why = "--yes-update";
  } else if (run.globals.noUpdate) {
    why = "--no-update";
  } else if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "\n%s [y/N] ", text);
    std::fflush(stderr);
    char line[16] = {};
    // Only the first character counts: 'y' or 'Y' is Yes, while any other line, an empty line or
    // end of input is No.
    answer = std::fgets(line, sizeof line, stdin) != nullptr && (line[0] == 'y' || line[0] == 'Y');
    why = "terminal";
  }
  // An answer the user typed is not echoed back; every other answer is printed, so a script's log
  // still shows what was decided.
  if (std::strcmp(why, "terminal") != 0) {
    std::fprintf(stderr, "\ntolvarex: %s -> %s (%s)\n", text, answer ? "Yes" : "No",
                 std::strcmp(why, "default") == 0 ? "no terminal; --yes-update answers Yes" : why);
  }
  run.log->Question(text, answer, why);
  return answer ? 1 : 0;
}

void ShowError(void*, const char* text) { g_run->log->Message(text); }

int32_t ChooseSavePath(void*, const char*, const char*, const char*, char* path, uint32_t size) {
  const std::string& chosen = g_run->pendingSavePath;
  // No path was set, or the path with its terminating NUL does not fit the caller's buffer: the
  // dialog counts as cancelled and nothing is written.
  if (chosen.empty() || chosen.size() + 1 > size) return 0;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return 1;
}

}  // namespace

void AnswerHostQuestions(Run& run) {
  g_run = &run;
  TolvarexHostHooks hooks{};
  hooks.AskYesNo = AskYesNo;
  hooks.ShowError = ShowError;
  hooks.ChooseSavePath = ChooseSavePath;
  hooks.AnsiCodePage = AnsiCodePage().c_str();
  SetHostHooks(&hooks);
}

}  // namespace tolvarex::cli
