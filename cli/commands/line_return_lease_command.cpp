// tolvarex line return-lease --serial-series NAME: gives the numbers this station leased with
// --serial-lease and did not use back to the series, which hands them out first again. The
// lease outlives each run, since every chip is a run of its own; the end of a shift or a
// station taken off the line is the time to give it back.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "line_client.h"
#include "line_command.h"
#include "production_rows.h"
#include "record/record_location.h"
#include "run.h"
#include "serial_lease.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

class LineReturnLeaseCommand final : public LineCommand {
 public:
  LineReturnLeaseCommand()
      : LineCommand("return-lease",
                    "give the serial numbers this station leased (--serial-lease) and did not "
                    "use back to their series on the line server") {}

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("--serial-series", series_, "the series the numbers were leased from")
        ->option_text("NAME")
        ->required();
  }

  int Prepare(Run& run) override {
    const auto path = RecordPath(run.globals);
    if (!path) Usage("the lease is kept beside the production record; --no-record names none");
    recordPath_ = *path;
    // The station's name as the runs that leased the numbers took it.
    station_ = run.globals.station.empty() ? record::StationName() : run.globals.station;
    return kExitSuccess;
  }

  int Talk(Run& run, LineClient& server) override {
    SerialLease lease(recordPath_);
    LineFailure failure;
    std::string error;
    const auto returned = lease.Return(
        station_, series_,
        [&](const std::vector<uint32_t>& numbers) {
          return server.ReturnLease(series_, station_, numbers, &failure);
        },
        &error);
    if (!returned) {
      if (error.empty()) return Failed(run, failure);
      return Failed(run, LineFailure{kExitNoSerial, error});
    }
    Say(run, std::to_string(*returned) + " leased numbers of series " + series_ +
                 " given back to the line server (" + server.Describe() + ") by station " +
                 station_);
    run.log->Item("lease-returned", {{"server", server.Describe()},
                                     {"serial_series", series_},
                                     {"station", station_},
                                     {"returned", *returned}});
    return Succeeded(run);
  }

 private:
  std::string series_, recordPath_, station_;
};

}  // namespace

std::unique_ptr<Command> MakeLineReturnLeaseCommand() {
  return std::make_unique<LineReturnLeaseCommand>();
}

}  // namespace tolvarex::cli
