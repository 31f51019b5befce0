#include "tolvarex_ap_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <new>

#include "core/bytes.h"
#include "hex_digit_filter.h"
#include "hexview/hex_edit_base.h"
#include "image/code_image.h"
#include "ini_file.h"
#include "log_format.h"
#include "option_items.h"
#include "ui_services.h"
#include "window_hosts.h"

using tolvarex::app::FormatText;
using tolvarex::app::IniFile;
using tolvarex::app::TextId;

namespace {

constexpr int kGroupCount = 4;
constexpr int kBitCount = 8;
constexpr int kDialogWidth = 574;
constexpr int kDialogHeight = 339;
constexpr const char* kNotPresent = "NA";
constexpr const char* kMixedFile = "Mixed file";
constexpr const char* kSettingSection = "Setting";

// Series names by bit number of a row's SeriesMask; only bit 0 is in use.
constexpr std::array<const char*, 32> kSeriesNames{"47R210 Series"};

// Control ids of the window template.
enum : int {
  kLoadFile = 1000,
  kSaveBuffer = 1001,
  kSaveAvj = 1002,
  kDumpTarget = 1003,
  kInsertIsp = 1004,
  kOffLine = 1005,
  kCheckId = 1006,
  kAuto = 1011,
  kBanner = 1015,
  kPartNoLabel = 1016,
  kCodeGroup = 1017,
  kOptionGroup = 1018,
  kMessageGroup = 1019,
  kCodeView = 1020,
  kCheckSumText = 1021,
  kFilePathLabel = 1022,
  kFileSizeLabel = 1023,
  kCheckSumLabel = 1024,
  kFileSizeText = 1025,
  kFilePathText = 1026,
  kWriteOptions = 1027,
  kSeriesList = 1013,
  kPartList = 1014,
  kGroupCombo = 1030,
  kGroupNowText = 1036,
  kGroupBox = 1042,
  kSetLabel = 1048,
  kNowLabel = 1054,
  kBitSet = 1060,
  kBitNow = 1074,
  kBitLabel = 1088,
  kSetHead = 1102,
  kNowHead = 1103,
  kMessagePane = 1104,
  kGroup0Set = 1124,
  kClear = 1205,
  kProgress = 1219,
  kEngineer = 1222,
  kGroup0Now = 1793,
  kProgram = 1009,
  kVerify = 1010,
};

constexpr std::array<int, kGroupCount> kGroupX{15, 151, 15, 151};
constexpr std::array<int, kGroupCount> kGroupY{231, 231, 278, 278};

QString Utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

bool IsNotPresent(const char* name) {
  return name == nullptr || std::strcmp(name, kNotPresent) == 0;
}

bool IsMemoryGroup(const char* name) {
  return name != nullptr && (std::strcmp(name, tolvarex::app::kIspMemory) == 0 ||
                             std::strcmp(name, tolvarex::app::kIapMemory) == 0);
}

void SetCaption(QWidget* control, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  }
}

void CopyText(char* destination, size_t size, const QByteArray& text) {
  size_t length = std::min(static_cast<size_t>(text.size()), size - 1);
  // Never leave half a UTF-8 sequence at the end.
  while (length > 0 && length < static_cast<size_t>(text.size()) &&
         (static_cast<uint8_t>(text[static_cast<qsizetype>(length)]) & 0xC0) == 0x80) {
    --length;
  }
  std::memcpy(destination, text.constData(), length);
  destination[length] = '\0';
}

}  // namespace

CTolvarex_APDlg::CTolvarex_APDlg(tolvarex::app::UiServices& ui, QWidget* parent,
                                 BodyInfoSource bodyInfo)
    : QDialog(parent),
      ui_(ui),
      bodyInfo_(bodyInfo),
      units_(tolvarex::app::DialogUnits::ForFont(font())),
      progress_(std::make_unique<uint16_t>(0)) {
  record_.PartIndex = -1;
  record_.Status = progress_.get();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Tolvarex_AP"));
  setWindowIcon(QIcon(QStringLiteral(":/tolvarex/icon.png")));
  BuildMenu();
  BuildControls();
  ConnectControls();
  ConnectOperationHandlers();
  Initialise();
}

template <class Widget>
Widget* CTolvarex_APDlg::Place(int id, int x, int y, int width, int height) {
  auto* control = tolvarex::app::PlaceControl<Widget>(client_, units_, id, x, y, width, height);
  if (id != 0) {
    controls_.insert(id, control);
    slots_.insert(id, control->geometry());
  }
  return control;
}

void CTolvarex_APDlg::BuildMenu() {
  menuBar_ = new QMenuBar(this);
  QMenu* language = menuBar_->addMenu(QStringLiteral("Language"));
  english_ = language->addAction(QStringLiteral("English"));
  english_->setObjectName(QStringLiteral("32"));
  english_->setCheckable(true);
  english_->setChecked(true);
  chinese_ = language->addAction(QStringLiteral("简体中文"));
  chinese_->setObjectName(QStringLiteral("48"));
  chinese_->setCheckable(true);
  about_ = menuBar_->addAction(QStringLiteral("更新 Tolvarex(&A)..."));
  about_->setObjectName(QStringLiteral("16"));
  // The About and update dialog is not built yet; the item stays visible but inactive.
  about_->setEnabled(false);
}

void CTolvarex_APDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  client_ = new QWidget(this);
  client_->setFixedSize(units_.X(kDialogWidth), units_.Y(kDialogHeight));
  layout->addWidget(client_);

  // Frames first, so the controls inside them lie on top.
  Place<QGroupBox>(kCodeGroup, 79, 70, 416, 119);
  Place<QGroupBox>(kOptionGroup, 7, 195, 368, 136);
  Place<QGroupBox>(kMessageGroup, 380, 195, 187, 136);
  for (int g = 0; g < kGroupCount; ++g) {
    Place<QGroupBox>(kGroupBox + g, kGroupX[g], kGroupY[g], 129, 44);
  }

  auto* banner = Place<QLabel>(kBanner, 7, 7, 560, 41);
  banner->setPixmap(QPixmap(QStringLiteral(":/tolvarex/banner.png")));
  banner->setScaledContents(true);

  Place<QLabel>(kPartNoLabel, 71, 56, 41, 8);
  Place<QComboBox>(kSeriesList, 115, 53, 92, 14);
  Place<QComboBox>(kPartList, 214, 53, 281, 14);

  constexpr std::array<int, 6> kLeftColumn{kLoadFile,   kSaveBuffer, kSaveAvj,
                                           kDumpTarget, kOffLine,    kClear};
  for (size_t i = 0; i < kLeftColumn.size(); ++i) {
    Place<QPushButton>(kLeftColumn[i], 7, 53 + 24 * static_cast<int>(i), 60, 14);
  }
  Place<QPushButton>(kInsertIsp, 157, 120, 60, 14)->hide();
  for (int n = 0; n < 6; ++n) Place<QPushButton>(kCheckId + n, 507, 53 + 24 * n, 60, 14);
  for (int n = 0; n < 3; ++n) Place<QPushButton>(kWriteOptions + n, 16 + 68 * n, 210, 60, 14);
  Place<QPushButton>(kEngineer, 220, 210, 60, 14)->setText(QStringLiteral("Engineer"));
  ControlAs<QPushButton>(kSaveAvj)->setEnabled(false);

  codeView_ = Place<CHexEditBase>(kCodeView, 87, 82, 400, 83);
  Place<QLabel>(kFilePathLabel, 87, 169, 36, 8);
  Place<QLabel>(kFileSizeLabel, 320, 169, 38, 8);
  Place<QLabel>(kCheckSumLabel, 405, 169, 40, 8);
  Place<QLineEdit>(kFilePathText, 124, 167, 191, 14)->setReadOnly(true);
  auto* progress = Place<QProgressBar>(kProgress, 124, 167, 191, 14);
  progress->setRange(0, 100);
  progress->setTextVisible(false);
  Place<QLineEdit>(kFileSizeText, 360, 167, 40, 14)->setReadOnly(true);
  Place<QLineEdit>(kCheckSumText, 447, 167, 40, 14)->setReadOnly(true);

  for (int g = 0; g < kGroupCount; ++g) {
    const int x = kGroupX[g];
    const int y = kGroupY[g];
    Place<QLabel>(kSetLabel + g, x + 6, y + 11, 28, 8);
    Place<QLabel>(kNowLabel + g, x + 6, y + 27, 28, 8);
    auto* combo = Place<QComboBox>(kGroupCombo + g, x + 36, y + 9, 87, 14);
    auto* now = Place<QLineEdit>(kGroupNowText + g, x + 36, y + 25, 87, 14);
    now->setReadOnly(true);
    if (g == 0) {
      combo->hide();
      now->hide();
    }
  }
  Place<QLineEdit>(kGroup0Set, 51, 240, 87, 14);
  Place<QLineEdit>(kGroup0Now, 51, 256, 87, 14)->setReadOnly(true);

  Place<QLabel>(kSetHead, 280, 212, 18, 8);
  Place<QLabel>(kNowHead, 299, 212, 20, 8);
  for (int k = 0; k < kBitCount; ++k) {
    Place<QCheckBox>(kBitSet + k, 288, 220 + 12 * k, 10, 10);
    Place<QCheckBox>(kBitNow + k, 300, 220 + 12 * k, 10, 10)->setEnabled(false);
    Place<QLabel>(kBitLabel + k, 312, 221 + 12 * k, 60, 8);
  }

  // Enter in an edit must not start whichever operation button comes first.
  for (QPushButton* button : client_->findChildren<QPushButton*>()) button->setAutoDefault(false);

  messagePane_ = Place<QPlainTextEdit>(kMessagePane, 385, 206, 176, 118);
  messagePane_->setReadOnly(true);
  messagePane_->setUndoRedoEnabled(false);
  messagePane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CTolvarex_APDlg::ConnectControls() {
  connect(english_, &QAction::triggered, this, [this] { OnLanguageCommand(32); });
  connect(chinese_, &QAction::triggered, this, [this] { OnLanguageCommand(48); });
  // activated fires for the operator's choice only, as a selection-change notification does.
  connect(ControlAs<QComboBox>(kSeriesList), &QComboBox::activated, this,
          [this] { FillPartList(); });
  connect(ControlAs<QComboBox>(kPartList), &QComboBox::activated, this, [this] { SelectPart(); });
  for (int g = 0; g < kGroupCount; ++g) {
    connect(ControlAs<QComboBox>(kGroupCombo + g), &QComboBox::activated, this,
            [this, g] { OnOptionGroupChanged(g); });
  }
  for (int k = 0; k < kBitCount; ++k) {
    connect(ControlAs<QCheckBox>(kBitSet + k), &QCheckBox::clicked, this,
            [this, k] { OnOptionBitChanged(k); });
  }
  connect(ControlAs<QPushButton>(kLoadFile), &QPushButton::clicked, this, [this] { OnLoadFile(); });
  connect(ControlAs<QPushButton>(kSaveBuffer), &QPushButton::clicked, this,
          [this] { OnSaveBuffer(); });
  connect(ControlAs<QPushButton>(kClear), &QPushButton::clicked, this,
          [this] { OnClearMessage(); });
}

void CTolvarex_APDlg::Initialise() {
  ControlAs<QComboBox>(kGroupCombo)->setCurrentIndex(-1);

  codeView_->ShowAddressColumn(true);
  codeView_->SetAddressDigits(6);
  codeView_->ShowCharColumn(true);
  codeView_->SetRowBytes(16);
  const QColor grey(200, 200, 200);
  codeView_->SetBackgroundColor(grey);
  codeView_->SetAddressColors(grey, Qt::black);
  codeView_->SetHexColors(grey, Qt::black);
  codeView_->SetCharColors(grey, Qt::black);
  codeView_->SetReadOnly(true, false);
  codeView_->LoadBytes(nullptr, 0);

  for (int k = 0; k < kBitCount; ++k) {
    Control(kBitLabel + k)->setToolTip(QString());
    Control(kBitSet + k)->setToolTip(QString());
  }
  Control(kFilePathText)->show();
  Control(kProgress)->hide();

  const int32_t count = bodyInfo_(&catalogue_);
  catalogueCount_ = count > 0 && catalogue_ != nullptr ? static_cast<uint32_t>(count) : 0;
  if (catalogueCount_ == 0) {
    ui_.MessageBox(this, Utf8(Text(TextId::kNoBodyInfo)), tolvarex::app::MessageIcon::kInformation);
  }
  for (uint32_t i = 0; i < catalogueCount_; ++i) seriesUnion_ |= catalogue_[i].SeriesMask;

  auto* series = ControlAs<QComboBox>(kSeriesList);
  series->clear();
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((seriesUnion_ >> bit) & 1u) series->addItem(Utf8(kSeriesNames[bit]));
  }
  series->setCurrentIndex(series->count() > 0 ? 0 : -1);
  FillPartList();

  const IniFile settings(kSettingsPath);
  language_ = settings.GetInt(kSettingSection, "Language", 0);
  ApplyLanguage(language_);
  updateTips_ = settings.GetInt(kSettingSection, "UpdateTips", 0);
  // The start-up update check runs here when updateTips_ is 1; it comes with the update dialog.

  auto* group0 = ControlAs<QLineEdit>(kGroup0Set);
  tolvarex::app::HexDigitFilter::Attach(group0);
  group0->setMaxLength(5);
  Control(kEngineer)->hide();
}

const char* CTolvarex_APDlg::Text(TextId id) const { return tolvarex::app::Text(id, language_); }

// ---- Message log and language ----

void CTolvarex_APDlg::AppendLog() {
  log_.clear();
  messagePane_->clear();
}

void CTolvarex_APDlg::AppendLog(const char* format, ...) {
  if (format == nullptr) {
    AppendLog();
    return;
  }
  va_list args;
  va_start(args, format);
  const std::string text = tolvarex::app::FormatTextV(format, args);
  va_end(args);
  if (text.empty()) return;

  log_ += text;
  QTextCursor end(messagePane_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(tolvarex::app::VisibleLogText(text)));
  QScrollBar* bar = messagePane_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void CTolvarex_APDlg::LogResultText(int32_t code) {
  AppendLog("%s", tolvarex::app::ResultText(code, language_));
}

void CTolvarex_APDlg::LogHead(TextId operation) {
  AppendLog("%03d - %s =>", logCounter_++, Text(operation));
}

void CTolvarex_APDlg::LogElapsed(uint32_t startTick) {
  AppendLog("   [%.3f\"]\r\n",
            tolvarex::app::ElapsedSeconds(startTick, tolvarex::app::TickCount()));
}

void CTolvarex_APDlg::ApplyLanguage(int32_t flag) {
  if (flag == 0 || flag == 1) {
    english_->setChecked(flag == 0);
    chinese_->setChecked(flag == 1);
  }
  uint32_t version = 0;
  GetDLLInfo(&version);
  setWindowTitle(QString::fromStdString(tolvarex::app::WindowTitle(version, flag)));
  for (const tolvarex::app::CaptionEntry& entry : tolvarex::app::kMainCaptions) {
    SetCaption(Control(entry.id), Utf8(tolvarex::app::Text(entry.text, flag)));
  }
  // These captions name the field to their right; one wider than its slot grows to the left
  // rather than being cut.
  for (int id : {kPartNoLabel, kFilePathLabel, kFileSizeLabel, kCheckSumLabel}) {
    const QRect slot = slots_.value(id);
    const int width = std::max(slot.width(), Control(id)->sizeHint().width());
    Control(id)->setGeometry(slot.right() + 1 - width, slot.y(), width, slot.height());
  }
}

void CTolvarex_APDlg::OnLanguageCommand(int command) {
  language_ = command == 32 ? 0 : 1;
  IniFile(kSettingsPath).WriteString(kSettingSection, "Language", FormatText("%d", language_));
  ApplyLanguage(language_);
}

void CTolvarex_APDlg::OnClearMessage() {
  AppendLog();
  logCounter_ = 0;
}

// ---- Part selection and option panel ----

const BodyInfo* CTolvarex_APDlg::RowOf(const WriterContext& record) const {
  if (record.PartIndex < 0 || static_cast<uint32_t>(record.PartIndex) >= catalogueCount_) {
    return nullptr;
  }
  return &catalogue_[record.PartIndex];
}

const BodyInfo* CTolvarex_APDlg::SelectedRow() const { return RowOf(record_); }

void CTolvarex_APDlg::FillPartList() {
  auto* parts = ControlAs<QComboBox>(kPartList);
  parts->clear();
  const QString seriesName = ControlAs<QComboBox>(kSeriesList)->currentText();
  int series = -1;
  for (int c = 0; c < 32 && series < 0; ++c) {
    if (seriesName == Utf8(kSeriesNames[static_cast<size_t>(c)])) series = c;
  }
  if (series >= 0) {
    for (uint32_t i = 0; i < catalogueCount_; ++i) {
      if ((catalogue_[i].SeriesMask & seriesUnion_) == (1u << series)) {
        parts->addItem(Utf8(catalogue_[i].Name));
      }
    }
  }
  parts->setCurrentIndex(parts->count() > 0 ? 0 : -1);
  SelectPart();
}

void CTolvarex_APDlg::FillGroupCombo(QComboBox* combo, const BodyInfo& row, int group) {
  const BodyGroup& info = row.Groups[group];
  const std::vector<std::string> items =
      IsMemoryGroup(info.GroupName) ? tolvarex::app::MemorySizeItems(info.ItemList, row.FlashSize)
                                    : tolvarex::app::SplitItemList(info.ItemList);
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
}

void CTolvarex_APDlg::SelectPart() {
  const QString name = ControlAs<QComboBox>(kPartList)->currentText();
  int32_t index = -1;
  for (uint32_t i = 0; i < catalogueCount_ && index < 0; ++i) {
    if (name == Utf8(catalogue_[i].Name)) index = static_cast<int32_t>(i);
  }
  if (index < 0 || index == record_.PartIndex) return;
  record_.PartIndex = index;
  const BodyInfo& row = catalogue_[index];

  ControlAs<QLineEdit>(kGroup0Set)
      ->setText(QString::fromStdString(FormatText("%05X", row.Groups[0].DefaultValue)));

  for (int g = 0; g < kGroupCount; ++g) {
    record_.GroupValue[g] = 0;
    auto* combo = ControlAs<QComboBox>(kGroupCombo + g);
    auto* box = ControlAs<QGroupBox>(kGroupBox + g);
    combo->clear();
    const BodyGroup& group = row.Groups[g];
    const bool present = !IsNotPresent(group.GroupName);
    box->setEnabled(present);
    box->setTitle(present ? Utf8(group.GroupName) : QString::fromLatin1(kNotPresent));
    combo->setEnabled(present);
    Control(kSetLabel + g)->setEnabled(present);
    Control(kNowLabel + g)->setEnabled(present);
    if (!present) continue;
    FillGroupCombo(combo, row, g);
    const uint32_t selected = group.DefaultValue;
    combo->setCurrentIndex(
        selected < static_cast<uint32_t>(combo->count()) ? static_cast<int>(selected) : -1);
    QMetaObject::invokeMethod(
        this, [this, g] { OnOptionGroupChanged(g); }, Qt::QueuedConnection);
  }

  for (int k = 0; k < kBitCount; ++k) {
    record_.OptionBit[k] = 0;
    auto* box = ControlAs<QCheckBox>(kBitSet + k);
    auto* label = ControlAs<QLabel>(kBitLabel + k);
    box->setChecked(false);
    const BodyBit& bit = row.Bits[k];
    if (IsNotPresent(bit.BitName)) {
      box->setEnabled(false);
      label->setEnabled(false);
      label->clear();
      label->setToolTip(QString());
      box->setToolTip(QString());
      continue;
    }
    box->setEnabled(true);
    box->setChecked(bit.DefaultChecked != 0);
    label->setEnabled(true);
    label->setText(Utf8(bit.BitName));
    label->setToolTip(Utf8(bit.Tooltip));
    box->setToolTip(Utf8(bit.Tooltip));
    QMetaObject::invokeMethod(
        this, [this, k] { OnOptionBitChanged(k); }, Qt::QueuedConnection);
  }

  codeView_->LoadBytes(nullptr, 0);

  record_.ProjectPath[0] = '\0';
  record_.ImageName[0] = '\0';
  record_.IspName[0] = '\0';
  std::memset(record_.CustomerString, 0xFF, sizeof record_.CustomerString);
  record_.IspSource = 0xFF;
  record_.SerialFlags = 0;
  record_.SerialNumber = 0;
  record_.SerialAddress = row.FlashSize - 16;
  std::memset(record_.SerialString, 0xFF, sizeof record_.SerialString);
  record_.MaxCounter = 0;
  record_.AutoSteps = 0x1F;

  for (int g = 0; g < kGroupCount; ++g) ControlAs<QLineEdit>(kGroupNowText + g)->clear();
  for (int k = 0; k < kBitCount; ++k) ControlAs<QCheckBox>(kBitNow + k)->setChecked(false);

  AppendLog();
  logCounter_ = 0;

  ControlAs<QLineEdit>(kFilePathText)->clear();
  ControlAs<QLineEdit>(kFileSizeText)->clear();
  ControlAs<QLineEdit>(kCheckSumText)->clear();
  SetBufferCommandsEnabled(false);
}

void CTolvarex_APDlg::SetBufferCommandsEnabled(bool enabled) {
  for (int id : {kSaveBuffer, kSaveAvj, kProgram, kVerify, kAuto}) Control(id)->setEnabled(enabled);
}

void CTolvarex_APDlg::OnOptionGroupChanged(int group) {
  const BodyInfo* row = SelectedRow();
  auto* combo = ControlAs<QComboBox>(kGroupCombo + group);
  record_.GroupValue[group] = static_cast<uint32_t>(combo->currentIndex());
  if (row == nullptr || ControlAs<QGroupBox>(kGroupBox + group)->title() !=
                            QLatin1String(tolvarex::app::kIspMemory)) {
    return;
  }
  int iap = -1;
  for (int f = 0; f < kGroupCount && iap < 0; ++f) {
    const char* name = row->Groups[f].GroupName;
    if (name != nullptr && std::strcmp(name, tolvarex::app::kIapMemory) == 0) iap = f;
  }
  if (iap < 0) return;
  auto* iapCombo = ControlAs<QComboBox>(kGroupCombo + iap);
  int selection = std::max(iapCombo->currentIndex(), 0);
  iapCombo->clear();
  for (const std::string& item : tolvarex::app::MemorySizeItems(
           row->Groups[iap].ItemList, row->FlashSize, combo->currentIndex())) {
    iapCombo->addItem(QString::fromStdString(item));
  }
  selection = std::min(selection, iapCombo->count() - 1);
  iapCombo->setCurrentIndex(selection);
  OnOptionGroupChanged(iap);
}

void CTolvarex_APDlg::OnOptionBitChanged(int bit) {
  const bool checked = ControlAs<QCheckBox>(kBitSet + bit)->isChecked();
  record_.OptionBit[bit] = checked ? 1 : 0;
  const BodyInfo* row = SelectedRow();
  if (row == nullptr) return;
  const uint32_t linked = row->Bits[bit].LinkedGroup;
  if (linked >= 1 && linked <= kGroupCount) {
    Control(kGroupCombo + static_cast<int>(linked) - 1)->setEnabled(checked);
  }
}

void CTolvarex_APDlg::ShowOptions(const WriterContext& record, OptionMode mode) {
  const BodyInfo* row = RowOf(record);
  if (row == nullptr) return;
  const bool set = mode == OptionMode::kSet;
  // Also in mode "Set", so that the edit Write Options reads agrees with a loaded record.
  ControlAs<QLineEdit>(set ? kGroup0Set : kGroup0Now)
      ->setText(QString::fromStdString(
          FormatText("%05X", set ? record.GroupValue[0] & 0xFFFFFu : record.GroupValue[0])));
  for (int g = 0; g < kGroupCount; ++g) {
    const BodyGroup& group = row->Groups[g];
    if (IsNotPresent(group.GroupName)) continue;
    const uint32_t value = record.GroupValue[g];
    if (set) {
      auto* combo = ControlAs<QComboBox>(kGroupCombo + g);
      combo->setCurrentIndex(value < static_cast<uint32_t>(combo->count()) ? static_cast<int>(value)
                                                                           : -1);
      continue;
    }
    std::string text;
    if (IsMemoryGroup(group.GroupName)) {
      text = tolvarex::app::MemorySizeText(group.ItemList, value);
    } else {
      const std::vector<std::string> items = tolvarex::app::SplitItemList(group.ItemList);
      if (value < items.size()) text = items[value];
    }
    ControlAs<QLineEdit>(kGroupNowText + g)->setText(QString::fromStdString(text));
  }
  for (int k = 0; k < kBitCount; ++k) {
    if (IsNotPresent(row->Bits[k].BitName)) continue;
    ControlAs<QCheckBox>((set ? kBitSet : kBitNow) + k)->setChecked(record.OptionBit[k] != 0);
  }
}

void CTolvarex_APDlg::ApplyProjectRecord() {
  const WriterContext loaded = record_;
  const BodyInfo* row = RowOf(loaded);
  if (row == nullptr) return;
  int series = -1;
  for (int c = 0; c < 32 && series < 0; ++c) {
    if ((row->SeriesMask >> c) & 1u) series = c;
  }
  if (series >= 0) {
    auto* list = ControlAs<QComboBox>(kSeriesList);
    list->setCurrentIndex(
        list->findText(Utf8(kSeriesNames[static_cast<size_t>(series)]), Qt::MatchStartsWith));
    FillPartList();
  }
  auto* parts = ControlAs<QComboBox>(kPartList);
  parts->setCurrentIndex(parts->findText(Utf8(row->Name), Qt::MatchStartsWith));
  SelectPart();
  record_ = loaded;
  record_.Status = progress_.get();
}

// ---- Code buffer and image files ----

std::vector<uint8_t> CTolvarex_APDlg::ReadBuffer() const {
  uint8_t probe = 0;
  const uint32_t length = codeView_->ReadBytes(&probe, 0);
  std::vector<uint8_t> bytes(length);
  if (length > 0) (void)codeView_->ReadBytes(bytes.data(), length);
  return bytes;
}

void CTolvarex_APDlg::OnLoadFile() {
  const auto path = ui_.GetOpenFileName(
      this, QStringLiteral("Intel Hex/Binary (*.hex *.bin);;Ardvelt Project File (*.avj);;"
                           "All Files (*)"));
  if (!path) return;
  const uint32_t start = tolvarex::app::TickCount();
  LogHead(TextId::kLoadFile);
  if (tolvarex::app::IsProjectFileName(*path)) {
    LoadProjectFile(*path, start);
    return;
  }

  const BodyInfo* row = SelectedRow();
  const uint32_t flashSize = row != nullptr ? row->FlashSize : 0;
  tolvarex::app::CSelectAreaDlg area(this, language_, flashSize, placement_);
  if (ui_.RunDialog(area) != QDialog::Accepted) {
    AppendLog("%s", Text(TextId::kCancel));
    LogElapsed(start);
    return;
  }

  const tolvarex::app::ImageRead read =
      tolvarex::app::ReadImageFile(*path, placement_.address, flashSize);
  if (read.status != tolvarex::app::ImageReadStatus::kLoaded) {
    AppendLog("%s", Text(read.status == tolvarex::app::ImageReadStatus::kTooLarge
                             ? TextId::kFileTooLarge
                             : TextId::kOpenFileError));
    LogElapsed(start);
    return;
  }

  const std::vector<uint8_t> current = ReadBuffer();
  const std::vector<uint8_t> buffer =
      tolvarex::app::ComposeBuffer(current, read.image, placement_.address, placement_.clear);
  codeView_->LoadBytes(buffer.empty() ? nullptr : buffer.data(),
                       static_cast<uint32_t>(buffer.size()));

  CopyText(record_.ImageName, sizeof record_.ImageName, QFileInfo(*path).fileName().toUtf8());
  ControlAs<QLineEdit>(kFilePathText)
      ->setText(placement_.clear || current.empty() ? QDir::toNativeSeparators(*path)
                                                    : QString::fromLatin1(kMixedFile));
  RefreshBufferInfo(start);
}

void CTolvarex_APDlg::LoadProjectFile(const QString& path, uint32_t startTick) {
  CopyText(record_.ProjectPath, sizeof record_.ProjectPath, path.toUtf8());
  int32_t result = LoadAVJFooter(&record_);
  std::unique_ptr<uint8_t[]> image;
  if (result == TVX_RESULT_SUCCESS) {
    // The footer's length is what the file holds beyond it; a file too big for memory reads
    // as one that cannot be opened.
    image.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(record_.ImageLength, 1)]);
    record_.ImageData = image.get();
    result = image != nullptr ? LoadAVJBuffer(&record_) : TVX_RESULT_OPEN_FILE_ERROR;
    record_.ImageData = nullptr;
  }
  if (result != TVX_RESULT_SUCCESS) {
    LogResultText(result);
    LogElapsed(startTick);
    return;
  }
  ApplyProjectRecord();
  ShowOptions(record_, OptionMode::kSet);
  codeView_->LoadBytes(record_.ImageLength > 0 ? image.get() : nullptr, record_.ImageLength);
  image.reset();
  ControlAs<QLineEdit>(kFilePathText)->setText(Utf8(record_.ImageName));
  RefreshBufferInfo(startTick);
}

void CTolvarex_APDlg::RefreshBufferInfo(uint32_t startTick) {
  const std::vector<uint8_t> bytes = ReadBuffer();
  ControlAs<QLineEdit>(kFileSizeText)
      ->setText(QString::fromStdString(FormatText("%d", static_cast<int>(bytes.size()))));
  ControlAs<QLineEdit>(kCheckSumText)
      ->setText(QString::fromStdString(FormatText("%04X", tolvarex::ByteSum16(bytes))));
  SetBufferCommandsEnabled(true);
  AppendLog("%s", Text(TextId::kPass));
  LogElapsed(startTick);
}

void CTolvarex_APDlg::OnSaveBuffer() {
  const auto path = ui_.GetSaveFileName(this, QStringLiteral("Inter Hex/Binary (*.hex *.bin)"),
                                        QStringLiteral("bin"));
  if (!path) return;
  const uint32_t start = tolvarex::app::TickCount();
  LogHead(TextId::kSaveBuffer);
  const std::vector<uint8_t> bytes = ReadBuffer();
  QFile file(*path);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (written) {
    written = file.write(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    written = file.flush() && written;
    file.close();
  }
  AppendLog("%s", Text(written ? TextId::kPass : TextId::kSaveFileError));
  LogElapsed(start);
}
