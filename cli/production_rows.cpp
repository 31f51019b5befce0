#include "production_rows.h"

#include <cstdlib>
#include <span>

#include "chip_record.h"
#include "front/image_checksum.h"
#include "front/result_texts.h"
#include "line_rows.h"
#include "online_serial.h"
#include "operations.h"
#include "parts.h"
#include "record/image_digest.h"
#include "record/record_location.h"
#include "usage.h"
#include "writer_probe.h"

namespace tolvarex::cli {

std::optional<std::string> RecordPath(const Globals& g) {
  if (g.noRecord) return std::nullopt;
#if !TOLVAREX_WITH_RECORD
  // Asked for by name, its absence is said; by default this build simply keeps none.
  if (!g.recordPath.empty() || std::getenv("TOLVAREX_RECORD") != nullptr) {
    Usage("this build keeps no production record (it has no SQLite)");
  }
  return std::nullopt;
#endif
  if (!g.recordPath.empty()) return g.recordPath;
  if (const char* env = std::getenv("TOLVAREX_RECORD"); env != nullptr && *env != '\0') {
    return record::RecordPathFrom(env);
  }
  return record::DefaultRecordPath();
}

std::unique_ptr<record::ProductionRecord> OpenRecordOrFail(
    const std::string& path, record::ProductionRecord::Access access) {
  std::string error;
  auto opened = record::ProductionRecord::Open(path, access, &error);
  if (!opened) {
    Usage("production record " + error +
          (access == record::ProductionRecord::Access::kAppend
               ? " (--record FILE names another, --no-record runs without)"
               : ""));
  }
  return opened;
}

std::string ToolVersion() { return std::string("tolvarex ") + TOLVAREX_CLI_VERSION; }

void NoteRow(Run& run, const Operation& op, const Record& record,
             std::optional<uint32_t> serialNumber) {
  if (!run.record) return;
  // Asked before the first operation: after an unplug the writer would no longer be listed.
  if (!run.writer)
    run.writer = record::CurrentWriter(run.globals.writerPath, run.globals.writerSerial);
  run.note = RowNote{&op, &record, serialNumber};
}

void AppendNotedRow(Run& run, int32_t code, double ms) {
  if (!run.note || !run.record) return;
  const RowNote note = *run.note;
  run.note.reset();
  const WriterContext& ctx = note.record->ctx;
  record::RecordRow row;
  row.station = run.station;
  row.writerPath = run.writer ? run.writer->path : "";
  row.writerSerial = run.writer ? run.writer->serial : "";
  if (ctx.PartIndex >= 0 && ctx.PartIndex < Parts().count)
    row.part = Parts().rows[ctx.PartIndex].Name;
  row.operation = note.op->name;
  if (note.op->withImage && ctx.ImageData != nullptr) {
    row.imageChecksum = front::ImageChecksum(std::span(ctx.ImageData, ctx.ImageLength));
    row.imageName = ctx.ImageName;
    // A file's image is named as loaded, before serial bytes; a dump by what it read.
    row.imageSha256 = !note.record->loadedSha256.empty()
                          ? note.record->loadedSha256
                          : record::ImageSha256(std::span(ctx.ImageData, ctx.ImageLength));
  }
  row.releaseName = note.record->releaseName;
  // A number drawn from the line server is settled by the row of the chip's last operation:
  // the server learns from that row, once, whether the chip carries it.
  if (!note.record->serialSeries.empty() && note.serialNumber &&
      (code != TVX_RESULT_SUCCESS || note.op == &kVerify)) {
    row.serialSeries = note.record->serialSeries;
    const bool nothingWritten =
        note.op == &kErase || (note.op == &kProgram && FailedBeforeWriting(code));
    row.serialOutcome = code == TVX_RESULT_SUCCESS ? "written"
                        : nothingWritten           ? "returned"
                                                   : "spent";
  }
  row.serialNumber = note.serialNumber;
  if (note.serialNumber) row.serialText = note.record->serialText;
  row.operatorName = run.operatorName;
  row.toolVersion = ToolVersion();
  row.libraryVersion = LibraryVersion();
  row.resultCode = code;
  row.resultText = front::RowResultText(code);
  row.milliseconds = static_cast<int64_t>(ms + 0.5);
  std::string error;
  if (run.lineConninfo && !PrepareLineRow(row, &error)) {
    // Kept here all the same: a row that only this PC holds is better than none.
    run.log->Error("line server: " + error);
  }
  if (!run.record->Append(row, &error)) {
    run.rowLost = true;
    run.log->Error("production record: " + error);
    return;
  }
  SendRunRows(run);
}

}  // namespace tolvarex::cli
