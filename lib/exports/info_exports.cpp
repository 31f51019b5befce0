// GetDLLInfo, GetBodyInfo and the host-hook registration.
#include <array>

#include "core/catalogue.h"
#include "host/host_hooks.h"
#include "tolvarex/tolvarex.h"
#include "tolvarex_version.h"

namespace {

// The table the program reads; refilled by every GetBodyInfo call, never moved or freed.
std::array<BodyInfo, tolvarex::kPartCount> g_bodyInfo{};

}  // namespace

extern "C" {

TOLVAREX_API int32_t GetDLLInfo(uint32_t* version) {
  if (version != nullptr) {
    *version = (static_cast<uint32_t>(TOLVAREX_VERSION_MAJOR & 0xFF) << 24) |
               (static_cast<uint32_t>(TOLVAREX_VERSION_MINOR & 0xFF) << 16) |
               (static_cast<uint32_t>(TOLVAREX_VERSION_PATCH & 0xFF) << 8) |
               static_cast<uint32_t>(TOLVAREX_VERSION_TWEAK & 0xFF);
  }
  return 0;
}

TOLVAREX_API int32_t GetBodyInfo(const BodyInfo** table) {
  const auto& rows = tolvarex::PartRows();
  for (size_t i = 0; i < rows.size(); ++i) tolvarex::FillBodyInfo(rows[i], g_bodyInfo[i]);
  if (table != nullptr) *table = g_bodyInfo.data();
  return static_cast<int32_t>(rows.size());
}

TOLVAREX_API void SetHostHooks(const TolvarexHostHooks* hooks) { tolvarex::host::SetHooks(hooks); }

}  // extern "C"
