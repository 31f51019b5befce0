// GetDLLInfo, GetBodyInfo, the host-hook registration, the writer selection and the last error
// text. Like every export, none lets an exception out: each fails with its own value instead.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "backends/process_link.h"
#include "core/catalogue.h"
#include "host/export_guard.h"
#include "host/host_hooks.h"
#include "host/last_error.h"
#include "link/protocol.h"
#include "tolvarex/tolvarex.h"
#include "tolvarex_version.h"

namespace {

// The table the program reads; refilled by every GetBodyInfo call, never moved or freed.
std::array<BodyInfo, tolvarex::kPartCount> g_bodyInfo{};

}  // namespace

extern "C" {

// The buffer is emptied before the guarded work, so it holds a terminated empty text even when
// that work throws; in that case the call returns 0. The return value is the full length capped at
// INT32_MAX, not the number of bytes copied: a 30-byte text with size 10 copies 9 bytes and a NUL,
// and returns 30.
TOLVAREX_API int32_t GetLastErrorText(char* text, uint32_t size) {
  if (text != nullptr && size > 0) text[0] = '\0';
  return tolvarex::host::CatchAllOr<int32_t>(0, [&] {
    const std::string last = tolvarex::host::LastErrorText();
    if (text != nullptr && size > 0) {
      const size_t n = std::min<size_t>(last.size(), size - 1);
      std::copy_n(last.begin(), n, text);
      text[n] = '\0';
    }
    return static_cast<int32_t>(std::min<size_t>(last.size(), INT32_MAX));
  });
}

// When the guarded read throws, the answer is TVX_FAILURE_OTHER.
TOLVAREX_API int32_t GetLastFailureKind(void) {
  return tolvarex::host::CatchAllOr<int32_t>(TVX_FAILURE_OTHER, [] {
    return tolvarex::host::LastFailureIsLinkFault() ? TVX_FAILURE_WRITER_LINK : TVX_FAILURE_OTHER;
  });
}

TOLVAREX_API int32_t GetDLLInfo(uint32_t* version) {
  if (version != nullptr) {
    *version = (static_cast<uint32_t>(TOLVAREX_VERSION_MAJOR & 0xFF) << 24) |
               (static_cast<uint32_t>(TOLVAREX_VERSION_MINOR & 0xFF) << 16) |
               (static_cast<uint32_t>(TOLVAREX_VERSION_PATCH & 0xFF) << 8) |
               static_cast<uint32_t>(TOLVAREX_VERSION_TWEAK & 0xFF);
  }
  return 0;
}

// The static table is refilled on each call and table is set only after the loop. A throw
// therefore returns 0 and leaves *table untouched.
TOLVAREX_API int32_t GetBodyInfo(const BodyInfo** table) {
  return tolvarex::host::CatchAllOr<int32_t>(0, [&] {
    const auto& rows = tolvarex::PartRows();
    for (size_t i = 0; i < rows.size(); ++i) tolvarex::FillBodyInfo(rows[i], g_bodyInfo[i]);
    if (table != nullptr) *table = g_bodyInfo.data();
    return static_cast<int32_t>(rows.size());
  });
}

// The selection is applied before the bus is enumerated, so it holds even when present is NULL.
// Only writer and boot loader product IDs are counted. The count keeps growing past capacity, so
// the value returned can exceed the number of rows written. The call returns -1 on a throw.
TOLVAREX_API int32_t SelectWriter(const char* path, const char* serial, TolvarexWriterInfo* present,
                                  int32_t capacity) {
  return tolvarex::host::CatchAllOr<int32_t>(-1, [&] {
    tolvarex::link::WriterLink& link = tolvarex::backends::ProcessLink();
    link.Select(path != nullptr ? path : "", serial != nullptr ? serial : "");
    int32_t count = 0;
    for (const auto& info : link.bus().Enumerate(link.VendorId())) {
      if (info.productId != tolvarex::link::kWriterProductId &&
          info.productId != tolvarex::link::kBootLoaderProductId) {
        continue;
      }
      if (present != nullptr && count < capacity) {
        TolvarexWriterInfo& row = present[count];
        // The text is cut to size - 1 bytes and terminated; a 300-byte path in the 256-byte Path
        // keeps 255 bytes.
        const auto copy = [](char* out, size_t size, const std::string& text) {
          const size_t n = std::min(text.size(), size - 1);
          std::memcpy(out, text.data(), n);
          out[n] = '\0';
        };
        copy(row.Path, sizeof row.Path, info.path);
        copy(row.Serial, sizeof row.Serial, info.serial);
        row.ProductId = info.productId;
      }
      ++count;
    }
    return count;
  });
}

// Whatever SetHooks throws is swallowed; the bool exists only to satisfy CatchAllOr.
TOLVAREX_API void SetHostHooks(const TolvarexHostHooks* hooks) {
  tolvarex::host::CatchAllOr<bool>(false, [&] {
    tolvarex::host::SetHooks(hooks);
    return true;
  });
}

}  // extern "C"
