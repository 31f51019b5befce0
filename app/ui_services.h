#pragma once
// Everything the program asks the operator through a system dialog, behind one interface so
// tests answer it without a modal loop.
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tolvarex::app {

enum class MessageIcon { kInformation, kStop };

class UiServices {
 public:
  virtual ~UiServices() = default;

  // filter uses the Qt form "Description (*.a *.b);;Other (*)". nullopt when cancelled.
  [[nodiscard]] virtual std::optional<QString> GetOpenFileName(QWidget* parent,
                                                               const QString& filter) = 0;
  // Asks before an existing file is replaced; defaultSuffix is added to a name without one.
  [[nodiscard]] virtual std::optional<QString> GetSaveFileName(QWidget* parent,
                                                               const QString& filter,
                                                               const QString& defaultSuffix) = 0;
  // As GetSaveFileName; chosenFilter receives the filter the operator left selected (the
  // first one unless the dialog tells otherwise).
  [[nodiscard]] virtual std::optional<QString> GetSaveFileNameAndFilter(
      QWidget* parent, const QString& filter, const QString& defaultSuffix, QString& chosenFilter) {
    chosenFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return GetSaveFileName(parent, filter, defaultSuffix);
  }
  virtual void MessageBox(QWidget* parent, const QString& text, MessageIcon icon) = 0;
  [[nodiscard]] virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
  // A Yes/No question before what cannot be undone: No is the default button, so a stray Enter
  // or Space leaves things as they are.
  [[nodiscard]] virtual bool Confirm(QWidget* parent, const QString& text) {
    return AskYesNo(parent, text);
  }
  // Gives a question that is still waiting a new text, when what it asks about has changed
  // under it; once the question is answered it does nothing.
  using Reword = std::function<void(const QString& text)>;
  // Asks without a loop of its own and returns at once; answered gets Yes (true) or No later,
  // from the event loop that is running anyway. For questions asked while an operation's loop
  // must go on serving the writer and the bar.
  virtual Reword AskYesNoLater(QWidget* parent, const QString& text,
                               std::function<void(bool)> answered) {
    answered(AskYesNo(parent, text));
    return [](const QString&) {};
  }
  // Runs a modal dialog and returns its QDialog::DialogCode.
  virtual int RunDialog(QDialog& dialog) = 0;
  virtual void Beep() = 0;
};

// The real dialogs. The file dialogs open in the folder the last one was left in.
class QtUiServices final : public UiServices {
 public:
  std::optional<QString> GetSaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                  const QString& defaultSuffix,
                                                  QString& chosenFilter) override;
  std::optional<QString> GetOpenFileName(QWidget* parent, const QString& filter) override;
  std::optional<QString> GetSaveFileName(QWidget* parent, const QString& filter,
                                         const QString& defaultSuffix) override;
  void MessageBox(QWidget* parent, const QString& text, MessageIcon icon) override;
  bool AskYesNo(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& text) override;
  Reword AskYesNoLater(QWidget* parent, const QString& text,
                       std::function<void(bool)> answered) override;
  int RunDialog(QDialog& dialog) override;
  void Beep() override;

 private:
  QString lastFolder_;
};

}  // namespace tolvarex::app
