#pragma once
// One HTTP download of a small file over a socket of its own, bounded in size and in time from
// the connection to the last byte, headers included.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class QTcpSocket;
class QWidget;

namespace tolvarex::app {

class HttpAnswer;

enum class DownloadResult {
  kSaved,        // the whole answer is in the file
  kFailed,       // no server, no whole answer in time, an HTTP error, a dropped answer
  kBadAnswer,    // an answer no version file can be: past maxBytes, encoded, or no HTTP
  kCannotWrite,  // the answer came, but the file could not be written
};

// Fetches url into target (replacing any file of that name). Runs in the event loop of the
// thread that starts it, which it never holds for long: done is called exactly once, no later
// than timeout after Start, also for a server that trickles or sends headers without end.
class VersionDownload final : public QObject {
 public:
  VersionDownload(QUrl url, std::filesystem::path target, std::chrono::milliseconds timeout,
                  int64_t maxBytes, QObject* parent = nullptr);
  ~VersionDownload() override;
  VersionDownload(const VersionDownload&) = delete;
  VersionDownload& operator=(const VersionDownload&) = delete;

  void Start(std::function<void(DownloadResult)> done);
  [[nodiscard]] bool Running() const { return static_cast<bool>(done_); }

 private:
  void Connect();
  void OnReadable();
  void OnClosed();
  void OnAnswer();
  void Finish(DownloadResult result);
  void DropSocket();

  QUrl url_;
  std::filesystem::path target_;
  std::chrono::milliseconds timeout_;
  int64_t maxBytes_;
  int redirects_ = 0;
  QTimer deadline_;
  QPointer<QTcpSocket> socket_;
  std::unique_ptr<HttpAnswer> answer_;
  std::function<void(DownloadResult)> done_;
};

// The same, waiting for the end. window, when given, takes no input until the download ends;
// its painting and the program's timers go on.
[[nodiscard]] DownloadResult DownloadToFile(const QUrl& url, const std::filesystem::path& target,
                                            QWidget* window, std::chrono::milliseconds timeout,
                                            int64_t maxBytes);

}  // namespace tolvarex::app
