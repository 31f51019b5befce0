// tolvarex offline download FILE: the image and the off-line settings into the writer, for
// off-line production without a host.
#include <algorithm>
#include <string>
#include <vector>

#include "chip_record.h"
#include "commands.h"
#include "front/offline_settings.h"
#include "image_options.h"
#include "online_serial.h"
#include "operations.h"
#include "run.h"
#include "serial_text.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// Option text parsed in ApplyOffLineSettings. An empty string means the option was not given.
struct OfflineOptions {
  std::string maxCounter, serialString, serialNumber, serialAddress;
  bool autoIncrement = false;
  bool serialOverwrite = false;
};

// The settings into the record with the window's corrections, each reported.
void ApplyOffLineSettings(Run& run, const OfflineOptions& o, Record& record) {
  WriterContext& ctx = record.ctx;
  const BodyInfo& row = record.Row();
  if (!o.maxCounter.empty()) {
    std::vector<front::Correction> fixes;
    // Accepted up to 0xFFFFFFFF here, then fitted to the writer's range by FitMaxCounter. Each
    // change it made is logged as a correction.
    ctx.MaxCounter =
        front::FitMaxCounter(ParseNumber(o.maxCounter, 10, "--max-counter", 0xFFFFFFFFu), fixes);
    for (const front::Correction& c : fixes) {
      run.log->Correction("max_counter", c.from, c.to, front::CorrectionReason(c.fix));
    }
  }
  if (!o.serialString.empty()) {
    // The serial text is converted by SerialBytes and copied into the context's SerialString.
    const auto bytes = SerialBytes(&run, o.serialString);
    std::copy(bytes.begin(), bytes.end(), ctx.SerialString);
  }
  if (!o.serialNumber.empty()) ctx.SerialNumber = ParseHex32(o.serialNumber, "--serial-number");
  // The address starts from the context's value and is fitted even without --serial-address. So
  // the address already held is also checked against this part's flash and page size.
  uint32_t address = ctx.SerialAddress;
  if (!o.serialAddress.empty()) address = ParseHex32(o.serialAddress, "--serial-address");
  std::vector<front::Correction> fixes;
  ctx.SerialAddress = front::FitSerialAddress(address, row.FlashSize, row.PageSize, true, fixes);
  for (const front::Correction& c : fixes) {
    // The corrected addresses are logged as 8-digit hex.
    run.log->Correction("serial_address", HexValue(static_cast<uint32_t>(c.from), 8),
                        HexValue(static_cast<uint32_t>(c.to), 8), front::CorrectionReason(c.fix));
  }
  // Any serial option sets bit 0x01, which offline info shows as serial_enabled. --auto-increment
  // also sets 0x02. Because the bits are OR'd in, flags already set in the context stay set.
  if (!o.serialString.empty() || !o.serialNumber.empty() || !o.serialAddress.empty() ||
      o.autoIncrement) {
    ctx.SerialFlags |= 0x01;
  }
  if (o.autoIncrement) ctx.SerialFlags |= 0x02;
  // The writer puts the serial bytes into every chip it programs off-line.
  if ((ctx.SerialFlags & 0x01) != 0) {
    // When the serial is enabled, serial bytes that would land on the image are refused unless
    // --serial-overwrite is given.
    RefuseSerialOverImage(record.image, ctx.SerialAddress, o.serialOverwrite);
  }
}

class OfflineDownloadCommand final : public Command {
 public:
  OfflineDownloadCommand() : Command("download", "download FILE with the off-line settings") {}

  int Execute(Run& run) override {
    // Loads the image. On failure, run.lastCode holds the result.
    auto record = RecordWithImage(run, image_);
    if (!record) return Finish(run, run.lastCode);
    ApplyOffLineSettings(run, settings_, *record);
    // An empty image is rejected only after the settings are applied, so bad setting options are
    // reported first.
    if (record->image.empty()) Usage(image_.file + ": Buffer is empty");
    return Finish(run, Perform(run, kOffLine, *record));
  }
  // Reports that this command records.
  [[nodiscard]] bool Records() const override { return true; }

 protected:
  void AddOptions(CLI::App& sub) override {
    AddImageOptions(&sub, image_);
    sub.add_option("--max-counter", settings_.maxCounter, "production limit, decimal (0..65535)");
    sub.add_option("--serial-string", settings_.serialString, "serial text, up to 12 bytes");
    sub.add_option("--serial-number", settings_.serialNumber, "serial number, hexadecimal");
    // Without this option, the address starts from the context's value and is fitted as above.
    sub.add_option("--serial-address", settings_.serialAddress,
                   "flash address of the 16 serial bytes, hexadecimal (default flash size - 16)");
    sub.add_flag("--auto-increment", settings_.autoIncrement, "the number counts up by itself");
    AddSerialOverwriteOption(&sub, settings_.serialOverwrite);
  }

 private:
  ImageOptions image_;
  OfflineOptions settings_;
};

}  // namespace

std::unique_ptr<Command> MakeOfflineDownloadCommand() {
  return std::make_unique<OfflineDownloadCommand>();
}

}  // namespace tolvarex::cli
