// tolvarex gang OP: one job on several writers at once, each in a child tolvarex.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "commands.h"
#include "gang.h"
#include "image_options.h"
#include "line_client.h"
#include "line_rows.h"
#include "online_serial.h"
#include "production_rows.h"
#include "record/record_location.h"
#include "run.h"
#include "serial_counter.h"
#include "serial_text.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// What tells two writers apart: a state file or device path by the file it names, however it
// is spelled (sim:A and sim:./A are one writer); a USB serial number as given.
std::string WriterKey(const GangWriter& w) {
  if (w.kind == GangWriter::Kind::UsbSerial) return w.Label();
  const std::string key = w.kind == GangWriter::Kind::Sim ? "sim:" : "path:";
  std::error_code ec;
  const auto path = std::filesystem::weakly_canonical(base::PathFromUtf8(w.value), ec);
  return key +
         base::Utf8FromPath(
             ec ? std::filesystem::absolute(base::PathFromUtf8(w.value), ec).lexically_normal()
                : path);
}

class GangCommand final : public Command {
 public:
  GangCommand() : Command("gang", kGangHelp) {}

  int Execute(Run& run) override {
    ParseWriters();
    ParseFaults();
    CheckJob();
    ChildArguments(run.globals);
    const int status = RunGang(job_);
    SendLeftRows(run);
    return status;
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("OP", op_, "the job")
        ->check(CLI::IsMember({"program", "verify", "blank-check", "erase", "check-id"}))
        ->required();
    sub.add_option("FILE", file_, "image for program and verify");
    sub.add_option("--at", at_, "load address of FILE, hexadecimal");
    sub.add_option("--release", release_,
                   "for program and verify: a project released on the line server (--line) "
                   "instead of FILE; each writer fetches it and checks its SHA-256")
        ->option_text("NAME");
    sub.add_option("--writers", writers_,
                   "comma list of sim:STATEFILE, usb:SERIAL or path:DEVICE, one per writer")
        ->delimiter(',')
        ->required();
    sub.add_option("--sim-faults", faults_,
                   "N=PLAN: fault plan for the N-th writer (a virtual one); repeatable")
        ->allow_extra_args(false);
    sub.add_option("--sim-latency", job_.simLatencyMs,
                   "report latency of the virtual writers, milliseconds");
    sub.add_option("--timeout", job_.timeoutSeconds,
                   "seconds after which a writer still running is stopped (default 600)");
    AddOnlineSerialOptions(&sub, serial_);
  }

 private:
  void ParseWriters() {
    for (const std::string& spec : writers_) {
      GangWriter w{};
      if (!ParseGangWriter(spec, w))
        Usage("bad writer '" + spec + "' (sim:FILE, usb:SERIAL, path:DEVICE)");
      // Two children on one writer would interleave their commands on it and record two chips
      // where there is one.
      const std::string key = WriterKey(w);
      for (size_t i = 0; i < job_.writers.size(); ++i) {
        if (keys_[i] == key) {
          Usage("writer '" + spec + "' is named twice in --writers (as '" +
                job_.writers[i].Label() + "' before)");
        }
      }
      job_.writers.push_back(w);
      keys_.push_back(key);
    }
  }

  void ParseFaults() {
    for (const std::string& item : faults_) {
      const size_t eq = item.find('=');
      const uint64_t index = ParseNumber(eq == std::string::npos ? item : item.substr(0, eq), 10,
                                         "--sim-faults", job_.writers.size());
      if (eq == std::string::npos || index == 0 ||
          job_.writers[index - 1].kind != GangWriter::Kind::Sim) {
        Usage("--sim-faults takes N=PLAN for a virtual writer N of --writers");
      }
      job_.writers[index - 1].faults = item.substr(eq + 1);
    }
  }

  void CheckJob() const {
    if (WithImage()) {
      RequireOneImage(ImageOptions{file_, at_, {}, release_});
    } else if (!release_.empty()) {
      Usage("gang " + op_ + " takes no image, so no --release");
    }
    if (serial_.Any() && op_ != "program") Usage("serial numbers go with gang program");
    if (serial_.lease != 0 && serial_.series.empty()) Usage(kLeaseWithoutSeries);
    if (serial_.Any() && serial_.counter.empty() && serial_.series.empty()) {
      Usage(
          "serial numbers need --serial-counter FILE, the counter every writer shares, or "
          "--serial-series NAME on the line server");
    }
    if (!serial_.series.empty() && (!serial_.counter.empty() || !serial_.serialNumber.empty() ||
                                    !serial_.serialString.empty())) {
      Usage(
          "--serial-series takes its numbers and text from the line server: no "
          "--serial-counter, --serial-number or --serial-string with it");
    }
    // Refused here once rather than by every writer.
    if (!serial_.serialString.empty()) (void)SerialBytes(nullptr, serial_.serialString);
    if (!serial_.serialNumber.empty() && !serial_.counter.empty()) {
      RefuseIgnoredFirstNumber(serial_.counter, serial_.serialNumber);
      // Made here, before any child runs, so that no child sees another's first number taken
      // and takes its own --serial-number for one that would be ignored.
      std::string error;
      if (!SerialCounter(serial_.counter)
               .Create(ParseHex32(serial_.serialNumber, "--serial-number"), &error)) {
        Usage(error);
      }
    }
  }

  // What every child is started with: the globals it needs, then the job.
  void ChildArguments(const Globals& g) {
    job_.childArgs = {op_};
    if (WithImage() && release_.empty()) job_.childArgs.push_back(file_);
    if (!release_.empty()) job_.childArgs.insert(job_.childArgs.end(), {"--release", release_});
    if (!at_.empty()) job_.childArgs.insert(job_.childArgs.end(), {"--at", at_});
    const std::pair<const char*, const std::string*> serialArgs[] = {
        {"--serial-string", &serial_.serialString},
        {"--serial-address", &serial_.serialAddress},
        {"--serial-counter", &serial_.counter},
        {"--serial-series", &serial_.series}};
    for (const auto& [name, value] : serialArgs) {
      if (!value->empty()) job_.childArgs.insert(job_.childArgs.end(), {name, *value});
    }
    if (serial_.lease > 0) {
      job_.childArgs.insert(job_.childArgs.end(),
                            {"--serial-lease", std::to_string(serial_.lease)});
    }
    if (serial_.overwrite) job_.childArgs.push_back("--serial-overwrite");
    if (!g.part.empty()) job_.globals.insert(job_.globals.end(), {"--part", g.part});
    job_.globals.insert(job_.globals.end(), {"--code-page", g.codePage});
    if (g.yesUpdate) job_.globals.push_back("--yes-update");
    if (g.noUpdate) job_.globals.push_back("--no-update");
    // Every writer adds its rows to one record, made here so that they only append.
    if (const auto path = RecordPath(g)) {
      (void)OpenRecordOrFail(*path, record::ProductionRecord::Access::kAppend);
      job_.globals.insert(job_.globals.end(), {"--record", *path});
      job_.recordPath = *path;
    } else {
      job_.globals.push_back("--no-record");
    }
    if (!g.station.empty()) job_.globals.insert(job_.globals.end(), {"--station", g.station});
    job_.station = g.station;
    if (!g.operatorName.empty()) {
      job_.globals.insert(job_.globals.end(), {"--operator", g.operatorName});
    }
    job_.operatorName = g.operatorName.empty() ? record::OperatorName() : g.operatorName;
    job_.line = NamedLineServer(g);
    // A release is fetched by each writer from the line server, named on its command line.
    if (job_.line && (job_.recordPath || !release_.empty())) {
      if (!LineClient::InBuild()) {
        Usage(
            "this build has no line server client, so its rows cannot go to the line server "
            "that --line or TOLVAREX_LINE names (unset it to keep them in this PC's record "
            "only)");
      }
      // Named on their command line, so each writer's rows go where the gang's go.
      job_.globals.insert(job_.globals.end(), {"--line", *job_.line});
    }
    job_.part = g.part;
    if (WithImage() && release_.empty()) job_.imageName = FileName(file_);
    job_.releaseName = release_;
    job_.json = g.json;
    job_.tty = ::isatty(STDOUT_FILENO) != 0;
  }

  // The rows the gang kept for crashed writers, and any a writer could not send, go to the
  // line server now; what still cannot stays pending and is said.
  void SendLeftRows(Run& run) const {
    if (!job_.line || !job_.recordPath) return;
    std::string error;
    const auto db = record::ProductionRecord::Open(
        *job_.recordPath, record::ProductionRecord::Access::kAppend, &error);
    LineFailure failure;
    const auto server = db ? LineClient::Connect(*job_.line, &failure) : nullptr;
    if (db && server) {
      const LineSync sync = SendPendingRows(*db, *server);
      if (!sync.failure) return;
      failure = *sync.failure;
    }
    run.log->Message("line server: " + (db ? failure.text : "production record " + error) +
                     ". The production record " + *job_.recordPath +
                     " keeps the rows as pending; the next run with the line server, or "
                     "tolvarex line sync, sends them.");
  }

  [[nodiscard]] bool WithImage() const { return op_ == "program" || op_ == "verify"; }

  GangJob job_;
  std::vector<std::string> keys_;  // WriterKey of each of job_.writers
  std::vector<std::string> writers_, faults_;
  std::string op_ = "program";
  std::string file_;
  std::string at_;
  std::string release_;
  OnlineSerial serial_;
};

}  // namespace

std::unique_ptr<Command> MakeGangCommand() { return std::make_unique<GangCommand>(); }

}  // namespace tolvarex::cli
