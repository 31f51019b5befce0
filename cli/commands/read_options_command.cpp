// tolvarex read-options: the chip's option words as named fields.
#include <algorithm>
#include <iterator>

#include "chip_record.h"
#include "commands.h"
#include "operations.h"
#include "option_fields.h"
#include "parts.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class ReadOptionsCommand final : public Command {
 public:
  ReadOptionsCommand() : Command("read-options", "read the chip's option words") {}

  int Execute(Run& run) override {
    Record record(PartIndexFor(run.globals.part));
    // Option bits and group values are zeroed first, so a field the chip's read leaves unfilled
    // shows 0 rather than what the new record held.
    std::fill(std::begin(record.ctx.OptionBit), std::end(record.ctx.OptionBit), 0);
    std::fill(std::begin(record.ctx.GroupValue), std::end(record.ctx.GroupValue), 0u);
    // PerformShowing runs the read and shows its result through OptionData.
    return Finish(run, PerformShowing(run, kReadOptions, record, OptionData));
  }
  // Reports true, as program and verify do, so the run treats this as a recorded command.
  [[nodiscard]] bool Records() const override { return true; }
};

}  // namespace

std::unique_ptr<Command> MakeReadOptionsCommand() { return std::make_unique<ReadOptionsCommand>(); }

}  // namespace tolvarex::cli
