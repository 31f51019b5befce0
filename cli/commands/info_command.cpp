// tolvarex info: the library's version and catalogue, the writer in use and its firmware.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "parts.h"
#include "run.h"
#include "writer_probe.h"

namespace tolvarex::cli {
namespace {

class InfoCommand final : public Command {
 public:
  InfoCommand()
      : Command("info", "library version, catalogue, the writer and the firmware it runs") {}

  int Execute(Run& run) override {
    const Globals& g = run.globals;
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    // One entry per catalogue row, in catalogue order, whether or not a writer is present.
    for (int32_t i = 0; i < Parts().count; ++i) {
      const BodyInfo& row = Parts().rows[i];
      parts.push_back(
          {{"part", row.Name}, {"flash_size", row.FlashSize}, {"page_size", row.PageSize}});
    }
    run.log->Start("info", "Read Info");
    const auto present = PresentWriters(g);
    // The first present writer that the globals select; with none, writer_path and writer_serial
    // are empty strings.
    const auto used = std::find_if(present.begin(), present.end(),
                                   [&](const TolvarexWriterInfo& w) { return Selected(g, w); });
    // Probed even in the boot loader: the session then offers the update, as every operation.
    const FirmwareProbe probe = ProbeFirmware(0);
    nlohmann::ordered_json data{{"library_version", LibraryVersion()},
                                {"parts", parts},
                                {"writer_path", used != present.end() ? used->Path : ""},
                                {"writer_serial", used != present.end() ? used->Serial : ""},
                                {"writer_state", probe.writer},
                                {"firmware", probe.firmware}};
    // Success only when the probe answers. Otherwise the result is the probe's own code, or
    // TVX_RESULT_FAIL when that code is 0. For example, a probe that does not answer and reports
    // code 0 gives TVX_RESULT_FAIL.
    const int32_t code = probe.answers     ? TVX_RESULT_SUCCESS
                         : probe.code != 0 ? probe.code
                                           : TVX_RESULT_FAIL;
    // The same code is stored on the run, logged with the data and passed to Finish.
    run.lastCode = code;
    run.log->Result(code, data);
    return Finish(run, code);
  }
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace tolvarex::cli
