#pragma once
// Puts a virtual writer behind the stand-in of the Windows HID calls and reports how the
// backend used them: which handles are still open, how each interface was opened, and every
// misuse a real HID stack would punish (a buffer shorter than the report, a pending read whose
// buffer is given up, a wrong record size).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/virtual_writer.h"

namespace tolvarex::testing::win_api {

// Interfaces of the HID class: the writer (and the sim's foreign devices of its vendor) until
// Detach, plus those added below. Attach clears every setting and record.
void Attach(sim::VirtualWriter& writer);
void Detach();
// A HID interface of another vendor (a keyboard): its attributes can be read, but opening it
// for reading and writing is refused, as Windows refuses it for a device it holds itself.
void AddOtherDevice(uint16_t vendorId, uint16_t productId);
// Opens for reading and writing fail with this Windows error (0: they succeed).
void RefuseOpens(uint32_t error);
// The capabilities' feature report length of the writer in normal operation (default 129).
void SetWriterFeatureLength(uint16_t length);
// While a read is cancelled, a report that comes within this many ms still completes it.
void SetCancelWindowMs(uint32_t ms);

struct OpenCall {
  std::string path;  // UTF-8
  bool readWrite;
  bool overlapped;
};
[[nodiscard]] std::vector<OpenCall> Opens();
// Handles, device lists and preparsed data not yet released.
[[nodiscard]] size_t LiveObjects();
// What a real HID stack would have refused or what would have corrupted memory there.
[[nodiscard]] std::vector<std::string> Misuses();
// Lengths of the buffers handed to HidD_SetFeature, in order.
[[nodiscard]] std::vector<size_t> FeatureWriteLengths();
// Every call into the stand-in since Attach.
[[nodiscard]] uint32_t Calls();

}  // namespace tolvarex::testing::win_api
