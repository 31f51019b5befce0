// tolvarex project save FILE.avj: an image with the part, its options and the Auto steps, as
// the window's Save AVJ writes it.
#include <string>
#include <vector>

#include "chip_record.h"
#include "commands.h"
#include "front/auto_steps.h"
#include "front/image_files.h"
#include "image_options.h"
#include "operations.h"
#include "option_fields.h"
#include "project_file.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class ProjectSaveCommand final : public Command {
 public:
  ProjectSaveCommand() : Command("save", "save FILE.avj from --image with the part and options") {}

  int Execute(Run& run) override {
    // The format is judged from the file name, so a project file given as --image is refused
    // before anything is read.
    if (front::FormatFromFileName(image_.file) == front::ImageFormat::kProject) {
      Usage(image_.file + ": --image must be an image file, not a project");
    }
    // Without --steps the project carries the default Auto steps; otherwise ParseSteps turns the
    // listed steps into the one byte stored in ctx.AutoSteps.
    const uint8_t steps = steps_.empty() ? front::kDefaultAutoSteps : ParseSteps(steps_);
    auto record = RecordWithImage(run, image_);
    // Option fields go over the record first, then the Auto steps are set, so the exported file
    // carries both.
    ApplyOptionFields(fields_, *record);
    record->ctx.AutoSteps = steps;
    // FILE reaches the export through the run, not as an argument to RunExport, so it is set
    // before that call.
    run.pendingSavePath = file_;
    run.log->Start("project-save", "Save AVJ");
    const int32_t code = RunExport(run, SaveAVJ, *record, false);
    // Project data is reported only when the save passed; a failed save reports a null data value.
    run.log->Result(code, code == TVX_RESULT_SUCCESS ? ProjectData(record->ctx) : nullptr);
    return Finish(run, code);
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("FILE", file_, "project file to write")->required();
    sub.add_option("--image", image_.file, "image file (hex, srec, elf or binary)")->required();
    sub.add_option("--at", image_.at, "load address of the image, hexadecimal");
    // With allow_extra_args(false) each --merge or --steps occurrence takes one value, so more
    // values need the option repeated.
    sub.add_option("--merge", image_.merges, "FILE[@ADDR] merged into the image")
        ->allow_extra_args(false);
    sub.add_option("--steps", steps_, "Auto steps stored with the project")
        ->allow_extra_args(false);
    AddOptionFields(&sub, fields_);
  }

 private:
  std::string file_;
  ImageOptions image_;
  std::vector<std::string> steps_;
  OptionFields fields_;
};

}  // namespace

std::unique_ptr<Command> MakeProjectSaveCommand() { return std::make_unique<ProjectSaveCommand>(); }

}  // namespace tolvarex::cli
