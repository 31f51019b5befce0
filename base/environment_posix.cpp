/*
 * setenv overwrites any existing value, and unsetenv removes the name.
 */
#include <cstdlib>

#include "base/environment.h"

namespace tolvarex::base {

void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }
void ClearEnvironment(const char* name) { ::unsetenv(name); }

}  // namespace tolvarex::base
