#pragma once
// What a look at the line needs from a record: counts, the newest failures, each station's
// image and each serial series' progress, computed where the rows are kept (the local record or
// the line server) so that no answer carries every row to the program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvarex::record {

// Times in the rows' own form, "2026-12-16T14:03:07.250Z", which compare as text.
struct SummaryWindow {
  std::string hourSince;   // rows at or after it count for the last hour
  std::string shiftSince;  // ... for the shift
  std::string daySince;    // ... for the hourly chart: the start of its oldest hour
};

struct PassFail {
  int64_t passed = 0;  // result_code 101
  int64_t failed = 0;  // every other code
};

struct WriterCounts {
  std::string station;
  std::string writerSerial;
  std::string writerPath;  // of its newest row in the shift
  PassFail hour;
  PassFail shift;
};

struct HourCounts {
  std::string hour;  // "2026-12-16T14": the first 13 characters of its rows' times
  PassFail counts;
};

struct RecordSummary {
  std::vector<WriterCounts> writers;  // with rows since shiftSince, by station, then serial
  std::vector<HourCounts> hours;      // hours since daySince that have rows, oldest first
};

struct FailureRow {
  int64_t id = 0;
  std::string time, station, writerSerial, writerPath, part, operation, imageName, resultText;
  int32_t resultCode = 0;
  std::optional<uint32_t> serialNumber;
};

struct StationState {
  std::string station;
  std::string time;  // of its newest row
  std::string part;
  std::string toolVersion;
  // Of its newest row that sent an image: what the station programs.
  std::string imageName;
  std::string imageSha256;  // "" when unknown
  std::string releaseName;  // "" when the image came from no released project
};

struct SeriesState {
  std::string name;
  // What the line server knows of the series; a local record has only its rows' outcomes.
  std::optional<int64_t> first, last, step, next, remaining;
  int64_t spent = 0, written = 0, returned = 0;
};

}  // namespace tolvarex::record
