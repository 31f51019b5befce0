#pragma once
// UiServices that answer from a script, so no test ever waits in a modal loop.
#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "ui_services.h"

class ScriptedUiServices final : public tolvarex::app::UiServices {
 public:
  // Answers are taken front first; an empty path or none left cancels, and a question with
  // no answer left says No.
  QStringList openAnswers;
  QStringList saveAnswers;
  // The filter left selected in each save dialog; none left picks the first.
  QStringList chosenFilterAnswers;
  std::deque<bool> yesNoAnswers;
  // Questions asked without a loop of their own wait here until the test answers them.
  std::deque<std::function<void(bool)>> pendingYesNo;
  // The texts waiting questions were given after they were asked, in order.
  QStringList rewordings;
  // Sets the controls of a modal dialog and accepts or rejects it; none rejects.
  std::function<void(QDialog&)> dialogScript;

  QStringList openFilters;
  QStringList saveFilters;
  QStringList messages;
  // The questions asked with No as their default, also in messages.
  QStringList confirmations;
  int dialogsRun = 0;
  int beeps = 0;

  std::optional<QString> GetOpenFileName(QWidget*, const QString& filter) override {
    openFilters << filter;
    return Take(openAnswers);
  }
  std::optional<QString> GetSaveFileName(QWidget*, const QString& filter, const QString&) override {
    saveFilters << filter;
    return Take(saveAnswers);
  }
  std::optional<QString> GetSaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                  const QString& suffix,
                                                  QString& chosenFilter) override {
    chosenFilter = chosenFilterAnswers.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0)
                                                 : chosenFilterAnswers.takeFirst();
    return GetSaveFileName(parent, filter, suffix);
  }
  void MessageBox(QWidget*, const QString& text, tolvarex::app::MessageIcon) override {
    messages << text;
  }
  bool AskYesNo(QWidget*, const QString& text) override {
    messages << text;
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
  bool Confirm(QWidget* parent, const QString& text) override {
    confirmations << text;
    return AskYesNo(parent, text);
  }
  Reword AskYesNoLater(QWidget*, const QString& text, std::function<void(bool)> answered) override {
    messages << text;
    auto waiting = std::make_shared<bool>(true);
    pendingYesNo.push_back([waiting, answered = std::move(answered)](bool yes) {
      *waiting = false;
      answered(yes);
    });
    return [this, waiting](const QString& reworded) {
      if (*waiting) rewordings << reworded;
    };
  }
  // Answers the oldest waiting question.
  void AnswerPending(bool yes) {
    if (pendingYesNo.empty()) qFatal("no question is waiting for an answer");
    auto answered = std::move(pendingYesNo.front());
    pendingYesNo.pop_front();
    answered(yes);
  }
  int RunDialog(QDialog& dialog) override {
    ++dialogsRun;
    if (dialogScript) {
      dialogScript(dialog);
    } else {
      dialog.reject();
    }
    return dialog.result();
  }
  void Beep() override { ++beeps; }

 private:
  static std::optional<QString> Take(QStringList& answers) {
    if (answers.isEmpty()) return std::nullopt;
    const QString answer = answers.takeFirst();
    if (answer.isEmpty()) return std::nullopt;
    return answer;
  }
};
