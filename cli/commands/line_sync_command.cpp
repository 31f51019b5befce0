// tolvarex line sync: sends the production record's pending rows (those the line server could
// not take when their chips were done) to the line server, each once.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/wide_text.h"
#include "commands.h"
#include "line_client.h"
#include "line_command.h"
#include "line_rows.h"
#include "production_rows.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class LineSyncCommand final : public LineCommand {
 public:
  LineSyncCommand()
      : LineCommand("sync",
                    "send the production record's pending rows to the line server, each once; "
                    "a row the server holds already is only marked") {}

 protected:
  int Prepare(Run& run) override {
    const auto path = RecordPath(run.globals);
    if (!path) Usage("line sync sends the production record's rows; --no-record names none");
    std::error_code ec;
    if (!std::filesystem::exists(base::PathFromUtf8(*path), ec)) {
      // Made by nobody yet, it holds nothing to send; a sync does not create it.
      path_ = *path;
      return 0;
    }
    record_ = OpenRecordOrFail(*path, record::ProductionRecord::Access::kAppend);
    return 0;
  }

  int Talk(Run& run, LineClient& server) override {
    LineSync sync;
    if (record_) sync = SendPendingRows(*record_, server);
    const std::string where = record_ ? record_->Path() : path_;
    Say(run, "line server (" + server.Describe() + "): " + std::to_string(sync.storedNow) +
                 " rows stored, " + std::to_string(sync.storedBefore) + " found stored already, " +
                 std::to_string(sync.left) + " still pending in " + where);
    run.log->Item("line-sync", {{"server", server.Describe()},
                                {"record", where},
                                {"stored", sync.storedNow},
                                {"stored_before", sync.storedBefore},
                                {"pending", sync.left}});
    if (sync.failure) return Failed(run, *sync.failure);
    return Succeeded(run);
  }

 private:
  std::unique_ptr<record::ProductionRecord> record_;
  std::string path_;
};

}  // namespace

std::unique_ptr<Command> MakeLineSyncCommand() { return std::make_unique<LineSyncCommand>(); }

}  // namespace tolvarex::cli
