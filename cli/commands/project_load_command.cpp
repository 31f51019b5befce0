// tolvarex project load FILE.avj: a project read and its sums checked; --out writes its image.
#include <string>

#include "chip_record.h"
#include "commands.h"
#include "exit_status.h"
#include "image_options.h"
#include "parts.h"
#include "project_file.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class ProjectLoadCommand final : public Command {
 public:
  ProjectLoadCommand()
      : Command("load", "load FILE.avj and check its sums; --out writes its image") {}

  int Execute(Run& run) override {
    // The --out format is checked before the project is read, so a bad extension stops the run
    // before any file is loaded.
    if (!out_.empty()) RequireOutputFormat(out_);
    Record record(PartIndexFor(run.globals.part));
    // The record starts from the global part, and LoadProject reads into it; on failure Finish
    // reports the run's last code, not success.
    if (!LoadProject(run, file_, record)) return Finish(run, run.lastCode);
    // A project that loaded but whose image could not be written ends through FileNotWritten
    // instead of success.
    if (!out_.empty() && !WriteOutputImage(run, out_, record.image)) return FileNotWritten(run);
    return Finish(run, TVX_RESULT_SUCCESS);
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("FILE", file_, "project file")->required();
    sub.add_option("--out", out_,
                   "write the image: .hex Intel HEX, .s19/.srec/.mot/.s28/.s37 S-record, .bin raw");
  }

 private:
  std::string file_;
  std::string out_;
};

}  // namespace

std::unique_ptr<Command> MakeProjectLoadCommand() { return std::make_unique<ProjectLoadCommand>(); }

}  // namespace tolvarex::cli
