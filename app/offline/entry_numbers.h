#pragma once
// Numbers typed into the dialogs' edits: leading digits count, the rest is ignored, as the
// C library's strtoul reads them.
#include <QString>
#include <cstdint>

namespace tolvarex::app {

// Empty or no leading digit gives 0; values past 32 bits stay at 0xFFFFFFFF.
[[nodiscard]] inline uint32_t ReadDecimal(const QString& text) {
  uint64_t v = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') break;
    v = v * 10 + static_cast<uint64_t>(c.unicode() - u'0');
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

// Empty or no leading hex digit gives 0; values past 32 bits stay at 0xFFFFFFFF.
[[nodiscard]] inline uint32_t ReadHex(const QString& text) {
  uint64_t v = 0;
  for (const QChar c : text) {
    const int d = (c >= u'0' && c <= u'9')   ? c.unicode() - u'0'
                  : (c >= u'a' && c <= u'f') ? c.unicode() - u'a' + 10
                  : (c >= u'A' && c <= u'F') ? c.unicode() - u'A' + 10
                                             : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace tolvarex::app
