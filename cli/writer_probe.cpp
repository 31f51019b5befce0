/*
 * Reports what can be learned about the writers without an export for the firmware version: the
 * library's own version, the writers SelectWriter lists, and the firmware judged from how a read
 * of the off-line mode info ends. ProbeFirmware returns early for the boot loader's product id, so
 * no session is opened on a writer in the boot loader.
 */
#include "writer_probe.h"

#include <algorithm>
#include <cstdio>

#include "chip_record.h"
#include "front/library_version.h"
#include "front/result_texts.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

constexpr uint16_t kBootLoaderProductId = 0x030B;

}  // namespace

std::string LibraryVersion() {
  uint32_t version = 0;
  GetDLLInfo(&version);
  return front::LibraryVersionText(version);
}

FirmwareProbe ProbeFirmware(uint16_t productId) {
  if (productId == kBootLoaderProductId) {
    return {0, false, "boot loader (updating)",
            "none running: the boot loader waits for an update"};
  }
  Record probe(-1);
  // A Record built with -1 provides the context the read needs; an empty info answer counts as
  // answering, the same as success.
  const int32_t code = ReadOffLineModeInfo(&probe.ctx);
  if (code == TVX_RESULT_SUCCESS || code == TVX_RESULT_INFO_EMPTY) {
    return {code, true, "answers", "the one Tolvarex_DLL " + LibraryVersion() + " carries"};
  }
  const std::string notReady = std::string("not ready: ") + front::ResultText(code);
  // The two update results mean the writer runs firmware other than the library's; any other code
  // is reported as no answer.
  switch (code) {
    case TVX_RESULT_UPDATE_DECLINED:
      return {code, false, notReady,
              "differs from the one Tolvarex_DLL " + LibraryVersion() + " carries (not updated)"};
    case TVX_RESULT_UPDATE_FAILED:
      return {code, false, notReady,
              "differs from the one Tolvarex_DLL " + LibraryVersion() + " carries (update failed)"};
    default:
      return {code, false, notReady, "unknown: the writer did not answer"};
  }
}

std::vector<TolvarexWriterInfo> PresentWriters(const Globals& g) {
  std::vector<TolvarexWriterInfo> rows(64);
  const int32_t count = SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), rows.data(),
                                     static_cast<int32_t>(rows.size()));
  // Clamping bounds the count SelectWriter returns to the 64 rows offered: -3 gives no rows, 70
  // gives 64.
  rows.resize(static_cast<size_t>(std::clamp<int32_t>(count, 0, 64)));
  return rows;
}

bool Selected(const Globals& g, const TolvarexWriterInfo& row) {
  // An empty option matches every row.
  return (g.writerPath.empty() || g.writerPath == row.Path) &&
         (g.writerSerial.empty() || g.writerSerial == row.Serial);
}

}  // namespace tolvarex::cli
