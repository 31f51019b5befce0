// tolvarex project load FILE.avj: a project read and its sums checked; --out writes its image.
#include <cerrno>
#include <cstring>
#include <string>

#include "chip_record.h"
#include "commands.h"
#include "exit_status.h"
#include "front/image_files.h"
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
    Record record(PartIndexFor(run.globals.part));
    if (!LoadProject(run, file_, record)) return Finish(run, run.lastCode);
    if (!out_.empty() && !front::WriteImageFile(out_, record.image)) {
      const int error = errno;
      run.log->Error(out_ + ": Save file error (" + std::strerror(error) + ")");
      run.log->Summary(TVX_RESULT_SUCCESS, kExitProjectFile);
      return kExitProjectFile;
    }
    return Finish(run, TVX_RESULT_SUCCESS);
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("FILE", file_, "project file")->required();
    sub.add_option("--out", out_, "write the image (Intel HEX for .hex, else binary)");
  }

 private:
  std::string file_;
  std::string out_;
};

}  // namespace

std::unique_ptr<Command> MakeProjectLoadCommand() { return std::make_unique<ProjectLoadCommand>(); }

}  // namespace tolvarex::cli
