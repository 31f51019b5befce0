// tolvarex program FILE: the image into the chip, optionally with a serial number from a counter
// file in each chip's copy of it.
#include <algorithm>
#include <array>
#include <vector>

#include "chip_record.h"
#include "commands.h"
#include "exit_status.h"
#include "front/offline_settings.h"
#include "image_options.h"
#include "line_client.h"
#include "online_serial.h"
#include "operations.h"
#include "run.h"
#include "serial_counter.h"
#include "serial_lease.h"
#include "serial_text.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// --serial-address, or the flash's last 16 bytes, with the off-line settings' corrections.
uint32_t SerialAddress(Run& run, const OnlineSerial& o, const BodyInfo& row) {
  uint32_t address = row.FlashSize >= front::kSerialBytes ? row.FlashSize - front::kSerialBytes : 0;
  if (!o.serialAddress.empty()) address = ParseHex32(o.serialAddress, "--serial-address");
  std::vector<front::Correction> fixes;
  address = front::FitSerialAddress(address, row.FlashSize, row.PageSize, true, fixes);
  for (const front::Correction& c : fixes) {
    run.log->Correction("serial_address", HexValue(static_cast<uint32_t>(c.from), 8),
                        HexValue(static_cast<uint32_t>(c.to), 8), front::CorrectionReason(c.fix));
  }
  return address;
}

// After the chip's operations: the number written, back in the pool when nothing of it reached
// the chip, or spent for good.
void SettleNumber(Run& run, SerialCounter& counter, uint32_t number, int32_t code,
                  bool nothingWritten) {
  std::string error;
  if (code == TVX_RESULT_SUCCESS) {
    run.log->Serial(number, "written");
  } else if (nothingWritten) {
    if (counter.Give(number, &error)) {
      run.log->Serial(number, "returned");
    } else {
      run.log->Error(error);
    }
  } else if (counter.Spend(number, &error)) {
    run.log->Serial(number, "spent");
  } else {
    run.log->Error(error);
  }
}

// Erase, Program and Verify with the next number of the counter in the image. The 16 bytes are
// the 12-byte text, then the number little-endian: the chip is a little-endian Cortex-M0+, and
// the address is a multiple of 4, so its firmware reads the number with one aligned word load.
// The chip's number from a series on the line server: drawn before the writer is used (a run
// that cannot draw one stops there), settled by the row of the chip's last operation.
int32_t ProgramWithLineSerial(Run& run, const OnlineSerial& o, Record& record) {
  if (!o.counter.empty()) Usage("--serial-series and --serial-counter name two sources; give one");
  if (!o.serialNumber.empty() || !o.serialString.empty()) {
    Usage(
        "--serial-number and --serial-string do not go with --serial-series: the series on "
        "the line server gives the number and its text");
  }
  if (!run.record || !run.lineConninfo) {
    Usage(
        "--serial-series needs the line server (--line or TOLVAREX_LINE) and the production "
        "record: the chip's row tells the server what became of its number");
  }
  const uint32_t address = SerialAddress(run, o, record.Row());
  RefuseSerialOverImage(record.image, address, o.overwrite);
  if (record.image.size() < address + front::kSerialBytes)
    record.image.resize(address + front::kSerialBytes, 0xFF);

  const auto stop = [](const LineFailure& failure) {
    Stop(kExitNoSerial, "no serial number from the line server: " + failure.text +
                            "; nothing was sent to the writer");
  };
  LineFailure failure;
  std::optional<LineSeries> series;
  std::optional<uint32_t> number;
  if (o.lease > 0) {
    // A number of the station's lease needs no server; only a new block does.
    SerialLease lease(run.record->Path());
    std::string error;
    const auto taken = lease.Take(
        run.station, o.series,
        [&](std::vector<uint32_t>* rest) -> std::optional<LeasedNumber> {
          if (!run.line) run.line = LineClient::Connect(*run.lineConninfo, &failure);
          if (!run.line) return std::nullopt;
          auto found = run.line->FindSeries(o.series, &failure);
          if (!found) return std::nullopt;
          auto block = run.line->Lease(o.series, run.station, o.lease, &failure);
          if (!block) return std::nullopt;
          rest->assign(block->begin() + 1, block->end());
          return LeasedNumber{*found, block->front()};
        },
        &error);
    if (!taken && !error.empty()) Stop(kExitNoSerial, error + "; nothing was sent to the writer");
    if (!taken) {
      failure.text += " (and no number of a lease is left here)";
      stop(failure);
    }
    series = taken->series;
    number = taken->number;
  } else {
    if (!run.line) run.line = LineClient::Connect(*run.lineConninfo, &failure);
    if (!run.line) stop(failure);
    series = run.line->FindSeries(o.series, &failure);
    if (!series) stop(failure);
    number = run.line->Draw(o.series, run.station, &failure);
    if (!number) stop(failure);
  }
  run.log->Serial(*number, "taken");
  std::array<uint8_t, front::kSerialTextBytes> text{};
  std::string serialText;
  try {
    std::string error;
    const auto expanded = LineClient::SerialText(*series, *number, &error);
    if (!expanded) Usage("serial series " + o.series + ": " + error);
    serialText = *expanded;
    text = SerialBytes(&run, serialText);
  } catch (const UsageError&) {
    // No chip got it: back to the series, first in line for the next draw.
    if (!run.line) run.line = LineClient::Connect(*run.lineConninfo, &failure);
    if (run.line && run.line->GiveBack(o.series, *number, run.station, &failure)) {
      run.log->Serial(*number, "returned");
    } else {
      run.log->Error(failure.text);
    }
    throw;
  }
  std::copy(text.begin(), text.end(), record.image.begin() + address);
  for (int k = 0; k < 4; ++k) {
    record.image[address + front::kSerialTextBytes + k] = static_cast<uint8_t>(*number >> (8 * k));
  }
  record.serialText = serialText;
  record.serialSeries = o.series;
  record.AttachImage();
  int32_t code = Perform(run, kErase, record, false, *number);
  bool nothingWritten = code != TVX_RESULT_SUCCESS;
  if (code == TVX_RESULT_SUCCESS) {
    code = Perform(run, kProgram, record, false, *number);
    nothingWritten = code != TVX_RESULT_SUCCESS && FailedBeforeWriting(code);
  }
  if (code == TVX_RESULT_SUCCESS) code = Perform(run, kVerify, record, false, *number);
  run.log->Serial(*number, code == TVX_RESULT_SUCCESS ? "written"
                           : nothingWritten           ? "returned"
                                                      : "spent");
  return code;
}

int32_t ProgramWithSerial(Run& run, const OnlineSerial& o, Record& record) {
  if (o.lease != 0 && o.series.empty()) Usage(kLeaseWithoutSeries);
  if (!o.series.empty()) return ProgramWithLineSerial(run, o, record);
  if (o.counter.empty()) Usage("serial numbers need --serial-counter FILE");
  std::array<uint8_t, front::kSerialTextBytes> text{};
  text.fill(0xFF);
  if (!o.serialString.empty()) text = SerialBytes(&run, o.serialString);
  const uint32_t first = o.serialNumber.empty() ? 0 : ParseHex32(o.serialNumber, "--serial-number");
  RefuseIgnoredFirstNumber(o.counter, o.serialNumber);
  const uint32_t address = SerialAddress(run, o, record.Row());
  RefuseSerialOverImage(record.image, address, o.overwrite);
  if (record.image.size() < address + front::kSerialBytes)
    record.image.resize(address + front::kSerialBytes, 0xFF);

  SerialCounter counter(o.counter);
  std::string error;
  const auto number = counter.Take(first, &error);
  // No chip has been touched: a counter that cannot be used is an input problem, not a failed
  // chip a line script would reject.
  if (!number) Usage(error);
  run.log->Serial(*number, "taken");
  std::copy(text.begin(), text.end(), record.image.begin() + address);
  for (int k = 0; k < 4; ++k) {
    record.image[address + front::kSerialTextBytes + k] = static_cast<uint8_t>(*number >> (8 * k));
  }
  record.serialText = o.serialString;
  record.AttachImage();
  // Flash bits only clear, so a number goes only into pages erased just before; a chip that
  // fails its erase has none of its bytes yet.
  int32_t code = Perform(run, kErase, record);
  bool nothingWritten = code != TVX_RESULT_SUCCESS;
  if (code == TVX_RESULT_SUCCESS) {
    code = Perform(run, kProgram, record, false, *number);
    nothingWritten = code != TVX_RESULT_SUCCESS && FailedBeforeWriting(code);
  }
  if (code == TVX_RESULT_SUCCESS) code = Perform(run, kVerify, record, false, *number);
  SettleNumber(run, counter, *number, code, nothingWritten);
  return code;
}

class ProgramCommand final : public Command {
 public:
  ProgramCommand() : Command(kProgram.op, std::string(kProgram.name) + " the image of FILE") {}

  int Execute(Run& run) override {
    RequireOneImage(image_);
    auto record = RecordWithImage(run, image_);
    if (!record) return Finish(run, run.lastCode);
    if (serial_.Any()) return Finish(run, ProgramWithSerial(run, serial_, *record));
    return Finish(run, Perform(run, kProgram, *record));
  }
  [[nodiscard]] bool Records() const override { return true; }

 protected:
  void AddOptions(CLI::App& sub) override {
    AddImageOptions(&sub, image_, true, true);
    AddOnlineSerialOptions(&sub, serial_);
  }

 private:
  ImageOptions image_;
  OnlineSerial serial_;
};

}  // namespace

std::unique_ptr<Command> MakeProgramCommand() { return std::make_unique<ProgramCommand>(); }

}  // namespace tolvarex::cli
