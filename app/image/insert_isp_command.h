#pragma once
// The "Insert ISP-code" command after its dialog: the code buffer goes into a block of the
// part's flash size, the library places the loader, and on success the caller gets the new
// buffer and the "File Path" text. Nothing here touches a window.
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

struct IspInsertResult {
  int32_t code = TVX_RESULT_FAIL;
  // On 101 the grown image; otherwise the buffer as it was.
  std::vector<uint8_t> buffer;
  // On 101: IspName when the buffer was empty before, else "Mixed file".
  QString filePath;
};

// The library call; tests put a catalogue stand-in behind it.
using IspInserter = std::function<int32_t(WriterContext*)>;

// Runs the insertion for the record's part (IspSource and IspName as the dialog left them).
// On 101 IspName keeps only its last path component ('/' or '\\'); on any other result the
// buffer and the record's option fields are unchanged. ImageData is cleared before returning.
[[nodiscard]] IspInsertResult InsertIspCode(WriterContext& record, uint32_t flashSize,
                                            std::span<const uint8_t> buffer,
                                            const IspInserter& insert = ::InsertISPcode);

}  // namespace tolvarex::app
