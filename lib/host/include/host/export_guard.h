#pragma once
// The outermost frame of every export: nothing thrown below crosses the C boundary, where a
// caller in C (or another compiler's C++) has no way to catch it.
#include <exception>
#include <string>

#include "core/status_cell.h"
#include "host/last_error.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::host {

// Keeps "internal error: <what>" for GetLastErrorText; never throws itself.
inline void KeepInternalError(const char* what) noexcept {
  try {
    SetLastErrorText(std::string("internal error: ") + what);
  } catch (...) {
    // Out of memory for the text as well: the code alone has to say it.
  }
}

// run()'s value, or onThrow()'s when run throws, with the exception's text kept.
template <class Run, class OnThrow>
auto CatchAllThen(Run&& run, OnThrow&& onThrow) noexcept -> decltype(run()) {
  try {
    return run();
  } catch (const std::exception& e) {
    KeepInternalError(e.what());
  } catch (...) {
    KeepInternalError("an exception of unknown type");
  }
  return onThrow();
}

// run() -> code; whatever it throws ends the export with 102 in the record's cell.
template <class Run>
int32_t CatchAll(WriterContext* ctx, Run&& run) noexcept {
  return CatchAllThen(run, [ctx] { return FinishExport(ctx, TVX_RESULT_FAIL); });
}

// For the exports without a record, and for a frame that stores its code itself: run() ->
// value, or failed when it throws.
template <class T, class Run>
T CatchAllOr(T failed, Run&& run) noexcept {
  return CatchAllThen(run, [failed] { return failed; });
}

}  // namespace tolvarex::host
