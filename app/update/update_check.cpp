#include "update_check.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "ini_file.h"
#include "settings_file.h"
#include "tolvarex/tolvarex.h"
#include "ui_services.h"
#include "version_download.h"

namespace tolvarex::app {

QString UpdateServerAddress(const UpdateEnvironment& environment) {
  if (environment.server) return *environment.server;
  return QString::fromStdString(
      IniFile(SettingsFilePath()).GetString(kSettingSection, "UpdateServer", ""));
}

FetchResult FetchPublishedVersion(const UpdateEnvironment& environment, QWidget* window,
                                  PublishedVersion& published) {
  const std::optional<QUrl> url = VersionFileUrl(UpdateServerAddress(environment));
  if (!url) return FetchResult::kFailed;
  switch (
      DownloadToFile(*url, kLocalVersionFile, window, environment.timeout, environment.maxBytes)) {
    case DownloadResult::kSaved:
      break;
    case DownloadResult::kTooLarge:
      return FetchResult::kBadAnswer;
    case DownloadResult::kFailed:
      return FetchResult::kFailed;
  }
  published = ReadVersionFile(kLocalVersionFile);
  // A deletion that fails changes nothing for the operator.
  QFile::remove(QString::fromLatin1(kLocalVersionFile));
  return FetchResult::kRead;
}

bool OpenDownloadPage(const UpdateEnvironment& environment, const QString& address) {
  if (!IsWebAddress(address)) return false;
  const QUrl url(address, QUrl::StrictMode);
  if (environment.openUrl) {
    environment.openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
  return true;
}

void RunStartUpUpdateCheck(QWidget* window, UiServices& ui, int32_t language,
                           QString& downloadAddress, const UpdateEnvironment& environment) {
  PublishedVersion published;
  if (FetchPublishedVersion(environment, window, published) != FetchResult::kRead) return;
  downloadAddress = QString::fromStdString(published.url);
  if (!ShouldOfferAtStartUp(published, LocalVersionText())) return;
  if (ui.AskYesNo(window, CheckMessage(CheckOutcome::kNewVersion, published.version, language))) {
    OpenDownloadPage(environment, downloadAddress);
  }
}

std::string LocalVersionText() {
  uint32_t version = 0;
  GetDLLInfo(&version);
  return VersionText(version);
}

}  // namespace tolvarex::app
