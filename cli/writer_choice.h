#pragma once
// Which writer the library talks to, set before the first export call: the USB writer, or the
// virtual writer with the state file that keeps its chip between runs.
namespace tolvarex::cli {

struct Globals;

// --writer, else the environment decides, as it does for the library; then --writer-path and
// --writer-serial narrow the choice.
void ChooseWriter(const Globals& g);

}  // namespace tolvarex::cli
