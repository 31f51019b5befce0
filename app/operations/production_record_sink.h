#pragma once
// The window's rows of the production record. The "ProductionRecord" setting turns it on:
// 1 for the user's default file, or the file's path; 0, empty or missing leaves it off. Read at
// every operation, so a changed setting counts from the next one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "record/writer_identity.h"

namespace tolvarex::record {
class ProductionRecord;
}

namespace tolvarex::app {

class OperationWindow;

class ProductionRecordSink {
 public:
  ProductionRecordSink();
  ~ProductionRecordSink();
  ProductionRecordSink(const ProductionRecordSink&) = delete;
  ProductionRecordSink& operator=(const ProductionRecordSink&) = delete;

  // Before an operation: notes the writer it will use while it is still there to be listed
  // (after an unplug it no longer is). Nothing when the record is off.
  void Begin();

  // What of the buffer went to the chip: its byte sum and its SHA-256.
  struct SentImage {
    uint16_t checksum = 0;
    std::string sha256;
  };

  // One row for an operation of the window's record: its English log name, the part the window
  // shows, the image when the buffer went to the chip. Returns why the row was not written,
  // empty when it was or when the record is off.
  [[nodiscard]] std::string Add(OperationWindow& window, const char* operation, int32_t code,
                                uint32_t milliseconds, const std::optional<SentImage>& image);

 private:
  [[nodiscard]] static std::optional<std::string> PathFromSettings();

  std::string path_;
  std::unique_ptr<record::ProductionRecord> record_;
  std::optional<record::WriterIdentity> writer_;
};

}  // namespace tolvarex::app
