// tolvarex verify FILE: the chip against the image.
#include "chip_record.h"
#include "commands.h"
#include "image_options.h"
#include "operations.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class VerifyCommand final : public Command {
 public:
  VerifyCommand() : Command(kVerify.op, std::string(kVerify.name) + " the image of FILE") {}

  int Execute(Run& run) override {
    RequireOneImage(image_);
    auto record = RecordWithImage(run, image_);
    // No record means the image could not be used; Finish reports the run's last code and nothing
    // is sent to the chip.
    if (!record) return Finish(run, run.lastCode);
    return Finish(run, Perform(run, kVerify, *record));
  }
  [[nodiscard]] bool Records() const override { return true; }

 protected:
  // The same image options as program, so an image given to program with some flags is checked
  // with the same flags.
  void AddOptions(CLI::App& sub) override { AddImageOptions(&sub, image_, true, true); }

 private:
  ImageOptions image_;
};

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand() { return std::make_unique<VerifyCommand>(); }

}  // namespace tolvarex::cli
