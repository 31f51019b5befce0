#include "production_record_sink.h"

#include "front/library_version.h"
#include "front/result_texts.h"
#include "ini_file.h"
#include "operation_window.h"
#include "record/image_digest.h"
#include "record/production_record.h"
#include "record/record_location.h"
#include "settings_file.h"

namespace tolvarex::app {

ProductionRecordSink::ProductionRecordSink() = default;
ProductionRecordSink::~ProductionRecordSink() = default;

std::optional<std::string> ProductionRecordSink::PathFromSettings() {
  return record::RecordPathFrom(
      IniFile(SettingsFilePath()).GetString(kSettingSection, "ProductionRecord", ""));
}

void ProductionRecordSink::Begin() {
  writer_.reset();
  // The window always uses the first writer found.
  if (PathFromSettings()) writer_ = record::CurrentWriter("", "");
}

std::string ProductionRecordSink::Add(OperationWindow& window, const char* operation, int32_t code,
                                      uint32_t milliseconds,
                                      const std::optional<SentImage>& image) {
  const auto path = PathFromSettings();
  if (!path) return {};
  std::string error;
  if (!record_ || path_ != *path) {
    record_.reset();
    record_ =
        record::ProductionRecord::Open(*path, record::ProductionRecord::Access::kAppend, &error);
    if (!record_) return error;
    path_ = *path;
  }
  const WriterContext& context = window.Record();
  record::RecordRow row;
  row.station = record::StationName();
  if (writer_) {
    row.writerPath = writer_->path;
    row.writerSerial = writer_->serial;
  }
  if (const BodyInfo* part = window.PartRow(context.PartIndex)) row.part = part->Name;
  row.operation = operation;
  if (image) {
    row.imageChecksum = image->checksum;
    row.imageSha256 = image->sha256;
    row.imageName = context.ImageName;
  }
  row.operatorName = IniFile(SettingsFilePath()).GetString(kSettingSection, "Operator", "");
  row.toolVersion = std::string("Tolvarex_AP ") + TOLVAREX_AP_VERSION;
  uint32_t library = 0;
  GetDLLInfo(&library);
  row.libraryVersion = front::LibraryVersionText(library);
  row.resultCode = code;
  row.resultText = front::RowResultText(code);
  row.milliseconds = milliseconds;
  if (!record_->Append(row, &error)) return error;
  return {};
}

}  // namespace tolvarex::app
