#pragma once
// The lines every operation writes to the message log: a numbered head, the outcome, the time;
// and what an outcome says about the chip.
#include <cstdint>

namespace tolvarex::app {

class OperationWindow;

// "%03d - name =>" with the log counter, which then goes up by one.
void LogHead(OperationWindow& window, const char* name);
// "Pass" for success, the result text otherwise, with the library's reason when it kept one.
void LogOutcome(OperationWindow& window, int32_t code);
// The elapsed time since startTick; ends the line.
void LogElapsed(OperationWindow& window, uint32_t startTick);

// " (reason)" after a result, when the library kept a reason for the last failure.
void LogLibraryReason(OperationWindow& window);

// What the window shows about the chip in the socket.
enum class Verdict {
  kNone,     // nothing yet, or the last operation said nothing about a chip
  kRunning,  // an operation is under way
  kPass,
  kFail,
  // The writer or its link failed (none found, a report lost, no answer in time, firmware it
  // could not run): the chip was not judged.
  kWriterError,
};

// linkFault: the library said the export failed on the writer's link (GetLastFailureKind),
// which a 102 alone cannot tell from a chip that failed.
[[nodiscard]] Verdict VerdictOf(int32_t code, bool linkFault = false);

// GetLastFailureKind of the export that just ended, as VerdictOf takes it.
[[nodiscard]] bool LastFailureWasTheLink();

}  // namespace tolvarex::app
