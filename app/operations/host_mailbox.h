#pragma once
// Hands host-hook requests from a worker thread to the window's thread, which is busy polling
// the Status cell and must be the one that shows any window.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "host_request.h"

namespace tolvarex::app {

class HostMailbox {
 public:
  HostMailbox() = default;
  HostMailbox(const HostMailbox&) = delete;
  HostMailbox& operator=(const HostMailbox&) = delete;

  // Worker side: queues the request, calls onQueued (to wake the window's thread; only now
  // can a wake-up find the request), and blocks until Serve has answered it.
  [[nodiscard]] HostAnswer Post(HostRequest request, const std::function<void()>& onQueued = {});

  // Window side: answers every request waiting now, oldest first; returns how many. Safe to
  // re-enter from a nested event loop of a dialog shown while answering.
  int Serve(HostQuestions& ui);

  [[nodiscard]] bool HasWaiting() const;

 private:
  struct Slot {
    HostRequest request;
    HostAnswer answer;
    bool answered = false;
  };

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<Slot*> waiting_;
};

}  // namespace tolvarex::app
