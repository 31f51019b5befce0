// Any file as a project, through the exports a caller uses: LoadAVJFooter, then LoadAVJBuffer
// into a block of the length the footer named. Result codes only; the buffer load reads no
// more than that block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_file.h"
#include "project/record_text.h"
#include "tolvarex/tolvarex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = tolvarex::fuzz::WriteScratch(data, size, ".avj");
  WriterContext ctx{};
  ctx.PartIndex = -1;
  uint16_t status = 0;
  ctx.Status = &status;
  tolvarex::SetRecordText(ctx.ProjectPath, path);
  const int32_t code = LoadAVJFooter(&ctx);
  if (code != status) std::abort();
  if (code != TVX_RESULT_SUCCESS &&
      (code < TVX_RESULT_OPEN_FILE_ERROR || code > TVX_RESULT_AVJ_MARKER)) {
    std::abort();
  }
  if (code != TVX_RESULT_SUCCESS) return 0;
  // A good footer never claims more image than the file holds.
  if (ctx.ImageLength > size) std::abort();
  std::vector<uint8_t> image(ctx.ImageLength + 1, 0xA5);
  ctx.ImageData = image.data();
  const int32_t loaded = LoadAVJBuffer(&ctx);
  if (loaded != TVX_RESULT_SUCCESS) std::abort();
  if (image.back() != 0xA5) std::abort();
  if (std::memcmp(image.data(), data, ctx.ImageLength) != 0) std::abort();
  return 0;
}
