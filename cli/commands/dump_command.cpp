// tolvarex dump FILE: the whole flash into a file.
#include <nlohmann/json.hpp>

#include "chip_record.h"
#include "commands.h"
#include "exit_status.h"
#include "front/image_checksum.h"
#include "front/image_files.h"
#include "image_options.h"
#include "operations.h"
#include "option_fields.h"
#include "parts.h"
#include "production_rows.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class DumpCommand final : public Command {
 public:
  DumpCommand()
      : Command("dump",
                "read the whole flash into FILE: .hex Intel HEX, .s19/.srec/.mot/.s28/.s37 "
                "S-record, .bin raw") {}

  int Execute(Run& run) override {
    RequireOutputFormat(file_);
    Record record(PartIndexFor(run.globals.part));
    record.image.assign(record.Row().FlashSize, 0xFF);
    record.AttachImage();
    // The row names the file the flash went to, as a program row names the one it came from.
    CopyText(record.ctx.ImageName, sizeof record.ctx.ImageName, FileName(file_));
    NoteRow(run, kDump, record);
    run.log->Start(kDump.op, kDump.name);
    const int32_t code = RunExport(run, DumpTarget, record, true);
    if (code != TVX_RESULT_SUCCESS) {
      run.log->Result(code);
      return Finish(run, code);
    }
    // The chip was read; only the file failed, as the window's Save Buffer after a dump.
    if (!WriteOutputImage(run, file_, record.image)) {
      run.log->Result(code);
      return FileNotWritten(run);
    }
    nlohmann::ordered_json data{
        {"file", file_},
        {"image_length", record.image.size()},
        {"image_checksum", HexValue(front::ImageChecksum(record.image), 4)}};
    data.update(OptionData(record.ctx));
    run.log->Result(code, data);
    return Finish(run, code);
  }
  [[nodiscard]] bool Records() const override { return true; }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("FILE", file_, "output file; its extension names the format")->required();
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeDumpCommand() { return std::make_unique<DumpCommand>(); }

}  // namespace tolvarex::cli
