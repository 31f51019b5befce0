// Any file given as a project: a result code, never a read outside the bytes.
#include <cstdint>
#include <cstdlib>

#include "project/avj_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriterContext ctx{};
  const int32_t code = tolvarex::ReadAvjFooter({data, size}, ctx);
  if (code != TVX_RESULT_SUCCESS &&
      (code < TVX_RESULT_AVJ_FOOTER_CHECKSUM || code > TVX_RESULT_AVJ_MARKER)) {
    std::abort();
  }
  return 0;
}
