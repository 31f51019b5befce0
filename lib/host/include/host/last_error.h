#pragma once
// Why the last export failed, in words an operator or a support engineer can act on (which
// device was found where and why it was not used, what was refused). One text per process;
// every export that takes a record clears it when it starts.
#include <string>

namespace tolvarex::host {

void SetLastErrorText(std::string text);
void ClearLastErrorText();
[[nodiscard]] std::string LastErrorText();

}  // namespace tolvarex::host
