// tolvarex read-options: the chip's option words as named fields.
#include <algorithm>
#include <iterator>

#include "chip_record.h"
#include "commands.h"
#include "operations.h"
#include "option_fields.h"
#include "parts.h"
#include "production_rows.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class ReadOptionsCommand final : public Command {
 public:
  ReadOptionsCommand() : Command("read-options", "read the chip's option words") {}

  int Execute(Run& run) override {
    Record record(PartIndexFor(run.globals.part));
    std::fill(std::begin(record.ctx.OptionBit), std::end(record.ctx.OptionBit), 0);
    std::fill(std::begin(record.ctx.GroupValue), std::end(record.ctx.GroupValue), 0u);
    NoteRow(run, kReadOptions, record);
    run.log->Start(kReadOptions.op, kReadOptions.name);
    const int32_t code = RunExport(run, ReadOptions, record, false);
    run.log->Result(code, code == TVX_RESULT_SUCCESS ? OptionData(record.ctx) : nullptr);
    return Finish(run, code);
  }
  [[nodiscard]] bool Records() const override { return true; }
};

}  // namespace

std::unique_ptr<Command> MakeReadOptionsCommand() { return std::make_unique<ReadOptionsCommand>(); }

}  // namespace tolvarex::cli
