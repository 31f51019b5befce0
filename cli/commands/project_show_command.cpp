// tolvarex project show FILE.avj: what a project holds, its image left unread.
#include <string>

#include "chip_record.h"
#include "commands.h"
#include "parts.h"
#include "project_file.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class ProjectShowCommand final : public Command {
 public:
  ProjectShowCommand() : Command("show", "show what FILE.avj holds") {}

  int Execute(Run& run) override {
    Record record(PartIndexFor(run.globals.part));
    // LoadProject gets false here where project load takes its default, the one difference between
    // the two reads.
    if (!LoadProject(run, file_, record, false)) return Finish(run, run.lastCode);
    run.log->Start("project-show", "Project");
    // The result is the project's data taken from the record's ctx, reported as success once the
    // load has passed.
    run.log->Result(TVX_RESULT_SUCCESS, ProjectData(record.ctx));
    return Finish(run, TVX_RESULT_SUCCESS);
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("FILE", file_, "project file")->required();
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeProjectShowCommand() { return std::make_unique<ProjectShowCommand>(); }

}  // namespace tolvarex::cli
