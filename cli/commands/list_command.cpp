// tolvarex list: every writer present, whether it answers and which firmware it runs.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands.h"
#include "run.h"
#include "writer_probe.h"

namespace tolvarex::cli {
namespace {

// Lists the writers, probing each one's firmware, and reports them as one result.
class ListCommand final : public Command {
 public:
  ListCommand()
      : Command("list",
                "the writers present: path, serial number, whether each answers, its firmware") {}

  int Execute(Run& run) override {
    const Globals& g = run.globals;
    run.log->Start("list", "List Writers");
    // Room for 64 writers. Called with no path and no serial, SelectWriter fills the rows and
    // returns a count. The loop below caps that count at 64, and a negative count counts as a
    // failure.
    std::vector<TolvarexWriterInfo> rows(64);
    const int32_t count =
        SelectWriter(nullptr, nullptr, rows.data(), static_cast<int32_t>(rows.size()));
    nlohmann::ordered_json writers = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < std::min<int32_t>(count, static_cast<int32_t>(rows.size())); ++i) {
      const TolvarexWriterInfo& row = rows[i];
      // Writers that the global options rule out are skipped.
      if (!Selected(g, row)) continue;
      // Selects this writer so that ProbeFirmware talks to it.
      SelectWriter(row.Path, nullptr, nullptr, 0);
      const FirmwareProbe probe = ProbeFirmware(row.ProductId);
      writers.push_back({{"writer_path", row.Path},
                         {"writer_serial", row.Serial},
                         {"writer_state", probe.writer},
                         {"firmware", probe.firmware}});
    }
    // The loop leaves the last probed writer selected, so the selection goes back to the writer
    // the global options name.
    SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), nullptr, 0);
    // A negative count gives FAIL. No writer passing the filter gives NO_WRITER.
    const int32_t code = count < 0         ? TVX_RESULT_FAIL
                         : writers.empty() ? TVX_RESULT_NO_WRITER
                                           : TVX_RESULT_SUCCESS;
    run.lastCode = code;
    run.log->Result(code, nlohmann::ordered_json{{"writers", writers}});
    return Finish(run, code);
  }
};

}  // namespace

std::unique_ptr<Command> MakeListCommand() { return std::make_unique<ListCommand>(); }

}  // namespace tolvarex::cli
