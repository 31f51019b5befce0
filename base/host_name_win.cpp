/*
 * Reads COMPUTERNAME from the environment; empty when that variable is unset.
 */
#include <cstdlib>

#include "base/host_name.h"

namespace tolvarex::base {

std::string HostName() {
  const char* computer = std::getenv("COMPUTERNAME");
  return computer != nullptr ? computer : "";
}

}  // namespace tolvarex::base
