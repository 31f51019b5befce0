#pragma once
// The production record's rows on their way to the line server. Every row of a run that names
// a line server is committed to the local record first, marked pending, and only then sent:
// a server that is away, restarted or refusing loses nothing, and the next run or
// `tolvarex line sync` sends what is left. The server keeps a row once by its identity, so a
// row whose answer was lost is simply sent again.
#include <optional>
#include <string>

#include "line_client.h"
#include "record/production_record.h"

namespace tolvarex::cli {

struct Globals;
struct Run;

// The line server a run talks to: --line, else $TOLVAREX_LINE; nullopt when neither names one.
[[nodiscard]] std::optional<std::string> NamedLineServer(const Globals& g);

struct LineSync {
  int storedNow = 0;                   // sent and stored by this call
  int storedBefore = 0;                // the server had them already (an answer lost before)
  int left = 0;                        // still pending afterwards
  std::optional<LineFailure> failure;  // what stopped the sending, when anything did
};

// Sends the record's pending rows, oldest first, marking each the server holds; stops at the
// first that fails, since the ones after it would fail alike.
[[nodiscard]] LineSync SendPendingRows(record::ProductionRecord& record, LineClient& server);

// Makes a row that is about to be appended one for the line server: an identity, pending, and
// its time fixed now, so the local row and the server's are the same. False (with error) when
// no identity could be had.
bool PrepareLineRow(record::RecordRow& row, std::string* error);

// After a row of run was committed: the record's pending rows go to the run's line server.
// A failure leaves them pending and is said once per run, with where they wait and how they
// leave; a server that failed is not asked again for a while, so a run of many chips is not
// slowed by a server that is down.
void SendRunRows(Run& run);

}  // namespace tolvarex::cli
