#pragma once
// Refuses, at the keystroke, a serial text the record cannot hold as typed, and says why
// through a callback instead of changing what was typed.
#include <QValidator>
#include <functional>
#include <string>

#include "serial_text.h"

namespace tolvarex::app {

class SerialTextValidator : public QValidator {
  Q_OBJECT

 public:
  using Refused = std::function<void(front::SettingFix why)>;
  SerialTextValidator(std::string codePage, Refused refused, QObject* parent = nullptr)
      : QValidator(parent), codePage_(std::move(codePage)), refused_(std::move(refused)) {}

  State validate(QString& input, int& pos) const override;

 private:
  std::string codePage_;
  Refused refused_;
};

}  // namespace tolvarex::app
