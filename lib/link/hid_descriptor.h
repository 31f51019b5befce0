#pragma once
// The input report length a HID report descriptor declares: the largest input report in bytes
// plus one byte for the report ID, counted whether or not the device numbers its reports.
#include <cstdint>
#include <optional>
#include <span>

namespace tolvarex::link {

struct InputReportShape {
  uint16_t length;       // report ID byte included
  bool numberedReports;  // the descriptor assigns report IDs
};

// nullopt when the descriptor declares no input report, or an item runs past its end, or its
// push/pop items do not pair up.
[[nodiscard]] std::optional<InputReportShape> InputReportShapeFromDescriptor(
    std::span<const uint8_t> descriptor);

}  // namespace tolvarex::link
