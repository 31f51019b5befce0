/*
 * Builds a fixed-size window with its controls placed in dialog units, then serves three operator
 * actions. Check fetches the published version, stores its download address in the caller's string
 * and enables Download only when a newer version is found. Download opens that stored address. The
 * check box writes the start-up check setting at once. updateTips_ and downloadAddress_ are
 * references, so both results stay with the caller after the dialog closes.
 */
#include "about_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ini_file.h"
#include "language_texts.h"
#include "settings_file.h"
#include "tolvarex/tolvarex.h"
#include "ui_text.h"
#include "update_check.h"

namespace tolvarex::app {
namespace {

enum : int {
  kVersionLine = 1214,
  kCheck = 1216,
  kMessage = 1217,
  kDownload = 1218,
  kUpdateTips = 1220,
};

constexpr int kDialogWidth = 200;
constexpr int kDialogHeight = 96;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent, int32_t language, int32_t& updateTips,
                     QString& downloadAddress, const UpdateEnvironment& environment)
    : QDialog(parent),
      language_(language),
      updateTips_(updateTips),
      downloadAddress_(downloadAddress),
      environment_(environment),
      units_(DialogUnits::ForFont(font())) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The 200 by 96 dialog units become pixels through the dialog's own font.
  setFixedSize(units_.X(kDialogWidth), units_.Y(kDialogHeight));
  const QString product = UiText(TextId::kProduct, language_);
  setWindowTitle(QStringLiteral("Update %1").arg(product));

  uint32_t version = 0;
  GetDLLInfo(&version);
  auto* versionLine = PlaceControl<QLabel>(this, units_, kVersionLine, 12, 10, 176, 8);
  versionLine->setText(QStringLiteral("%1 v%2.%3.%4.%5")
                           .arg(product)
                           .arg(version >> 24)
                           .arg((version >> 16) & 0xFF)
                           .arg((version >> 8) & 0xFF)
                           .arg(version & 0xFF));
  // The message quotes what the server sent, which must never be taken for markup.
  message_ = PlaceControl<QLabel>(this, units_, kMessage, 12, 24, 176, 26);
  message_->setTextFormat(Qt::PlainText);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* check = PlaceControl<QPushButton>(this, units_, kCheck, 12, 56, 50, 14);
  check->setText(UiText(TextId::kCheck, language_));
  download_ = PlaceControl<QPushButton>(this, units_, kDownload, 68, 56, 50, 14);
  download_->setText(UiText(TextId::kDownload, language_));
  download_->setEnabled(false);
  // Neither button becomes the default, so pressing Enter in the dialog starts no check and opens
  // no page.
  for (QPushButton* button : {check, download_}) button->setAutoDefault(false);

  auto* tips = PlaceControl<QCheckBox>(this, units_, kUpdateTips, 12, 78, 176, 10);
  tips->setText(UiText(TextId::kShowUpdateMessage, language_));
  // The setting is read afresh each time the dialog opens. A missing key gives 0, and only exactly
  // 1 ticks the box.
  updateTips_ = IniFile(SettingsFilePath()).GetInt(kSettingSection, "UpdateTips", 0);
  tips->setChecked(updateTips_ == 1);
  // Download can only ever open an address fetched by a check in this dialog.
  downloadAddress_.clear();

  connect(check, &QPushButton::clicked, this, [this] { OnCheck(); });
  connect(download_, &QPushButton::clicked, this, [this] { OnDownload(); });
  // clicked, not toggled: only the operator's own clicks are written.
  connect(tips, &QCheckBox::clicked, this, [this](bool checked) { OnUpdateTips(checked); });
}

void CAboutDlg::ShowMessage(const QString& text) { message_->setText(text); }

void CAboutDlg::OnCheck() {
  PublishedVersion published;
  const FetchResult fetched = FetchPublishedVersion(environment_, this, published);
  // A failed fetch shows its outcome with no version and leaves the stored address and Download as
  // they were.
  if (fetched != FetchResult::kRead) {
    ShowMessage(CheckMessage(OutcomeOf(fetched), {}, language_));
    return;
  }
  downloadAddress_ = QString::fromStdString(published.url);
  const CheckOutcome outcome = ClassifyCheck(published, LocalVersionText());
  ShowMessage(CheckMessage(outcome, published.version, language_));
  if (outcome == CheckOutcome::kNewVersion) download_->setEnabled(true);
}

void CAboutDlg::OnDownload() {
  // A page that cannot be opened is reported as bad server information.
  if (!OpenDownloadPage(environment_, downloadAddress_)) {
    ShowMessage(CheckMessage(CheckOutcome::kServerInfoError, {}, language_));
  }
}

void CAboutDlg::OnUpdateTips(bool checked) {
  updateTips_ = checked ? 1 : 0;
  IniFile(SettingsFilePath(SettingsAccess::kWrite))
      .WriteString(kSettingSection, "UpdateTips", updateTips_ == 1 ? "1" : "0");
}

}  // namespace tolvarex::app
