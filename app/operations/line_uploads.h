#pragma once
// The thread the window's rows leave on for the line server. A server that is away costs the
// connection's whole time-out per try; on the window's thread that would freeze it between two
// chips, so every upload runs here and its outcome is handed back.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line_station.h"
#include "record/record_row.h"

namespace tolvarex::app {

class LineUploads {
 public:
  // Told on the upload thread, once per accepted Send.
  using Done = std::function<void(LineStation::Sent)>;

  LineUploads();
  // Waits for the upload under way, which the connection's time-out bounds.
  ~LineUploads();
  LineUploads(const LineUploads&) = delete;
  LineUploads& operator=(const LineUploads&) = delete;

  // Uploads rows to the server conninfo names, in order. One upload at a time: false, and
  // nothing done, while the last one has not told its outcome yet.
  bool Send(const std::string& conninfo, std::vector<record::RecordRow> rows, Done done);

 private:
  struct Job {
    std::string conninfo;
    std::vector<record::RecordRow> rows;
    Done done;
  };
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool busy_ = false;
  std::optional<Job> job_;
  // Touched by the upload thread only: the connection is kept from one upload to the next.
  std::unique_ptr<LineStation> station_;
  std::thread thread_;
};

}  // namespace tolvarex::app
