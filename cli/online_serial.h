#pragma once
// Serial numbers written on-line into each chip's image, the numbers from a counter file that
// every writer shares (program, gang program).
#include <CLI/CLI.hpp>
#include <string>

namespace tolvarex::cli {

struct OnlineSerial {
  std::string serialString, serialNumber, serialAddress, counter;
  [[nodiscard]] bool Any() const {
    return !serialString.empty() || !serialNumber.empty() || !serialAddress.empty() ||
           !counter.empty();
  }
};

void AddOnlineSerialOptions(CLI::App* sub, OnlineSerial& s);

}  // namespace tolvarex::cli
