// The production record in a build without SQLite: nothing can be opened, so no instance exists
// and the other members are never reached.
#include "record/production_record.h"

namespace tolvarex::record {

// Open fails whatever the path or access: it puts the path in front of the error text and hands
// back no instance, so nothing can ever call the other members.
std::unique_ptr<ProductionRecord> ProductionRecord::Open(const std::string& path, Access,
                                                         std::string* error) {
  if (error != nullptr) *error = path + ": this build keeps no production record (no SQLite)";
  return nullptr;
}

// The destructor is still defined so the class links the same way as in a build that has SQLite.
ProductionRecord::~ProductionRecord() = default;

// Append and every member after it set the same error text, when an error string is given, and
// report failure without touching their other arguments.
bool ProductionRecord::Append(const RecordRow&, std::string* error) {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::Query(const RecordFilter&, const std::function<void(const RecordRow&)>&,
                             std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::ForEachPending(const std::function<bool(const RecordRow&)>&,
                                      std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::MarkStored(const std::string&, std::string* error) {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

// IntegrityCheck returns the report itself rather than a flag, so the same message stands in for
// its result.
std::string ProductionRecord::IntegrityCheck() const {
  return "no production record in this build";
}

}  // namespace tolvarex::record

namespace tolvarex::record {

// The out-parameter is left as the caller set it, because the call fails before reaching it.
bool ProductionRecord::NewestId(int64_t*, std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::Summarize(const SummaryWindow&, RecordSummary*, std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::RecentFailures(const std::string&, int, std::vector<FailureRow>*,
                                      std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::StationStates(const std::string&, std::vector<StationState>*,
                                     std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

bool ProductionRecord::SeriesStates(std::vector<SeriesState>*, std::string* error) const {
  if (error != nullptr) *error = "no production record in this build";
  return false;
}

}  // namespace tolvarex::record
