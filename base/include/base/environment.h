#pragma once
// Setting this process's environment, which the library and the children it starts read. Names
// and values are UTF-8.
namespace tolvarex::base {

void SetEnvironment(const char* name, const char* value);
void ClearEnvironment(const char* name);

}  // namespace tolvarex::base
