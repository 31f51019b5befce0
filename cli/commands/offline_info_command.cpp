// tolvarex offline info: what the writer holds for off-line mode.
#include <nlohmann/json.hpp>

#include "chip_record.h"
#include "commands.h"
#include "operations.h"
#include "option_fields.h"
#include "parts.h"
#include "run.h"
#include "serial_text.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// Turns the context read from the writer into JSON, with the addresses and the checksum shown as
// hex text.
nlohmann::ordered_json OffLineData(const WriterContext& ctx) {
  nlohmann::ordered_json data{
      {"part",
       ctx.PartIndex >= 0 && ctx.PartIndex < Parts().count ? Parts().rows[ctx.PartIndex].Name : ""},
      {"image_start", HexValue(ctx.ImageStart, 8)},
      {"image_length", ctx.ImageLength},
      {"image_checksum", HexValue(ctx.StoredChecksum, 4)},
      {"serial_enabled", (ctx.SerialFlags & 1) != 0},
      {"auto_increment", (ctx.SerialFlags & 2) != 0},
      {"serial_address", HexValue(ctx.SerialAddress, 8)},
      {"serial_string", SerialText(ctx.SerialString)},
      {"serial_number", ctx.SerialNumber},
      {"current_number", ctx.CurrentNumber},
      {"max_counter", ctx.MaxCounter},
      {"current_counter", ctx.CurrentCounter}};
  // The option fields are merged in. A key with the same name replaces the one above.
  data.update(OptionData(ctx));
  return data;
}

class OfflineInfoCommand final : public Command {
 public:
  OfflineInfoCommand() : Command("info", "what the writer holds for off-line mode") {}

  int Execute(Run& run) override {
    // No part index (-1). The option bits and GroupValue[0] are cleared before the read.
    Record record(-1);
    std::fill(std::begin(record.ctx.OptionBit), std::end(record.ctx.OptionBit), 0);
    record.ctx.GroupValue[0] = 0;
    // The read's result is shown through OffLineData.
    return Finish(run, PerformShowing(run, kReadInfo, record, OffLineData));
  }
  [[nodiscard]] bool Records() const override { return true; }
};

}  // namespace

std::unique_ptr<Command> MakeOfflineInfoCommand() { return std::make_unique<OfflineInfoCommand>(); }

}  // namespace tolvarex::cli
