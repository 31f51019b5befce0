#pragma once
// The program's own help, version and exit table, and the options that come before the command.
#include <CLI/CLI.hpp>

namespace tolvarex::cli {

struct Globals;

void AddGlobalOptions(CLI::App& app, Globals& g);

}  // namespace tolvarex::cli
