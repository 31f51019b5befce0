/*
 * Builds the off-line mode settings dialog and keeps it in step with the owner's record: each
 * field and check box writes its value into owner_.Record() as it changes, so there is no separate
 * apply step and Cancel does not undo those writes. The constructor connects the handlers before
 * it fills the fields, so each handler runs once on the stored values, and it attaches the serial
 * text validator only afterwards. The start address is fitted through front::FitSerialAddress
 * while typing, on leaving the field and on OK. Read Info asks the owner for the writer's record
 * and shows it in CReadInfoDlg when the read succeeds.
 */
#include "offline_mode_dlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <algorithm>
#include <vector>

#include "control_ids.h"
#include "dialog_units.h"
#include "entry_numbers.h"
#include "hex_digit_filter.h"
#include "offline_dialog_owner.h"
#include "read_info_dlg.h"
#include "serial_text.h"
#include "serial_text_validator.h"
#include "ui_text.h"
#include "upper_case_edit.h"

namespace tolvarex::app {
namespace {

// Eight upper-case hex digits, zero-padded and without a prefix: 0x1F0 gives "000001F0". The hex
// fields show this form, and OnStartAddressLeft compares against it.
QString Hex8(uint32_t v) { return QString::asprintf("%08X", v); }

// Parents the widget, names it by its numeric id unless the id is 0, and converts its rectangle
// from dialog units with the parent's font. It returns the same pointer with its concrete type, so
// callers can keep it.
template <typename W>
W* Place(QWidget* parent, int id, int x, int y, int w, int h, W* widget) {
  widget->setParent(parent);
  if (id != 0) widget->setObjectName(QString::number(id));
  widget->setGeometry(DialogUnits::ForFont(parent->font()).ToPixels(x, y, w, h));
  return widget;
}

// An upper-case edit without border inside a bordered frame that shows the "0x" prefix; the
// edit keeps the rectangle it is placed at.
UpperCaseEdit* HexField(QWidget* parent, int id, int x, int y, int w, int h) {
  // The frame extends 9 units left of the edit, 2 above, 2 right and 1 below, which leaves room
  // for the prefix on its left. The edit is a sibling created after the frame, so it lies on top
  // of it.
  auto* frame = Place(parent, 0, x - 9, y - 2, w + 11, h + 3, new QFrame);
  frame->setFrameShape(QFrame::StyledPanel);
  auto* prefix = new QLabel(QStringLiteral("0x"), frame);
  prefix->setGeometry(DialogUnits::ForFont(parent->font()).ToPixels(1, 2, 8, h - 1));
  auto* edit = Place(parent, id, x, y, w, h, new UpperCaseEdit);
  edit->setFrame(false);
  return edit;
}

// Sets or clears the mask bits: flags 0x02 with mask 0x01 gives 0x03 when on and 0x02 when off.
// The cast narrows the int that ~mask promotes to.
void SetBit(uint8_t& flags, uint8_t mask, bool on) {
  flags = static_cast<uint8_t>(on ? (flags | mask) : (flags & ~mask));
}

}  // namespace

COffLineModeDlg::COffLineModeDlg(OfflineDialogOwner& owner, QWidget* parent)
    : QDialog(parent), owner_(owner), codePage_(owner.AnsiCodePage()) {
  info_.PartIndex = -1;
  // Status points at infoStatus_, a member of this dialog, so info_ is usable only while the
  // dialog lives.
  info_.Status = &infoStatus_;

  const int flag = owner_.LanguageFlag();
  setFixedSize(DialogUnits::ForFont(font()).ToPixels(0, 0, 181, 183).size());
  setWindowTitle(UiText(TextId::kOffLineModeSetting, flag));

  Place(this, ids::kMaxCounterGroup, 7, 7, 167, 37,
        new QGroupBox(UiText(TextId::kMaxCounter, flag)));
  maxCounter_ = Place(this, ids::kMaxCounter, 17, 20, 146, 14, new QLineEdit);
  maxCounter_->setAlignment(Qt::AlignHCenter);
  maxCounter_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), maxCounter_));

  Place(this, ids::kSerialGroup, 7, 48, 167, 105,
        new QGroupBox(UiText(TextId::kSerialNumber, flag)));
  enableSerial_ = Place(this, ids::kSerialEnable, 17, 61, 145, 10,
                        new QCheckBox(UiText(TextId::kEnableSerialNumber, flag)));
  autoIncrement_ = Place(this, ids::kSerialAutoIncrement, 17, 75, 145, 10,
                         new QCheckBox(UiText(TextId::kAutoIncrementNumber, flag)));
  Place(this, ids::kSerialStringLabel, 19, 89, 60, 8, new QLabel(UiText(TextId::kString, flag)));
  serialString_ = Place(this, ids::kSerialString, 17, 99, 70, 14, new QLineEdit);
  Place(this, ids::kSerialNumberLabel, 95, 89, 60, 8, new QLabel(UiText(TextId::kNumber, flag)));
  serialNumber_ = HexField(this, ids::kSerialNumber, 103, 100, 59, 12);
  Place(this, ids::kSerialStartLabel, 19, 120, 60, 8,
        new QLabel(UiText(TextId::kStartAddress, flag)));
  startAddress_ = HexField(this, ids::kSerialStart, 28, 129, 59, 12);
  Place(this, ids::kSerialEndLabel, 95, 120, 60, 8, new QLabel(UiText(TextId::kEndAddress, flag)));
  endAddress_ = HexField(this, ids::kSerialEnd, 103, 129, 59, 12);
  endAddress_->setReadOnly(true);

  auto* readInfo =
      Place(this, ids::kReadInfo, 8, 162, 50, 14, new QPushButton(UiText(TextId::kReadInfo, flag)));
  auto* ok = Place(this, 1, 66, 162, 50, 14, new QPushButton(UiText(TextId::kOk, flag)));
  auto* cancel = Place(this, 2, 124, 162, 50, 14, new QPushButton(UiText(TextId::kCancel, flag)));
  // OK is the only default button, and the other two never take that role on focus, so Enter
  // reaches OK even when Read Info or Cancel has focus.
  ok->setDefault(true);
  readInfo->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(readInfo, &QPushButton::clicked, this, &COffLineModeDlg::OnReadInfo);

  // With an empty code view, OK and the settings inputs are disabled; Read Info and Cancel stay
  // usable.
  const bool haveCode = owner_.CodeViewHasBytes();
  for (QWidget* w : std::initializer_list<QWidget*>{ok, maxCounter_, enableSerial_, autoIncrement_,
                                                    serialString_, serialNumber_, startAddress_}) {
    w->setEnabled(haveCode);
  }

  // Connected before the texts go in, so that each handler runs once on the stored values.
  connect(maxCounter_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnMaxCounterChanged);
  connect(serialString_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnSerialStringChanged);
  connect(serialNumber_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnSerialNumberChanged);
  connect(startAddress_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnStartAddressChanged);
  connect(startAddress_, &QLineEdit::editingFinished, this, &COffLineModeDlg::OnStartAddressLeft);
  connect(enableSerial_, &QCheckBox::clicked, this, &COffLineModeDlg::OnEnableSerialClicked);
  connect(autoIncrement_, &QCheckBox::clicked, this, &COffLineModeDlg::OnAutoIncrementClicked);

  const WriterContext& record = owner_.Record();
  maxCounter_->setText(QString::number(record.MaxCounter));
  serialString_->setMaxLength(static_cast<int>(front::kSerialTextBytes));
  serialString_->setText(TextFromSerialBytes(record.SerialString, codePage_));
  serialNumber_->setMaxLength(8);
  serialNumber_->setText(Hex8(record.SerialNumber));
  startAddress_->setMaxLength(8);
  startAddress_->setText(Hex8(record.SerialAddress));
  // The setText above has already stored the fitted address through OnStartAddressChanged. This
  // call also rewrites the field and beeps when it had to correct the address.
  OnStartAddressLeft();  // a stored address that breaks a rule shows corrected
  enableSerial_->setChecked((record.SerialFlags & 0x01) != 0);
  autoIncrement_->setChecked((record.SerialFlags & 0x02) != 0);

  // setChecked does not emit clicked, so the restored boxes have not yet reached bit 0x01 or the
  // enable states. Queued, this runs from the event loop after the constructor returns.
  QMetaObject::invokeMethod(this, &COffLineModeDlg::OnEnableSerialClicked, Qt::QueuedConnection);

  HexDigitFilter::Attach(serialNumber_);
  HexDigitFilter::Attach(startAddress_);
  // After the stored text went in: it was stored from this very field.
  serialString_->setValidator(new SerialTextValidator(
      codePage_, [this](front::SettingFix why) { OnSerialStringRefused(why); }, serialString_));
}

void COffLineModeDlg::OnMaxCounterChanged(const QString& text) {
  std::vector<front::Correction> corrections;
  // FitMaxCounter brings the number into range and lists what it changed; an empty list means the
  // typed value stands. Rewriting the field re-enters this handler through textChanged.
  const uint16_t v = front::FitMaxCounter(ReadDecimal(text), corrections);
  if (!corrections.empty()) {
    maxCounter_->setText(QString::number(v));
    owner_.Beep();
  }
  owner_.Record().MaxCounter = v;
}

void COffLineModeDlg::OnSerialStringChanged(const QString& text) {
  const auto bytes = SerialBytesFromText(text, codePage_);
  std::copy(bytes.begin(), bytes.end(), owner_.Record().SerialString);
}

void COffLineModeDlg::OnSerialStringRefused(front::SettingFix why) {
  // A text cut for length shows the full message; any other reason shows the refused-character
  // message.
  const TextId text =
      why == front::SettingFix::kTextCut ? TextId::kSerialTextFull : TextId::kSerialCharRefused;
  QToolTip::showText(serialString_->mapToGlobal(QPoint(0, serialString_->height())),
                     UiText(text, owner_.LanguageFlag()), serialString_);
}

void COffLineModeDlg::OnSerialNumberChanged(const QString& text) {
  owner_.Record().SerialNumber = ReadHex(text);
}

uint32_t COffLineModeDlg::FitStartAddress(uint32_t typed, bool& corrected) const {
  // Without a catalogue row there is no flash or page to fit the 16 bytes into; the rules
  // then skip those two checks.
  const BodyInfo* part = owner_.PartInfo(owner_.Record().PartIndex);
  std::vector<front::Correction> corrections;
  const uint32_t v =
      front::FitSerialAddress(typed, part != nullptr ? part->FlashSize : 0,
                              part != nullptr ? part->PageSize : 0, true, corrections);
  corrected = !corrections.empty();
  return v;
}

// While the operator types, the field keeps every digit (correcting it then would make
// addresses such as 0000FFF0 impossible to type); the record always holds the address that
// the field will show once corrected, so a download never takes one that breaks a rule.
void COffLineModeDlg::OnStartAddressChanged(const QString& text) {
  bool corrected = false;
  const uint32_t v = FitStartAddress(ReadHex(text), corrected);
  owner_.Record().SerialAddress = v;
  // The end is the last of kSerialBytes bytes from the fitted start. With 16 bytes, a start of
  // 00001000 gives 0000100F. The sum is unsigned 32-bit, so it wraps past FFFFFFFF.
  endAddress_->setText(Hex8(v + (front::kSerialBytes - 1)));
}

void COffLineModeDlg::OnStartAddressLeft() {
  bool corrected = false;
  const uint32_t v = FitStartAddress(ReadHex(startAddress_->text()), corrected);
  // Writes only when the text differs, so an unchanged field emits no textChanged. A rewrite
  // re-enters OnStartAddressChanged and refreshes the end. Text that differs only in form from
  // Hex8 of a value needing no correction is rewritten without a beep.
  if (startAddress_->text() != Hex8(v)) startAddress_->setText(Hex8(v));
  if (corrected) owner_.Beep();
}

void COffLineModeDlg::accept() {
  // The record already holds the fitted address; this brings the field and the beep in line before
  // the dialog closes.
  OnStartAddressLeft();
  QDialog::accept();
}

void COffLineModeDlg::OnEnableSerialClicked() {
  // Bit 0x01 of SerialFlags follows the box, and so does the enable state of the four serial
  // inputs and the end address.
  const bool on = enableSerial_->isChecked();
  SetBit(owner_.Record().SerialFlags, 0x01, on);
  for (QWidget* w : std::initializer_list<QWidget*>{autoIncrement_, serialString_, serialNumber_,
                                                    startAddress_, endAddress_}) {
    w->setEnabled(on);
  }
}

void COffLineModeDlg::OnAutoIncrementClicked() {
  SetBit(owner_.Record().SerialFlags, 0x02, autoIncrement_->isChecked());
}

void COffLineModeDlg::OnReadInfo() {
  const uint32_t t0 = owner_.TickCount();
  owner_.LogOperationHead(UiText(TextId::kReadInfo, owner_.LanguageFlag()));
  const int32_t code = owner_.ReadOffLineModeInfo(info_);
  owner_.LogOutcome(code);
  owner_.LogElapsed(t0);
  // Only a successful read opens the viewer; on failure the log holds the outcome.
  if (code != TVX_RESULT_SUCCESS) return;
  CReadInfoDlg dialog(owner_, info_, this);
  owner_.RunModal(dialog);
}

}  // namespace tolvarex::app
