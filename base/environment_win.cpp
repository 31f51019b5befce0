#include <cstdlib>

#include "base/environment.h"

namespace tolvarex::base {

// The C runtime's copy is the one getenv reads; an empty value removes the name.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
void ClearEnvironment(const char* name) { _putenv_s(name, ""); }

}  // namespace tolvarex::base
