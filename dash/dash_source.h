#pragma once
// Where tolvarex serve reads the line from: the local production record or the line server.
// Error texts stay on the serving console; the browser is told only which kind of place did not
// answer, never a query or a connection.
#include <cstdint>
#include <string>
#include <vector>

#include "record/record_summary.h"

namespace tolvarex::dash {

class DashSource {
 public:
  virtual ~DashSource() = default;
  // "record" or "line", as the page names its source.
  [[nodiscard]] virtual std::string Kind() const = 0;
  // Changes whenever a row is added: the answers are computed again only then (or when time
  // moves their windows on).
  virtual bool NewestId(int64_t* id, std::string* error) = 0;
  virtual bool Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                         std::string* error) = 0;
  virtual bool RecentFailures(const std::string& since, int limit,
                              std::vector<record::FailureRow>* rows, std::string* error) = 0;
  virtual bool StationStates(const std::string& since, std::vector<record::StationState>* stations,
                             std::string* error) = 0;
  virtual bool SeriesStates(std::vector<record::SeriesState>* series, std::string* error) = 0;
};

}  // namespace tolvarex::dash
