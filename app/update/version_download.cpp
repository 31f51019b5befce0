#include "version_download.h"

#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tolvarex::app {
namespace {

// Disables the window (so clicks and keys meet a disabled window and are dropped, not queued
// for later) and shows the wait cursor; gives both back, and the focus, on every path.
class InputBlock {
 public:
  explicit InputBlock(QWidget* window) : window_(window), active_(window != nullptr) {
    if (!active_) return;
    focus_ = QApplication::focusWidget();
    wasEnabled_ = window->isEnabled();
    window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~InputBlock() {
    if (!active_) return;
    QApplication::restoreOverrideCursor();
    if (window_.isNull()) return;
    window_->setEnabled(wasEnabled_);
    if (!focus_.isNull() && focus_->isEnabled()) focus_->setFocus();
  }
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
  bool active_;
  bool wasEnabled_ = false;
};

bool WriteNewFile(const std::filesystem::path& target, const QByteArray& body) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(target.string()));
  // A fresh file rather than writing through whatever link may stand under that name.
  QFile::remove(name);
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  const bool written = file.write(body) == body.size() && file.flush();
  // A disk that refuses the last bytes may say so only when the file is closed.
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

}  // namespace

DownloadResult DownloadToFile(const QUrl& url, const std::filesystem::path& target, QWidget* window,
                              std::chrono::milliseconds timeout, int64_t maxBytes) {
  const InputBlock block(window);
  // Declared before the manager, which deletes the reply, so nothing the reply may still
  // signal into is gone by then.
  QByteArray body;
  bool tooLarge = false;
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = manager.get(request);
  // Bounds what the reply buffers ahead of the reads below.
  reply->setReadBufferSize(static_cast<qint64>(maxBytes) + 1);

  const auto take = [&body, &tooLarge, reply, maxBytes] {
    if (tooLarge || !reply->isOpen()) return;
    body += reply->read(static_cast<qint64>(maxBytes) + 1 - body.size());
    if (body.size() > maxBytes) {
      tooLarge = true;
      reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&tooLarge, reply, maxBytes] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!tooLarge && length.isValid() && length.toLongLong() > maxBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
  deadline.start(timeout);
  if (!reply->isFinished()) loop.exec();
  deadline.stop();

  take();
  if (tooLarge) return DownloadResult::kTooLarge;
  if (reply->error() != QNetworkReply::NoError) return DownloadResult::kFailed;
  // A redirect that was not followed is not the file either.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
    return DownloadResult::kFailed;
  }
  return WriteNewFile(target, body) ? DownloadResult::kSaved : DownloadResult::kFailed;
}

}  // namespace tolvarex::app
