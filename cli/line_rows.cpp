#include "line_rows.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "record/record_time.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

// Long enough that a line of chips does not wait for a dead server at each one, short enough
// that rows follow soon after it is back.
constexpr auto kRetryAfter = std::chrono::seconds(30);

}  // namespace

std::optional<std::string> NamedLineServer(const Globals& g) {
  if (!g.line.empty()) return g.line;
  if (const char* env = std::getenv("TOLVAREX_LINE"); env != nullptr && *env != '\0') return env;
  return std::nullopt;
}

LineSync SendPendingRows(record::ProductionRecord& record, LineClient& server) {
  LineSync sync;
  // Read whole before the first is sent: marking rows while the query still walks them would
  // change what it walks.
  std::vector<record::RecordRow> rows;
  std::string error;
  if (!record.ForEachPending(
          [&rows](const record::RecordRow& row) {
            rows.push_back(row);
            return true;
          },
          &error)) {
    sync.failure = LineFailure{kExitRecordLost, "production record: " + error};
    return sync;
  }
  size_t i = 0;
  for (; i < rows.size(); ++i) {
    LineFailure failure;
    const auto stored = server.Upload(rows[i], &failure);
    if (!stored) {
      sync.failure = std::move(failure);
      break;
    }
    (*stored == LineClient::Stored::kNow ? sync.storedNow : sync.storedBefore)++;
    if (!record.MarkStored(rows[i].rowUid, &error)) {
      // On the server and still pending here: the next send finds it stored before.
      sync.failure = LineFailure{kExitRecordLost, "production record: " + error};
      ++i;
      break;
    }
  }
  sync.left = static_cast<int>(rows.size() - i);
  if (sync.failure && !sync.failure->text.empty() && sync.left > 0 &&
      sync.failure->exitStatus != kExitRecordLost) {
    sync.failure->text += " (row " + rows[i].rowUid + " of " + rows[i].time + ")";
  }
  return sync;
}

bool PrepareLineRow(record::RecordRow& row, std::string* error) {
  row.rowUid = LineClient::NewRowUid();
  if (row.rowUid.empty()) {
    *error = "no random identity could be had for the row, so it cannot go to the line server";
    return false;
  }
  row.pending = true;
  if (row.time.empty()) row.time = record::UtcNow();
  return true;
}

void SendRunRows(Run& run) {
  if (!run.lineConninfo || !run.record) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < run.lineRetryAt) return;
  LineFailure failure;
  if (!run.line) run.line = LineClient::Connect(*run.lineConninfo, &failure);
  LineSync sync;
  if (run.line) {
    sync = SendPendingRows(*run.record, *run.line);
  } else {
    sync.failure = failure;
  }
  if (!sync.failure) return;
  run.lineRetryAt = now + kRetryAfter;
  // A connection that broke is made anew next time.
  if (sync.failure->exitStatus == kExitLineUnreachable) run.line.reset();
  if (run.lineFailureSaid) return;
  run.lineFailureSaid = true;
  run.log->Message("line server: " + sync.failure->text + ". The production record " +
                   run.record->Path() +
                   " keeps the rows as pending; the next run with the line server, or "
                   "tolvarex line sync, sends them.");
}

}  // namespace tolvarex::cli
