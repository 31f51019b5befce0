#include "line_uploads.h"

#include <utility>

namespace tolvarex::app {

LineUploads::LineUploads() : thread_([this] { Loop(); }) {}

LineUploads::~LineUploads() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool LineUploads::Send(const std::string& conninfo, std::vector<record::RecordRow> rows,
                       Done done) {
  {
    const std::lock_guard lock(mutex_);
    if (busy_) return false;
    busy_ = true;
    job_ = Job{conninfo, std::move(rows), std::move(done)};
  }
  wake_.notify_one();
  return true;
}

void LineUploads::Loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || job_.has_value(); });
      if (stop_) return;
      job = std::move(*job_);
      job_.reset();
    }
    // A changed setting names another server: the old connection is of no use for it.
    if (!station_ || station_->Conninfo() != job.conninfo) {
      station_ = std::make_unique<LineStation>(job.conninfo);
    }
    LineStation::Sent sent = station_->Upload(job.rows);
    {
      // Free before the outcome is told, so that whoever hears it may send again at once.
      const std::lock_guard lock(mutex_);
      busy_ = false;
    }
    job.done(std::move(sent));
  }
}

}  // namespace tolvarex::app
