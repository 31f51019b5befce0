#pragma once
// The library's questions and messages during a run: no question may block a script.
#include "run.h"

namespace tolvarex::cli {

// Registers the host hooks for this run: firmware questions answered by --yes-update,
// --no-update, a terminal, else No; messages as events; the save dialog answered with
// run.pendingSavePath. The run must outlive every export call.
void AnswerHostQuestions(Run& run);

}  // namespace tolvarex::cli
