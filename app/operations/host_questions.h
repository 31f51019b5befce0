#pragma once
// What the library may ask of the operator; answered on the window's thread only.
#include <QString>
#include <optional>

namespace tolvarex::app {

class HostQuestions {
 public:
  virtual ~HostQuestions() = default;
  // Yes/No question; true for Yes.
  virtual bool AskYesNo(const QString& text) = 0;
  // Stop-icon message.
  virtual void ShowError(const QString& text) = 0;
  // Save dialog; nullopt when the operator cancels.
  virtual std::optional<QString> ChooseSavePath(const QString& filterDescription,
                                                const QString& filterPattern,
                                                const QString& defaultExtension) = 0;
};

}  // namespace tolvarex::app
