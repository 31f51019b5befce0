// tolvarex check-id, erase, blank-check, whole-chip-erase: one operation on the chip, no image.
#include "chip_record.h"
#include "commands.h"
#include "operations.h"
#include "parts.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

class ChipCommand final : public Command {
 public:
  explicit ChipCommand(const Operation& op)
      : Command(op.op, std::string(op.name) + " on the target chip"), op_(op) {}

  int Execute(Run& run) override {
    Record record(PartIndexFor(run.globals.part));
    return Finish(run, Perform(run, op_, record));
  }
  [[nodiscard]] bool Records() const override { return true; }

 private:
  const Operation& op_;
};

}  // namespace

std::unique_ptr<Command> MakeChipCommand(const Operation& op) {
  return std::make_unique<ChipCommand>(op);
}

}  // namespace tolvarex::cli
