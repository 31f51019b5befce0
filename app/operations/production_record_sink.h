#pragma once
// The window's rows of the production record. The "ProductionRecord" setting turns it on:
// 1 for the user's default file, or the file's path; 0, empty or missing leaves it off. Read at
// every operation, so a changed setting counts from the next one.
//
// "LineServer" (a libpq connection string or service name, never with a password) sends the
// rows on to the line server as well: each is committed locally first, with an identity of its
// own and marked pending, and then uploaded on a thread of its own. Rows a server that is away
// did not take stay pending and go with a later row (or with tolvarex line sync).
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/writer_identity.h"

namespace tolvarex::record {
class ProductionRecord;
}

namespace tolvarex::app {

class LineUploads;
class OperationWindow;

class ProductionRecordSink {
 public:
  // note gets whole log lines about the line server, on the window's thread, as they arise:
  // some only once an upload has ended.
  explicit ProductionRecordSink(std::function<void(const std::string&)> note = {});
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

  // A serial number from the line server's series that went into the chip's image.
  struct SentSerial {
    std::string series;
    uint32_t number = 0;
    std::string text;
  };

  // One row for an operation of the window's record: its English log name, the part the window
  // shows, the image when the buffer went to the chip, the serial number it carried. Returns
  // why the row was not written, empty when it was or when the record is off.
  [[nodiscard]] std::string Add(OperationWindow& window, const char* operation, int32_t code,
                                uint32_t milliseconds, const std::optional<SentImage>& image,
                                const std::optional<SentSerial>& serial = std::nullopt);

  // The "LineSeries" setting: the series Program draws each chip's number from. nullopt when
  // unset. Set but unusable (no production record, whose row settles the number, or no usable
  // LineServer), error says why and the conninfo is "".
  struct SeriesSource {
    std::string conninfo;
    std::string series;
  };
  [[nodiscard]] std::optional<SeriesSource> SerialSeries(int32_t language, std::string* error);

 private:
  [[nodiscard]] static std::optional<std::string> PathFromSettings();
  // The LineServer setting when rows are to go there; "" when it is unset or refused (said
  // once per window).
  [[nodiscard]] std::string LineConninfo(int32_t language);
  // The record's pending rows to the upload thread, unless an upload is under way: then they
  // go once it has ended.
  void SendPending(const std::string& conninfo);
  // On the window's thread: what an upload stored is marked so, and why the rest wait is said.
  void Uploaded(const std::string& conninfo, const std::vector<std::string>& stored,
                const std::string& failure);

  std::string path_;
  std::unique_ptr<record::ProductionRecord> record_;
  std::optional<record::WriterIdentity> writer_;

  std::function<void(const std::string&)> note_;
  int32_t language_ = 0;
  bool refusalSaid_ = false;
  bool waitSaid_ = false;
  bool sending_ = false;
  // A row came while an upload was under way: the record is looked at again once it ends.
  bool sendAgain_ = false;
  std::string lineConninfo_;  // the server the latest row was meant for
  // Upload outcomes reach the window's thread through it; it goes after the upload thread, so
  // none arrives for a sink that is gone.
  std::unique_ptr<QObject> receiver_;
  std::unique_ptr<LineUploads> uploads_;
};

}  // namespace tolvarex::app
