// Any bytes read back from the writer's off-line store: a result code, and the record's
// part index stays a catalogue row or none.
#include <cstdint>
#include <cstdlib>

#include "core/catalogue.h"
#include "exports/offline_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int32_t start : {-1, 0, 3}) {
    WriterContext ctx{};
    ctx.PartIndex = start;
    const int32_t code = tolvarex::ApplyOfflineRecord({data, size}, ctx);
    // 104: fewer bytes than a read-back returns.
    if (code != TVX_RESULT_SUCCESS && code != TVX_RESULT_FAIL && code != TVX_RESULT_READ_ERROR &&
        code != TVX_RESULT_INFO_EMPTY && code != TVX_RESULT_CHECKSUM_ERROR) {
      std::abort();
    }
    if (ctx.PartIndex != start && tolvarex::PartAt(ctx.PartIndex) == nullptr) std::abort();
  }
  return 0;
}
