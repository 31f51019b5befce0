// tolvarex line release FILE.avj --name NAME: stores a project on the line server as a released
// project, with its SHA-256, for the stations to program from. The file is checked as Load File
// reads it, before anything goes to the server; the server lets only engineers release.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "chip_record.h"
#include "commands.h"
#include "exit_status.h"
#include "line_client.h"
#include "line_command.h"
#include "parts.h"
#include "project_file.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class LineReleaseCommand final : public LineCommand {
 public:
  LineReleaseCommand()
      : LineCommand("release",
                    "store FILE.avj on the line server as a released project "
                    "(an engineer's login)") {}

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("FILE", file_, "project file (.avj)")->required();
    sub.add_option("--name", name_,
                   "the release's name, new on the server: 1 to 128 characters, no control "
                   "characters, no blanks at either end")
        ->required();
    sub.add_option("--by", by_, "who releases it, as the list shows (default: the login)");
  }

  int Prepare(Run& run) override {
    std::string error;
    if (!LineClient::CheckReleaseName(name_, &error)) Usage("--name '" + name_ + "': " + error);
    // What goes to the server is what the library accepted: the bytes are read before its
    // check and again after it, and a file that changed meanwhile is not released.
    if (!Read(run, bytes_)) return kExitProjectFile;
    Record record(PartIndexFor(run.globals.part));
    if (!LoadProject(run, file_, record)) return Finish(run, run.lastCode);
    std::vector<uint8_t> again;
    if (!Read(run, again)) return kExitProjectFile;
    if (again != bytes_) {
      return FileProblem(run, file_ +
                                  " changed while it was checked: release it once nothing "
                                  "writes it any more");
    }
    return kExitSuccess;
  }

  int Talk(Run& run, LineClient& server) override {
    LineFailure failure;
    const auto stored = server.Release(name_, bytes_, by_.empty() ? server.Login() : by_, &failure);
    if (!stored) return Failed(run, failure);
    Say(run, "released \"" + stored->name + "\" on the line server (" + server.Describe() +
                 "): " + std::to_string(stored->size) + " bytes, SHA-256 " + stored->sha256 +
                 ", by " + stored->releasedBy);
    run.log->Item("released", {{"server", server.Describe()},
                               {"release_name", stored->name},
                               {"size", stored->size},
                               {"sha256", stored->sha256},
                               {"released_by", stored->releasedBy}});
    return Succeeded(run);
  }

 private:
  bool Read(Run& run, std::vector<uint8_t>& bytes) {
    base::FileContents contents = base::ReadRegularFile(file_, LineClient::kMaxReleaseBytes);
    switch (contents.status) {
      case base::FileStatus::kOk:
        bytes = std::move(contents.bytes);
        return true;
      case base::FileStatus::kTooLarge:
        FileProblem(run, file_ + ": larger than the 64 MiB a line server stores");
        return false;
      case base::FileStatus::kNotRegular:
        FileProblem(run, file_ + ": not a regular file");
        return false;
      case base::FileStatus::kCannotOpen:
      case base::FileStatus::kReadError:
        break;
    }
    FileProblem(run, file_ + ": cannot read it (" + contents.error.message() + ")");
    return false;
  }

  static int FileProblem(Run& run, const std::string& text) {
    run.log->Error(text);
    run.log->Summary(TVX_RESULT_OPEN_FILE_ERROR, kExitProjectFile);
    return kExitProjectFile;
  }

  std::string file_;
  std::string name_;
  std::string by_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Command> MakeLineReleaseCommand() { return std::make_unique<LineReleaseCommand>(); }

}  // namespace tolvarex::cli
