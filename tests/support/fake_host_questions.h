/*
 * Answers the host's questions with preset values in tests. Each call appends a tagged text, such
 * as "ask:" plus the question, to asked and the calling thread's id to threads. It then returns
 * yes or path.
 */
#pragma once
#include <QString>
#include <optional>
#include <thread>
#include <vector>

#include "host_questions.h"
#include "qstring_print.h"

namespace tolvarex::app {

// Answers with fixed values and notes what was asked and on which thread.
class FakeHostQuestions : public HostQuestions {
 public:
  bool yes = false;
  std::optional<QString> path;
  std::vector<QString> asked;
  std::vector<std::thread::id> threads;

  bool AskYesNo(const QString& text) override {
    Note(QStringLiteral("ask:") + text);
    return yes;
  }
  void ShowError(const QString& text) override { Note(QStringLiteral("error:") + text); }
  std::optional<QString> ChooseSavePath(const QString& description, const QString& pattern,
                                        const QString& extension) override {
    Note(QStringLiteral("save:") + description + u'|' + pattern + u'|' + extension);
    return path;
  }

 private:
  // Both vectors grow together, so index i of each describes the same call and the thread it ran
  // on.
  void Note(const QString& what) {
    asked.push_back(what);
    threads.push_back(std::this_thread::get_id());
  }
};

}  // namespace tolvarex::app
