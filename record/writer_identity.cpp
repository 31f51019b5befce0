#include "record/writer_identity.h"

#include <algorithm>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace tolvarex::record {

// Asks SelectWriter for up to 32 writers matching the given path and serial and returns the first
// whose path and serial agree with the non-empty ones; with no agreement the inputs come back
// unchanged.
WriterIdentity CurrentWriter(const std::string& path, const std::string& serial) {
  std::vector<TolvarexWriterInfo> rows(32);
  const int32_t count =
      SelectWriter(path.c_str(), serial.c_str(), rows.data(), static_cast<int32_t>(rows.size()));
  // The count is capped at the buffer size, and a zero or negative count skips the loop.
  for (int32_t i = 0; i < std::min<int32_t>(count, static_cast<int32_t>(rows.size())); ++i) {
    const TolvarexWriterInfo& row = rows[static_cast<size_t>(i)];
    if ((path.empty() || path == row.Path) && (serial.empty() || serial == row.Serial)) {
      return {row.Path, row.Serial};
    }
  }
  return {path, serial};
}

}  // namespace tolvarex::record
