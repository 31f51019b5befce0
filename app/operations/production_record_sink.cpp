/*
 * Writes one row per finished operation into the production record file the settings name. When a
 * line server is set, it also sends the record's pending rows on LineUploads' thread, and each
 * result comes back by a queued call on receiver_. Settings are read again on every call, so a
 * changed path reopens the record and a changed server is used by the next send. Each note to
 * note_ (a refused server setting, rows left waiting) is said at most once per sink.
 */
#include "production_record_sink.h"

#include <utility>

#include "front/library_version.h"
#include "front/program_outcome.h"
#include "front/result_texts.h"
#include "ini_file.h"
#include "language_texts.h"
#include "line_station.h"
#include "line_uploads.h"
#include "log_format.h"
#include "operation_window.h"
#include "record/image_digest.h"
#include "record/production_record.h"
#include "record/record_location.h"
#include "record/record_time.h"
#include "settings_file.h"

namespace tolvarex::app {

ProductionRecordSink::ProductionRecordSink(std::function<void(const std::string&)> note)
    : note_(std::move(note)), receiver_(std::make_unique<QObject>()) {}

// The upload thread is joined before the receiver goes (members go in reverse order).
ProductionRecordSink::~ProductionRecordSink() = default;

// Read afresh on each call; nullopt means no record, and Add then writes nothing.
std::optional<std::string> ProductionRecordSink::PathFromSettings() {
  return record::RecordPathFrom(
      IniFile(SettingsFilePath()).GetString(kSettingSection, "ProductionRecord", ""));
}

void ProductionRecordSink::Begin() {
  // Reset first so that, with the record off, rows never carry the writer of an earlier Begin.
  writer_.reset();
  // The window always uses the first writer found.
  if (PathFromSettings()) writer_ = record::CurrentWriter("", "");
}

std::string ProductionRecordSink::LineConninfo(int32_t language) {
  std::string conninfo = IniFile(SettingsFilePath()).GetString(kSettingSection, "LineServer", "");
  // An empty LineServer turns uploads off; callers take "" as no server.
  if (conninfo.empty()) return {};
  // The refusal's text never repeats the setting: it may hold a password.
  if (const std::string refusal = LineStation::Refusal(conninfo); !refusal.empty()) {
    // Said once per sink, not on every operation that reads the setting.
    if (!refusalSaid_ && note_) {
      refusalSaid_ = true;
      note_(FormatText(Text(TextId::kLineServerSettingRefused, language), refusal.c_str()));
    }
    return {};
  }
  return conninfo;
}

std::optional<ProductionRecordSink::SeriesSource> ProductionRecordSink::SerialSeries(
    int32_t language, std::string* error) {
  std::string series = IniFile(SettingsFilePath()).GetString(kSettingSection, "LineSeries", "");
  if (series.empty()) return std::nullopt;
  // Example: LineSeries=A with no ProductionRecord gives {"" , "A"} and sets *error, so error must
  // be non-null whenever a series is set.
  SeriesSource source{LineConninfo(language), series};
  if (!PathFromSettings() || source.conninfo.empty()) {
    source.conninfo.clear();
    *error =
        "LineSeries needs the production record (ProductionRecord=) and the line server "
        "(LineServer=): the chip's row tells the server what became of its number";
  }
  return source;
}

std::string ProductionRecordSink::Add(OperationWindow& window, const char* operation, int32_t code,
                                      uint32_t milliseconds, const std::optional<SentImage>& image,
                                      const std::optional<SentSerial>& serial) {
  const auto path = PathFromSettings();
  if (!path) return {};
  std::string error;
  // Opened on first use and again when the path changes; the old file is released before the new
  // one opens.
  if (!record_ || path_ != *path) {
    record_.reset();
    record_ =
        record::ProductionRecord::Open(*path, record::ProductionRecord::Access::kAppend, &error);
    // path_ stays as it was, so the next Add tries to open again.
    if (!record_) return error;
    path_ = *path;
  }
  // Kept for the wait note, which Uploaded says later.
  language_ = window.LanguageFlag();
  const WriterContext& context = window.Record();
  record::RecordRow row;
  row.station = record::StationName();
  if (writer_) {
    row.writerPath = writer_->path;
    row.writerSerial = writer_->serial;
  }
  // The part name is filled only when PartRow knows the index; -1 gives no row.
  if (const BodyInfo* part = window.PartRow(context.PartIndex)) row.part = part->Name;
  row.operation = operation;
  if (image) {
    row.imageChecksum = image->checksum;
    row.imageSha256 = image->sha256;
    row.imageName = context.ImageName;
  }
  row.releaseName = window.ReleaseName();
  // The serial's outcome follows from the operation's code.
  if (serial) {
    row.serialSeries = serial->series;
    row.serialNumber = serial->number;
    row.serialText = serial->text;
    row.serialOutcome = front::SerialOutcomeOf(code);
  }
  row.operatorName = IniFile(SettingsFilePath()).GetString(kSettingSection, "Operator", "");
  row.toolVersion = std::string("Tolvarex_AP ") + TOLVAREX_AP_VERSION;
  uint32_t library = 0;
  GetDLLInfo(&library);
  row.libraryVersion = front::LibraryVersionText(library);
  row.resultCode = code;
  row.resultText = front::RowResultText(code);
  row.milliseconds = milliseconds;
  const std::string conninfo = LineConninfo(language_);
  if (!conninfo.empty()) {
    // The time is fixed now so that the local row and the server's one say the same.
    row.rowUid = LineStation::NewRowUid();
    // A row without a uid is not marked pending.
    row.pending = !row.rowUid.empty();
    row.time = record::UtcNow();
  }
  // A row that could not be appended is not sent either.
  if (!record_->Append(row, &error)) return error;
  if (!conninfo.empty()) {
    // Remembered for the send that Uploaded repeats.
    lineConninfo_ = conninfo;
    SendPending(conninfo);
  }
  return {};
}

void ProductionRecordSink::SendPending(const std::string& conninfo) {
  // One upload at a time: a request during a send is kept in sendAgain_ and made when that send
  // ends.
  if (sending_) {
    sendAgain_ = true;
    return;
  }
  // Read whole before any is sent: the marks come back later, while the window goes on.
  std::vector<record::RecordRow> rows;
  std::string error;
  if (!record_->ForEachPending(
          [&rows](const record::RecordRow& row) {
            rows.push_back(row);
            return true;
          },
          &error) ||
      rows.empty()) {
    // A read failure or no pending rows leaves sending_ false and starts nothing.
    return;
  }
  if (!uploads_) uploads_ = std::make_unique<LineUploads>();
  QObject* receiver = receiver_.get();
  sending_ =
      uploads_->Send(conninfo, std::move(rows), [this, receiver, conninfo](LineStation::Sent sent) {
        // The callback runs on the upload thread; the queued call moves Uploaded to receiver_'s
        // thread, and Qt drops it if receiver_ is already gone.
        QMetaObject::invokeMethod(
            receiver,
            [this, conninfo, sent = std::move(sent)] {
              Uploaded(conninfo, sent.stored, sent.failure);
            },
            Qt::QueuedConnection);
      });
}

void ProductionRecordSink::Uploaded(const std::string& conninfo,
                                    const std::vector<std::string>& stored,
                                    const std::string& failure) {
  // Cleared first so that the SendPending below can start.
  sending_ = false;
  std::string error;
  for (const std::string& uid : stored) {
    // A row stored there and still pending here is found stored already next time.
    if (record_ && !record_->MarkStored(uid, &error)) break;
  }
  // Said once per sink, naming the server, the failure and the record's path.
  if (!failure.empty() && !waitSaid_ && note_ && record_) {
    waitSaid_ = true;
    note_(FormatText(Text(TextId::kLineRowsWait, language_),
                     LineStation::Describe(conninfo).c_str(), failure.c_str(),
                     record_->Path().c_str()));
  }
  if (sendAgain_ && record_) {
    sendAgain_ = false;
    // To the server the latest row was meant for: the setting may have changed meanwhile.
    SendPending(lineConninfo_);
  }
}

}  // namespace tolvarex::app
