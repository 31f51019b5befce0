#pragma once
// The lines every operation writes to the message log: a numbered head, the outcome, the time.
#include <cstdint>

namespace tolvarex::app {

class OperationWindow;

// "%03d - name =>" with the log counter, which then goes up by one.
void LogHead(OperationWindow& window, const char* name);
// "Pass" for success, the result text otherwise.
void LogOutcome(OperationWindow& window, int32_t code);
// The elapsed time since startTick; ends the line.
void LogElapsed(OperationWindow& window, uint32_t startTick);

// " (reason)" after a result, when the library kept a reason for the last failure.
void LogLibraryReason(OperationWindow& window);

}  // namespace tolvarex::app
