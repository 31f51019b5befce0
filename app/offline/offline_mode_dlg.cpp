#include "offline_mode_dlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "control_ids.h"
#include "dialog_units.h"
#include "entry_numbers.h"
#include "hex_digit_filter.h"
#include "offline_dialog_host.h"
#include "read_info_dlg.h"
#include "serial_text.h"
#include "ui_text.h"
#include "upper_case_edit.h"

namespace tolvarex::app {
namespace {

constexpr uint32_t kMaxCounterLimit = 65535;
constexpr uint32_t kSerialBytes = 16;

QString Hex8(uint32_t v) { return QString::asprintf("%08X", v); }

template <typename W>
W* Place(QWidget* parent, int id, int x, int y, int w, int h, W* widget) {
  widget->setParent(parent);
  if (id != 0) widget->setObjectName(QString::number(id));
  widget->setGeometry(DialogUnits::ForFont(parent->font()).ToPixels(x, y, w, h));
  return widget;
}

// An upper-case edit without border inside a bordered frame that shows the "0x" prefix; the
// edit keeps the rectangle it is placed at.
offline::UpperCaseEdit* HexField(QWidget* parent, int id, int x, int y, int w, int h) {
  auto* frame = Place(parent, 0, x - 9, y - 2, w + 11, h + 3, new QFrame);
  frame->setFrameShape(QFrame::StyledPanel);
  auto* prefix = new QLabel(QStringLiteral("0x"), frame);
  prefix->setGeometry(DialogUnits::ForFont(parent->font()).ToPixels(1, 2, 8, h - 1));
  auto* edit = Place(parent, id, x, y, w, h, new offline::UpperCaseEdit);
  edit->setFrame(false);
  return edit;
}

void SetBit(uint8_t& flags, uint8_t mask, bool on) {
  flags = static_cast<uint8_t>(on ? (flags | mask) : (flags & ~mask));
}

}  // namespace

COffLineModeDlg::COffLineModeDlg(OfflineDialogHost& host, QWidget* parent)
    : QDialog(parent), host_(host) {
  info_.PartIndex = -1;
  info_.Status = &infoStatus_;

  const int flag = host_.LanguageFlag();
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
  ok->setDefault(true);
  readInfo->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(readInfo, &QPushButton::clicked, this, &COffLineModeDlg::OnReadInfo);

  const bool haveCode = host_.CodeViewHasBytes();
  for (QWidget* w : std::initializer_list<QWidget*>{ok, maxCounter_, enableSerial_, autoIncrement_,
                                                    serialString_, serialNumber_, startAddress_}) {
    w->setEnabled(haveCode);
  }

  // Connected before the texts go in, so that each handler runs once on the stored values.
  connect(maxCounter_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnMaxCounterChanged);
  connect(serialString_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnSerialStringChanged);
  connect(serialNumber_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnSerialNumberChanged);
  connect(startAddress_, &QLineEdit::textChanged, this, &COffLineModeDlg::OnStartAddressChanged);
  connect(enableSerial_, &QCheckBox::clicked, this, &COffLineModeDlg::OnEnableSerialClicked);
  connect(autoIncrement_, &QCheckBox::clicked, this, &COffLineModeDlg::OnAutoIncrementClicked);

  const WriterContext& record = host_.Record();
  maxCounter_->setText(QString::number(record.MaxCounter));
  serialString_->setMaxLength(static_cast<int>(kSerialTextBytes));
  serialString_->setText(TextFromSerialBytes(record.SerialString));
  serialNumber_->setMaxLength(8);
  serialNumber_->setText(Hex8(record.SerialNumber));
  startAddress_->setMaxLength(8);
  startAddress_->setText(Hex8(record.SerialAddress));
  enableSerial_->setChecked((record.SerialFlags & 0x01) != 0);
  autoIncrement_->setChecked((record.SerialFlags & 0x02) != 0);

  QMetaObject::invokeMethod(this, &COffLineModeDlg::OnEnableSerialClicked, Qt::QueuedConnection);

  HexDigitFilter::Attach(serialNumber_);
  HexDigitFilter::Attach(startAddress_);
}

void COffLineModeDlg::OnMaxCounterChanged(const QString& text) {
  uint32_t v = ReadDecimal(text);
  if (v > kMaxCounterLimit) {
    v = kMaxCounterLimit;
    maxCounter_->setText(QString::number(kMaxCounterLimit));
    host_.Beep();
  }
  host_.Record().MaxCounter = static_cast<uint16_t>(v);
}

void COffLineModeDlg::OnSerialStringChanged(const QString& text) {
  const auto bytes = SerialBytesFromText(text);
  std::copy(bytes.begin(), bytes.end(), host_.Record().SerialString);
}

void COffLineModeDlg::OnSerialNumberChanged(const QString& text) {
  host_.Record().SerialNumber = ReadHex(text);
}

void COffLineModeDlg::OnStartAddressChanged(const QString& text) {
  uint32_t v = ReadHex(text);
  const auto correct = [&](uint32_t corrected) {
    v = corrected;
    startAddress_->setText(Hex8(v));  // runs this handler again for the corrected text
    host_.Beep();
  };
  // Without a catalogue row there is no flash or page to fit the 16 bytes into.
  if (const BodyInfo* part = host_.PartInfo(host_.Record().PartIndex); part != nullptr) {
    const uint32_t flash = part->FlashSize;
    const uint32_t page = part->PageSize;
    if (flash >= kSerialBytes && v > flash - kSerialBytes) correct(flash - kSerialBytes);
    // Moved back to the end of its page so the 16 bytes do not cross into the next one.
    if (page >= kSerialBytes && v % page > page - kSerialBytes) {
      correct(page * (v / page + 1) - kSerialBytes);
    }
  }
  // Alignment waits for the eighth digit so that typing is not fought digit by digit.
  if (text.size() == 8 && v % 4 != 0) correct(v & ~3u);
  host_.Record().SerialAddress = v;
  endAddress_->setText(Hex8(v + (kSerialBytes - 1)));
}

void COffLineModeDlg::OnEnableSerialClicked() {
  const bool on = enableSerial_->isChecked();
  SetBit(host_.Record().SerialFlags, 0x01, on);
  for (QWidget* w : std::initializer_list<QWidget*>{autoIncrement_, serialString_, serialNumber_,
                                                    startAddress_, endAddress_}) {
    w->setEnabled(on);
  }
}

void COffLineModeDlg::OnAutoIncrementClicked() {
  SetBit(host_.Record().SerialFlags, 0x02, autoIncrement_->isChecked());
}

void COffLineModeDlg::OnReadInfo() {
  const uint32_t t0 = host_.TickCount();
  host_.LogOperationHead(UiText(TextId::kReadInfo, host_.LanguageFlag()));
  const int32_t code = host_.ReadOffLineModeInfo(info_);
  host_.LogOutcome(code);
  host_.LogElapsed(t0);
  if (code != TVX_RESULT_SUCCESS) return;
  CReadInfoDlg dialog(host_, info_, this);
  host_.RunModal(dialog);
}

}  // namespace tolvarex::app
