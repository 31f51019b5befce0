#pragma once
// Why the last export failed, in words an operator or a support engineer can act on (which
// device was found where and why it was not used, what was refused). One text per process;
// every export that takes a record clears it when it starts.
#include <string>

namespace tolvarex::host {

void SetLastErrorText(std::string text);
// Clears the link-fault mark too.
void ClearLastErrorText();
[[nodiscard]] std::string LastErrorText();

// Whether the last failure was the writer's link (no answer, a wrong token, a lost report),
// which some result codes cannot say: a Program without an answer keeps 102, as callers expect.
void SetLastFailureIsLinkFault(bool linkFault);
[[nodiscard]] bool LastFailureIsLinkFault();

}  // namespace tolvarex::host
