/*
 * Carries the library's host questions from worker threads to the thread that answers them. Post
 * puts a pointer to a slot on the caller's stack into the queue, calls onQueued, and blocks until
 * that slot is answered. Serve takes slots in order, answers each through AnswerRequest, and wakes
 * the waiters. Because Post returns only after its slot has been answered, the queued pointer
 * stays valid while it waits.
 */
#include "host_mailbox.h"

#include "host_questions.h"

namespace tolvarex::app {

HostAnswer AnswerRequest(HostQuestions& ui, const HostRequest& request) {
  // Left as is for ShowError, so yes is false and path is empty.
  HostAnswer answer;
  switch (request.kind) {
    case HostRequest::Kind::AskYesNo:
      answer.yes = ui.AskYesNo(request.text);
      break;
    case HostRequest::Kind::ShowError:
      ui.ShowError(request.text);
      break;
    case HostRequest::Kind::ChooseSavePath:
      answer.path =
          ui.ChooseSavePath(request.text, request.filterPattern, request.defaultExtension);
      break;
  }
  return answer;
}

HostAnswer HostMailbox::Post(HostRequest request, const std::function<void()>& onQueued) {
  Slot slot{std::move(request), {}, false};
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(&slot);
  }
  if (onQueued) onQueued();
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups; notify_all wakes every poster, and each one
  // checks only its own slot.
  answered_.wait(lock, [&] { return slot.answered; });
  return std::move(slot.answer);
}

int HostMailbox::Serve(HostQuestions& ui) {
  int served = 0;
  for (;;) {
    Slot* slot = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) return served;
      slot = waiting_.front();
      waiting_.pop_front();
    }
    // Unlocked while the operator answers: a dialog's nested loop may serve the next one.
    HostAnswer answer = AnswerRequest(ui, slot->request);
    {
      std::lock_guard lock(mutex_);
      slot->answer = std::move(answer);
      slot->answered = true;
    }
    // Notified after the lock is released, so a woken poster can take the mutex at once.
    answered_.notify_all();
    ++served;
  }
}

bool HostMailbox::HasWaiting() const {
  std::lock_guard lock(mutex_);
  return !waiting_.empty();
}

}  // namespace tolvarex::app
