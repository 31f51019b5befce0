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

// run() -> code; whatever it throws ends the export with 102 in the record's cell and the
// exception's text kept.
template <class Run>
int32_t CatchAll(WriterContext* ctx, Run&& run) noexcept {
  try {
    return run();
  } catch (const std::exception& e) {
    KeepInternalError(e.what());
  } catch (...) {
    KeepInternalError("an exception of unknown type");
  }
  return FinishExport(ctx, TVX_RESULT_FAIL);
}

// For the exports without a record: run() -> value, or failed when it throws.
template <class T, class Run>
T CatchAllOr(T failed, Run&& run) noexcept {
  try {
    return run();
  } catch (const std::exception& e) {
    KeepInternalError(e.what());
  } catch (...) {
    KeepInternalError("an exception of unknown type");
  }
  return failed;
}

}  // namespace tolvarex::host
