/*
 * Installs host hooks for the object's lifetime: AskYesNo records each question and returns the
 * constructor's fixed answer, ShowError records each message. The hooks carry this as User, so
 * copying is deleted, and the destructor removes the hooks.
 */
#pragma once
// Answers the library's questions in tests and records what it asked and showed.
#include <string>
#include <vector>

#include "host/host_hooks.h"

namespace tolvarex::testing {

class HostAnswers {
 public:
  explicit HostAnswers(bool answerYes) : answerYes_(answerYes) {
    hooks_.User = this;
    hooks_.AskYesNo = [](void* user, const char* text) -> int32_t {
      auto* self = static_cast<HostAnswers*>(user);
      self->questions.emplace_back(text);
      return self->answerYes_ ? 1 : 0;
    };
    hooks_.ShowError = [](void* user, const char* text) {
      static_cast<HostAnswers*>(user)->errors.emplace_back(text);
    };
    host::SetHooks(&hooks_);
  }
  ~HostAnswers() { host::SetHooks(nullptr); }
  HostAnswers(const HostAnswers&) = delete;
  HostAnswers& operator=(const HostAnswers&) = delete;

  std::vector<std::string> questions;
  std::vector<std::string> errors;

 private:
  bool answerYes_;
  TolvarexHostHooks hooks_{};
};

}  // namespace tolvarex::testing
