// tolvarex auto FILE: the Auto steps in their fixed order, as the window's Auto button runs them.
#include <string>
#include <vector>

#include "chip_record.h"
#include "commands.h"
#include "front/auto_steps.h"
#include "image_options.h"
#include "operations.h"
#include "option_fields.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class AutoCommand final : public Command {
 public:
  AutoCommand() : Command("auto", "run the Auto steps on FILE in their fixed order") {}

  // The --steps list is parsed before the image is loaded and the record built, so a bad list is
  // refused before any file is read.
  int Execute(Run& run) override {
    RequireOneImage(image_);
    const uint8_t chosen = steps_.empty() ? 0 : ParseSteps(steps_);
    auto record = RecordWithImage(run, image_);
    // With no record there is no operation code, so the exit status comes from the last one the
    // run saw.
    if (!record) return Finish(run, run.lastCode);
    ApplyOptionFields(fields_, *record);
    // Without --steps the mask is read only after the option fields are applied, so it is the
    // record's AutoSteps as they leave it.
    const uint8_t mask = steps_.empty() ? record->ctx.AutoSteps : chosen;
    run.log->AutoStart();
    int32_t code = TVX_RESULT_SUCCESS;
    // Steps always run in the table's order, whatever order --steps gives. The first failure stops
    // the rest, and its code is the exit status.
    for (const front::AutoStepRow& step : front::kAutoSteps) {
      if ((mask & step.mask) == 0) continue;
      code = Perform(run, OperationOf(step.step), *record, true);
      if (code != TVX_RESULT_SUCCESS) break;
    }
    // Logged even after a failed step, so each AutoStart has its end.
    run.log->AutoEnd();
    return Finish(run, code);
  }
  [[nodiscard]] bool Records() const override { return true; }

 protected:
  void AddOptions(CLI::App& sub) override {
    AddImageOptions(&sub, image_, true, true);
    sub.add_option("--steps", steps_,
                   "comma list of whole-chip-erase, erase, blank-check, program, verify, "
                   "write-options (default: the project's steps, else all but erase)")
        ->allow_extra_args(false);
    AddOptionFields(&sub, fields_);
  }

 private:
  ImageOptions image_;
  std::vector<std::string> steps_;
  OptionFields fields_;
};

}  // namespace

std::unique_ptr<Command> MakeAutoCommand() { return std::make_unique<AutoCommand>(); }

}  // namespace tolvarex::cli
