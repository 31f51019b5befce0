/*
 * Finds the version file's address, downloads it, reads its two keys and deletes the local copy,
 * in two ways that share VersionFileAddress and ReadDownloaded and so give the same FetchResult
 * codes. FetchPublishedVersion waits for the end through DownloadToFile while the window takes no
 * input. StartUpUpdateCheck instead owns a VersionDownload and runs in the event loop, moving from
 * kWaitingForWindow through kFetching to kDone. It starts from a zero-delay timer or from its
 * window's first Show event, and it speaks only when a newer version is worth offering. OutcomeOf
 * turns a fetch that read nothing into the dialog's words.
 */
#include "update_check.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <variant>

#include "ini_file.h"
#include "settings_file.h"
#include "tolvarex/tolvarex.h"
#include "ui_services.h"
#include "version_download.h"

namespace tolvarex::app {
namespace {

// The version file's address, or why there is none.
std::variant<QUrl, FetchResult> VersionFileAddress(const UpdateEnvironment& environment) {
  const QString base = UpdateServerAddress(environment);
  // An address of only spaces counts as none, giving kNoServer; one that VersionFileUrl rejects
  // gives kBadServer.
  if (base.trimmed().isEmpty()) return FetchResult::kNoServer;
  const std::optional<QUrl> url = VersionFileUrl(base);
  if (!url) return FetchResult::kBadServer;
  return *url;
}

FetchResult ReadDownloaded(DownloadResult result, PublishedVersion& published) {
  switch (result) {
    case DownloadResult::kSaved:
      break;
    case DownloadResult::kBadAnswer:
      return FetchResult::kBadAnswer;
    case DownloadResult::kCannotWrite:
      return FetchResult::kCannotWrite;
    case DownloadResult::kFailed:
      return FetchResult::kFailed;
  }
  // Only kSaved gets here, so the file is read only after a whole answer was written to it.
  published = ReadVersionFile(kLocalVersionFile);
  // A deletion that fails changes nothing for the operator.
  QFile::remove(QString::fromLatin1(kLocalVersionFile));
  return FetchResult::kRead;
}

}  // namespace

QString UpdateServerAddress(const UpdateEnvironment& environment) {
  // A set server wins even when it is empty, and then the settings file is never read.
  if (environment.server) return *environment.server;
  return QString::fromStdString(
      IniFile(SettingsFilePath()).GetString(kSettingSection, "UpdateServer", ""));
}

CheckOutcome OutcomeOf(FetchResult result) {
  switch (result) {
    case FetchResult::kNoServer:
      return CheckOutcome::kNoServer;
    case FetchResult::kBadServer:
      return CheckOutcome::kBadServer;
    case FetchResult::kBadAnswer:
      return CheckOutcome::kServerInfoError;
    case FetchResult::kCannotWrite:
      return CheckOutcome::kCannotWrite;
    case FetchResult::kRead:
    case FetchResult::kFailed:
      break;
  }
  // kRead falls through with kFailed, so only a fetch that read nothing gets a fitting outcome
  // here.
  return CheckOutcome::kCantConnect;
}

FetchResult FetchPublishedVersion(const UpdateEnvironment& environment, QWidget* window,
                                  PublishedVersion& published) {
  const auto address = VersionFileAddress(environment);
  // A missing or rejected address returns before any connection, leaving published as it was.
  if (const auto* why = std::get_if<FetchResult>(&address)) return *why;
  return ReadDownloaded(DownloadToFile(std::get<QUrl>(address), kLocalVersionFile, window,
                                       environment.timeout, environment.maxBytes),
                        published);
}

bool OpenDownloadPage(const UpdateEnvironment& environment, const QString& address) {
  // Checked first, so neither the given openUrl nor the desktop ever sees anything but an http or
  // https address; true means it was handed over, whatever openUrl returns.
  if (!IsWebAddress(address)) return false;
  const QUrl url(address, QUrl::StrictMode);
  if (environment.openUrl) {
    environment.openUrl(url);
  } else {
    QDesktopServices::openUrl(url);
  }
  return true;
}

StartUpUpdateCheck::StartUpUpdateCheck(QWidget& window, UiServices& ui, const int32_t& language,
                                       QString& downloadAddress, UpdateEnvironment environment)
    : QObject(&window),
      window_(window),
      ui_(ui),
      language_(language),
      downloadAddress_(downloadAddress),
      environment_(std::move(environment)) {
  setObjectName(QStringLiteral("startUpUpdateCheck"));
  // A window already on screen gets no Show event to wait for, so Begin is queued at once.
  if (window.isVisible()) {
    QTimer::singleShot(0, this, [this] { Begin(); });
  } else {
    window.installEventFilter(this);
  }
}

StartUpUpdateCheck::~StartUpUpdateCheck() = default;

bool StartUpUpdateCheck::eventFilter(QObject* watched, QEvent* event) {
  // The stage test keeps a later Show from starting the check again.
  if (watched == &window_ && event->type() == QEvent::Show && stage_ == Stage::kWaitingForWindow) {
    window_.removeEventFilter(this);
    // After the show has been handled and painted, not inside it.
    QTimer::singleShot(0, this, [this] { Begin(); });
  }
  // The event goes on unchanged; the filter never swallows it.
  return QObject::eventFilter(watched, event);
}

void StartUpUpdateCheck::Begin() {
  // Begin may be queued by both the timer and the filter; only the first call runs.
  if (stage_ != Stage::kWaitingForWindow) return;
  stage_ = Stage::kFetching;
  startedAfterShow_ = window_.isVisible();
  const auto address = VersionFileAddress(environment_);
  // A missing or bad server setting ends the check at start without a word.
  if (std::holds_alternative<FetchResult>(address)) return Finish();
  download_ = std::make_unique<VersionDownload>(std::get<QUrl>(address), kLocalVersionFile,
                                                environment_.timeout, environment_.maxBytes);
  download_->Start([this](DownloadResult result) {
    PublishedVersion published;
    const FetchResult fetched = ReadDownloaded(result, published);
    if (fetched == FetchResult::kRead) {
      // Set from every file read, even when nothing is offered or the URL key is missing.
      downloadAddress_ = QString::fromStdString(published.url);
      if (ShouldOfferAtStartUp(published, LocalVersionText())) {
        // Copies, so the answer uses this read's address even if a later read changes
        // downloadAddress_.
        const UpdateEnvironment environment = environment_;
        const QString address = downloadAddress_;
        ui_.AskYesNoLater(&window_,
                          CheckMessage(CheckOutcome::kNewVersion, published.version, language_),
                          [environment, address](bool yes) {
                            if (yes) OpenDownloadPage(environment, address);
                          });
      }
    }
    // Every result, read or not, ends in Finish, so the stage always reaches kDone.
    Finish();
  });
}

// At start only a newer version is worth a word; the dialog's Check says what went wrong.
void StartUpUpdateCheck::Finish() {
  stage_ = Stage::kDone;
  // The download may be the caller: it goes once its call has returned.
  if (download_) download_.release()->deleteLater();
}

StartUpUpdateCheck* RunStartUpUpdateCheck(QWidget* window, UiServices& ui, const int32_t& language,
                                          QString& downloadAddress,
                                          const UpdateEnvironment& environment) {
  // The window becomes its parent and deletes it with itself.
  return new StartUpUpdateCheck(*window, ui, language, downloadAddress, environment);
}

std::string LocalVersionText() {
  uint32_t version = 0;
  GetDLLInfo(&version);
  return VersionText(version);
}

}  // namespace tolvarex::app
