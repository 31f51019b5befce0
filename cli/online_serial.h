#pragma once
// Serial numbers written on-line into each chip's image, the numbers from a counter file that
// every writer shares (program, gang program).
#include <CLI/CLI.hpp>
#include <cstdint>
#include <span>
#include <string>

#include "front/program_outcome.h"

namespace tolvarex::cli {

struct OnlineSerial {
  std::string serialString, serialNumber, serialAddress, counter;
  std::string series;  // a series on the line server instead of the counter file
  int lease = 0;       // with series: numbers drawn at once and kept here (0: one per chip)
  bool overwrite = false;
  [[nodiscard]] bool Any() const {
    return !serialString.empty() || !serialNumber.empty() || !serialAddress.empty() ||
           !counter.empty() || !series.empty() || lease != 0 || overwrite;
  }
};

// What a failed Program left in the chip: the one rule for window and command line.
using front::FailedBeforeWriting;

void AddOnlineSerialOptions(CLI::App* sub, OnlineSerial& s);

inline constexpr const char* kLeaseWithoutSeries =
    "--serial-lease leases numbers of a series on the line server: give --serial-series too";

// --serial-overwrite: the serial bytes may go over image bytes.
void AddSerialOverwriteOption(CLI::App* sub, bool& overwrite);

// Refuses (usage error) serial bytes at address that would replace image bytes other than
// 0xFF, unless overwrite: the chip would no longer hold the image the operator chose.
void RefuseSerialOverImage(std::span<const uint8_t> image, uint32_t address, bool overwrite);

// Refuses a --serial-number (hexadecimal text) that an existing counter file would ignore:
// the counter goes on from its own next number.
void RefuseIgnoredFirstNumber(const std::string& counterPath, const std::string& serialNumber);

}  // namespace tolvarex::cli
