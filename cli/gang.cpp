/*
 * Turns a gang writer back into its printable label, parses the writer specs of the command line,
 * and appends the production-record row for a chip whose child process ended mid-operation.
 * ParseGangWriter fills a GangWriter from a spec. Label rebuilds the same kind:value text.
 * RecordCrashedChip uses that label to name a virtual writer in the row.
 */
#include "gang.h"

#include "front/result_texts.h"
#include "line_rows.h"
#include "parts.h"
#include "production_rows.h"
#include "record/production_record.h"
#include "record/record_location.h"
#include "writer_probe.h"

namespace tolvarex::cli {

// Gives back the text ParseGangWriter took, so "usb:ABC123" parsed and labelled is "usb:ABC123"
// again. The last return is reached only for a kind outside the enum.
std::string GangWriter::Label() const {
  switch (kind) {
    case Kind::Sim:
      return "sim:" + value;
    case Kind::UsbSerial:
      return "usb:" + value;
    case Kind::UsbPath:
      return "path:" + value;
  }
  return value;
}

// Splits at the first colon, so the value may hold colons: "sim:/tmp/a:b" gives kind sim and value
// "/tmp/a:b". With no colon, or nothing after it ("usb:"), the spec is refused. out.value is
// written before the kind is checked, and faults is never touched.
bool ParseGangWriter(const std::string& spec, GangWriter& out) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos || colon + 1 >= spec.size()) return false;
  const std::string kind = spec.substr(0, colon);
  out.value = spec.substr(colon + 1);
  if (kind == "sim") {
    out.kind = GangWriter::Kind::Sim;
  } else if (kind == "usb") {
    out.kind = GangWriter::Kind::UsbSerial;
  } else if (kind == "path") {
    out.kind = GangWriter::Kind::UsbPath;
  } else {
    return false;
  }
  return true;
}

bool RecordCrashedChip(const GangJob& job, const GangWriter& writer, const std::string& operation,
                       std::optional<uint32_t> serialNumber, int exitStatus, int64_t ms,
                       std::string* error) {
  // Without a production record there is no row to keep, and that counts as success.
  if (!job.recordPath) return true;
  const auto db = record::ProductionRecord::Open(*job.recordPath,
                                                 record::ProductionRecord::Access::kAppend, error);
  // A record that cannot be opened makes the call report false.
  if (!db) return false;
  record::RecordRow row;
  row.station = job.station.empty() ? record::StationName() : job.station;
  // What the writer is known by here: a virtual one poses under its label, a USB one is named
  // by the serial number or the path the command line gave.
  switch (writer.kind) {
    case GangWriter::Kind::Sim:
      row.writerPath = writer.Label();
      break;
    case GangWriter::Kind::UsbSerial:
      row.writerSerial = writer.value;
      break;
    case GangWriter::Kind::UsbPath:
      row.writerPath = writer.value;
      break;
  }
  row.part = Parts().rows[PartIndexFor(job.part)].Name;
  row.operation = operation;
  row.imageName = job.imageName;
  row.releaseName = job.releaseName;
  row.serialNumber = serialNumber;
  // The child's exit status (128 + signal for one that was killed) goes into the code. The text is
  // derived from that code, so this row reads like any other.
  row.resultCode = front::CrashedCode(exitStatus);
  row.resultText = front::RowResultText(row.resultCode);
  row.milliseconds = ms;
  row.operatorName = job.operatorName;
  row.toolVersion = ToolVersion();
  row.libraryVersion = LibraryVersion();
  // Kept here even without an identity; only the line server then lacks it.
  if (job.line) (void)PrepareLineRow(row, error);
  // The outcome is Append's alone; PrepareLineRow's result above does not change it.
  return db->Append(row, error);
}

}  // namespace tolvarex::cli
