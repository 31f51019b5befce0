/*
 * Host name from gethostname; the buffer's last byte stays zero, so it is always terminated.
 */
#include <unistd.h>

#include "base/host_name.h"

namespace tolvarex::base {

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace tolvarex::base
