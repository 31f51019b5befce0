#pragma once
// The name of the PC, as a production record row tells where it was made.
#include <string>

namespace tolvarex::base {

// The host name, or %COMPUTERNAME% on Windows; empty when the system gives none.
[[nodiscard]] std::string HostName();

}  // namespace tolvarex::base
