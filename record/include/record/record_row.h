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
  // Since the record's second version. Texts that are "" are stored as missing (NULL) where a
  // row may have none; a row of a first-version file reads back with all of them empty.
  std::string rowUid;        // the station's own identity of the row, unique in the record
  std::string operatorName;  // who ran the station, when one is set
  std::string toolVersion;   // the program that wrote the row
  std::string libraryVersion;
  // Of the image as loaded, before any serial bytes: 64 lower-case hex digits. Unlike the byte
  // sum it is the same for every chip programmed from one file.
  std::string imageSha256;
  std::string serialSeries;   // the line's series the number was drawn from
  std::string serialText;     // the serial as written into the image, as the operator reads it
  std::string serialOutcome;  // "returned", "spent" or "written", with a series
  std::string releaseName;    // when the image came from a released project
  std::string resultText;     // the result code's text as the program showed it
  bool pending = false;       // not yet stored on the line server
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
