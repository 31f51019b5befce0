#pragma once
// One row of the production record: what one chip operation did, where and when.
#include <cstdint>
#include <optional>
#include <string>

namespace tolvarex::record {

struct RecordRow {
  int64_t id = 0;            // the database's, in the order rows were committed; 0 before
  std::string time;          // UTC, "2024-05-31T14:03:07.250Z"; empty = when appended
  std::string station;       // the PC: a setting, else its host name
  std::string writerPath;    // device path of the writer, "" when none was found
  std::string writerSerial;  // its USB serial number, "" when it reports none
  std::string part;
  std::string operation;                  // "Program", "Verify", ... as the window's log names them
  std::optional<uint16_t> imageChecksum;  // byte sum of the image the operation sent
  std::string imageName;                  // that image's file name; "" without an image
  std::optional<uint32_t> serialNumber;   // the serial number in that image
  int32_t resultCode = 0;
  int64_t milliseconds = 0;
};

// Which rows a query returns; every condition given must hold.
struct RecordFilter {
  enum class Result { kAny, kPass, kFail, kCode };
  std::optional<uint32_t> serialNumber;
  std::string since;  // a time prefix from ParseTimeBound: rows at or after it
  std::string until;  // rows up to the end of the day, minute... that it names
  Result result = Result::kAny;
  int32_t code = 0;  // for kCode
};

}  // namespace tolvarex::record
