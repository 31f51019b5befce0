/*
 * Adds the on-line serial options and the checks that refuse a serial setup before any chip is
 * touched. AddOnlineSerialOptions fills an OnlineSerial from the command line.
 * RefuseSerialOverImage and RefuseIgnoredFirstNumber then raise usage errors for serial bytes that
 * would land on image data, or for a first number that an existing counter file would skip. Both
 * refuse through Usage instead of returning a status, so a caller only calls them and goes on.
 */
#include "online_serial.h"

#include <algorithm>

#include "base/regular_file.h"
#include "front/offline_settings.h"
#include "serial_counter.h"
#include "tolvarex/tolvarex.h"
#include "usage.h"

namespace tolvarex::cli {

// All fields stay empty or zero when their options are absent, which OnlineSerial::Any uses to
// tell whether any serial option was given.
void AddOnlineSerialOptions(CLI::App* sub, OnlineSerial& s) {
  sub->add_option("--serial-string", s.serialString, "serial text, up to 12 bytes");
  sub->add_option("--serial-number", s.serialNumber,
                  "first serial number of a new counter, hexadecimal (default 0); refused when "
                  "an existing counter's next number differs");
  sub->add_option("--serial-address", s.serialAddress,
                  "flash address of the 16 serial bytes, hexadecimal (default flash size - 16)");
  sub->add_option("--serial-counter", s.counter,
                  "counter file shared by every writer; each chip takes its next number");
  sub->add_option("--serial-series", s.series,
                  "series of serial numbers on the line server (--line), instead of "
                  "--serial-counter: each chip draws its number there and the series' text "
                  "goes beside it")
      ->option_text("NAME");
  // CLI11 rejects a lease outside 0 to 10000 while parsing, before any number is drawn.
  sub->add_option("--serial-lease", s.lease,
                  "with --serial-series: draw N numbers at once and keep them beside the "
                  "production record, so chips get numbers while the line server is briefly "
                  "away (default 0: one number per chip); tolvarex line return-lease gives back "
                  "what is left")
      ->option_text("N")
      ->check(CLI::Range(0, 10000));
  AddSerialOverwriteOption(sub, s.overwrite);
}

void AddSerialOverwriteOption(CLI::App* sub, bool& overwrite) {
  sub->add_flag("--serial-overwrite", overwrite,
                "let the 16 serial bytes replace image bytes other than 0xFF");
}

// With overwrite set, nothing is looked at. Otherwise the first image byte other than 0xFF under
// the 16 serial bytes is named with its value and address.
void RefuseSerialOverImage(std::span<const uint8_t> image, uint32_t address, bool overwrite) {
  if (overwrite) return;
  const auto used = front::SerialOverImage(image, address);
  if (!used) return;
  Usage("the 16 serial bytes at " + Hex(address) + " would replace image data (0x" +
        Hex(used->value, 2) + " at " + Hex(used->address) +
        "); choose another --serial-address, or --serial-overwrite to replace it");
}

// Does nothing without --serial-number. The number is parsed first, so malformed hex is refused
// even when no counter file exists yet.
void RefuseIgnoredFirstNumber(const std::string& counterPath, const std::string& serialNumber) {
  if (serialNumber.empty()) return;
  const uint32_t first = ParseHex32(serialNumber, "--serial-number");
  // A missing counter starts at first; only one that exists would go on without it.
  if (!base::RegularFile::Open(counterPath).is_open()) return;
  std::string error;
  const auto state = SerialCounter(counterPath).Read(&error);
  if (!state) Usage(error);
  // For example, a counter whose next number is 0x1A with --serial-number 10 is refused. A next
  // value above 0xFFFFFFFF means the counter is used up and is shown as "(none left)".
  if (state->next != first) {
    Usage("--serial-number " + Hex(first) + " would be ignored: " + counterPath +
          " goes on from its next number " +
          (state->next > 0xFFFFFFFFull ? std::string("(none left)")
                                       : Hex(static_cast<uint32_t>(state->next))) +
          "; leave --serial-number out, or start a new counter file");
  }
}

}  // namespace tolvarex::cli
