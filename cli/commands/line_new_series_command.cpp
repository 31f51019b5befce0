// tolvarex line new-series NAME: a series of serial numbers on the line server, from which
// program and gang program draw with --serial-series (an engineer's login).
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "line_client.h"
#include "line_command.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// Takes a series from the command line and creates it on the line server: Prepare fills series_
// from the option strings, and Talk sends series_ as it then stands.
class LineNewSeriesCommand final : public LineCommand {
 public:
  LineNewSeriesCommand()
      : LineCommand("new-series",
                    "create a series of serial numbers on the line server (an engineer's "
                    "login)") {}

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("NAME", name_,
                   "the series' name: 1 to 64 of A-Z a-z 0-9 _ . -, starting with a letter or "
                   "digit")
        ->required();
    // Kept as text and parsed as hexadecimal in Prepare, as --last is.
    sub.add_option("--first", first_, "its first number, hexadecimal")->required();
    sub.add_option("--last", last_, "the highest number it may hand out, hexadecimal")->required();
    // The field initializer sets step_ to "1", so without --step Prepare parses "1".
    sub.add_option("--step", step_, "from one number to the next, decimal (default 1)");
    // Unlike the other options, this one writes straight into series_.text. When it is not given,
    // the text stays empty.
    sub.add_option("--text", series_.text,
                   "the serial text written beside each number, up to 12 bytes once expanded: "
                   "{n} decimal, {n:08X} zero-padded upper-case hex, {n:x} lower-case hex, {{ "
                   "and }} braces (default: the decimal number)");
  }

  int Prepare(Run& run) override {
    (void)run;
    series_.name = name_;
    // For example, "--first 1000" gives 0x1000, which is 4096. ParseHex32 gets the option's name
    // for its message.
    series_.first = ParseHex32(first_, "--first");
    series_.last = ParseHex32(last_, "--last");
    // The step is decimal and capped at 0xFFFFFFFF, so the cast to uint32_t keeps the value.
    // "--step 16" gives 16, not 0x16.
    series_.step = static_cast<uint32_t>(ParseNumber(step_, 10, "--step", 0xFFFFFFFFu));
    return kExitSuccess;
  }

  int Talk(Run& run, LineClient& server) override {
    LineFailure failure;
    // CreateSeries fills failure, and Failed reports it.
    if (!server.CreateSeries(series_, &failure)) return Failed(run, failure);
    Say(run, "serial series " + series_.name + " created on the line server (" + server.Describe() +
                 "): " + Hex(series_.first) + " to " + Hex(series_.last) + ", step " +
                 std::to_string(series_.step));
    // The same values as the message above, but first and last go out as JSON numbers rather than
    // Hex text.
    run.log->Item("series", {{"server", server.Describe()},
                             {"serial_series", series_.name},
                             {"first", series_.first},
                             {"last", series_.last},
                             {"step", series_.step},
                             {"serial_text", series_.text}});
    return Succeeded(run);
  }

 private:
  // The raw option text, which Prepare turns into series_.
  std::string name_, first_, last_, step_ = "1";
  LineSeries series_;
};

}  // namespace

std::unique_ptr<Command> MakeLineNewSeriesCommand() {
  return std::make_unique<LineNewSeriesCommand>();
}

}  // namespace tolvarex::cli
