#pragma once
// The update check as the window runs it: at start, and from the About and update dialog.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "update_environment.h"
#include "version_check.h"

class QWidget;

namespace tolvarex::app {

class UiServices;

enum class FetchResult {
  kRead,         // downloaded, read and deleted again
  kNoServer,     // no server address set
  kBadServer,    // an address that is no http or https address
  kFailed,       // no connection, no answer in time, an HTTP error, a dropped answer
  kBadAnswer,    // an answer no version file can be: too long, compressed, not HTTP
  kCannotWrite,  // the server answered, but the local copy could not be written
};

// The dialog's words for a fetch that read nothing.
[[nodiscard]] CheckOutcome OutcomeOf(FetchResult result);

// The server's base address: the environment's, else "UpdateServer" of section "Setting".
[[nodiscard]] QString UpdateServerAddress(const UpdateEnvironment& environment);

// Downloads the version file into the working directory, reads it into published and deletes
// it. window takes no input meanwhile.
[[nodiscard]] FetchResult FetchPublishedVersion(const UpdateEnvironment& environment,
                                                QWidget* window, PublishedVersion& published);

// Hands address to the desktop when it is an http or https address; false (and nothing
// opened) for any other value.
bool OpenDownloadPage(const UpdateEnvironment& environment, const QString& address);

class VersionDownload;

// The check at start. It waits until its window has been shown, then fetches in the background
// while the window stays in the operator's hands, and says nothing unless the server publishes
// another version with its page; then it asks whether to open that page. A child of the window.
class StartUpUpdateCheck final : public QObject {
  Q_OBJECT
 public:
  enum class Stage { kWaitingForWindow, kFetching, kDone };

  // language and downloadAddress are the window's and are used when the answer comes; the
  // address is set from every file read.
  StartUpUpdateCheck(QWidget& window, UiServices& ui, const int32_t& language,
                     QString& downloadAddress, UpdateEnvironment environment);
  ~StartUpUpdateCheck() override;
  StartUpUpdateCheck(const StartUpUpdateCheck&) = delete;
  StartUpUpdateCheck& operator=(const StartUpUpdateCheck&) = delete;

  [[nodiscard]] Stage CurrentStage() const { return stage_; }
  // Whether the window was on screen when the fetch began.
  [[nodiscard]] bool StartedAfterShow() const { return startedAfterShow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Begin();
  void Finish();

  QWidget& window_;
  UiServices& ui_;
  const int32_t& language_;
  QString& downloadAddress_;
  UpdateEnvironment environment_;
  Stage stage_ = Stage::kWaitingForWindow;
  bool startedAfterShow_ = false;
  std::unique_ptr<VersionDownload> download_;
};

// Sets up the check at start on window (see StartUpUpdateCheck) and returns at once.
StartUpUpdateCheck* RunStartUpUpdateCheck(QWidget* window, UiServices& ui, const int32_t& language,
                                          QString& downloadAddress,
                                          const UpdateEnvironment& environment);

// The version of the library the program runs with, as the checks compare it.
[[nodiscard]] std::string LocalVersionText();

}  // namespace tolvarex::app
