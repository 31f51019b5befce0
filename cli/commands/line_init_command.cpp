// tolvarex line init: creates the line server's schema, its roles and their grants, or migrates
// an older schema; one that is current is left as it is. Run by the database's owner.
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "line_client.h"
#include "line_command.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class LineInitCommand final : public LineCommand {
 public:
  LineInitCommand()
      : LineCommand("init",
                    "create the line server's schema, or migrate an older one (the database's "
                    "owner)") {}

 protected:
  int Talk(Run& run, LineClient& server) override {
    LineFailure failure;
    const auto found = server.Init(&failure);
    if (!found) return Failed(run, failure);
    const int now = LineClient::CurrentSchemaVersion();
    const std::string version = std::to_string(now);
    const std::string done =
        *found == now ? "schema version " + version + " is current and was left as it is"
        : *found == 0 ? "schema version " + version + " created"
                      : "schema migrated from version " + std::to_string(*found) + " to " + version;
    Say(run, "line server (" + server.Describe() + "): " + done);
    run.log->Item("line-schema", {{"server", server.Describe()},
                                  {"found_version", *found},
                                  {"schema_version", now},
                                  {"changed", *found != now}});
    return Succeeded(run);
  }
};

}  // namespace

std::unique_ptr<Command> MakeLineInitCommand() { return std::make_unique<LineInitCommand>(); }

}  // namespace tolvarex::cli
