#pragma once
// One host-hook call carried from the library's thread to the window's thread, and its answer.
#include <QString>
#include <optional>

namespace tolvarex::app {

class HostQuestions;

struct HostRequest {
  enum class Kind { AskYesNo, ShowError, ChooseSavePath };
  Kind kind = Kind::ShowError;
  QString text;  // question, message, or the save dialog's filter description
  QString filterPattern;
  QString defaultExtension;
};

struct HostAnswer {
  bool yes = false;
  std::optional<QString> path;
};

// Puts the request to the operator; must run on the window's thread.
[[nodiscard]] HostAnswer AnswerRequest(HostQuestions& ui, const HostRequest& request);

}  // namespace tolvarex::app
