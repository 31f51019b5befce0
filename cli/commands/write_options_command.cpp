// tolvarex write-options: named option fields over what the chip holds, or over the part's
// defaults.
#include "chip_record.h"
#include "commands.h"
#include "operations.h"
#include "option_fields.h"
#include "parts.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class WriteOptionsCommand final : public Command {
 public:
  WriteOptionsCommand()
      : Command("write-options",
                "write the chip's option words: the named fields over the chip's present "
                "options, or over the part's defaults with --defaults") {}

  int Execute(Run& run) override {
    if (!fields_.Any()) Usage("write-options: name at least one field, or --defaults");
    Record record(PartIndexFor(run.globals.part));
    if (!fields_.defaults) {
      // Fields not named keep what the chip holds.
      ApplyOptionFields(fields_, record);  // checks the numbers before any traffic
      const int32_t read = Perform(run, kReadOptions, record);
      if (read != TVX_RESULT_SUCCESS) return Finish(run, read);
    }
    ApplyOptionFields(fields_, record);
    return Finish(run, PerformShowing(run, kWriteOptions, record, OptionData));
  }
  [[nodiscard]] bool Records() const override { return true; }

 protected:
  void AddOptions(CLI::App& sub) override { AddOptionFields(&sub, fields_); }

 private:
  OptionFields fields_;
};

}  // namespace

std::unique_ptr<Command> MakeWriteOptionsCommand() {
  return std::make_unique<WriteOptionsCommand>();
}

}  // namespace tolvarex::cli
