#include "customer_setting_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <algorithm>
#include <cstring>

#include "dialog_units.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

constexpr int kMaxCharacters = 16;

// Keeps codes 33 to 126 of whatever reaches the edit (typed, pasted, dropped or composed) and
// drops the rest, moving the cursor back over what it dropped.
class PrintableAsciiFilter final : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& position) const override {
    QString kept;
    int cursor = position;
    for (qsizetype i = 0; i < input.size(); ++i) {
      const char16_t c = input[i].unicode();
      if (c >= 33 && c <= 126) {
        kept += input[i];
      } else if (i < position) {
        --cursor;
      }
    }
    input = kept;
    position = cursor;
    return Acceptable;
  }
};

}  // namespace

CCustomerSettingDlg::CCustomerSettingDlg(WriterContext& record, int32_t language, QWidget* parent)
    : QDialog(parent), record_(record) {
  const DialogUnits units = DialogUnits::ForFont(font());
  const QString caption = UiText(TextId::kCustomerString, language);
  setWindowTitle(caption);
  setFixedSize(units.ToPixels(0, 0, 200, 52).size());

  auto* label = PlaceControl<QLabel>(this, units, kCaptionLabel, 7, 10, 80, 10);
  label->setText(QStringLiteral("%1 : ").arg(caption));
  auto* edit = PlaceControl<QLineEdit>(this, units, kStringEdit, 90, 8, 100, 12);
  edit->setMaxLength(kMaxCharacters);
  // Byte for byte, so that a string loaded from a project comes back unchanged.
  const auto* stop =
      static_cast<const uint8_t*>(std::memchr(record.CustomerString, 0xFF, kMaxCharacters));
  const auto length = stop != nullptr ? stop - record.CustomerString : kMaxCharacters;
  edit->setText(QString::fromLatin1(reinterpret_cast<const char*>(record.CustomerString), length));
  // Set after the initial text, which is shown as the record holds it; the first edit then
  // leaves only codes 33 to 126.
  edit->setValidator(new PrintableAsciiFilter(edit));
  connect(edit, &QLineEdit::textChanged, this, &CCustomerSettingDlg::OnStringChanged);

  auto* ok = PlaceControl<QPushButton>(this, units, kOkButton, 75, 30, 50, 14);
  ok->setText(UiText(TextId::kOk, language));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CCustomerSettingDlg::OnStringChanged(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  std::memset(record_.CustomerString, 0xFF, sizeof record_.CustomerString);
  std::memcpy(record_.CustomerString, bytes.constData(),
              std::min<size_t>(bytes.size(), sizeof record_.CustomerString));
}

}  // namespace tolvarex::app
