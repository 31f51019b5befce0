// tolvarex serve in a build without the web page (no cpp-httplib, or no production record):
// the command is there and says so.
#include <memory>

#include "commands.h"
#include "exit_status.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class ServeCommand final : public Command {
 public:
  ServeCommand() : Command("serve", "the line at a glance in a browser (not in this build)") {}
  int Execute(Run&) override {
    Stop(kExitUsage, "serve: this build of tolvarex has no web page (built without cpp-httplib)");
  }
};

}  // namespace

std::unique_ptr<Command> MakeServeCommand() { return std::make_unique<ServeCommand>(); }

}  // namespace tolvarex::cli
