#include "version_download.h"

#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWidget>
#include <optional>

#include "http_answer.h"

namespace tolvarex::app {
namespace {

// A version file's head is a few hundred bytes; one far past that is no update server's.
constexpr size_t kMaxHeadBytes = 16 * 1024;
// Bytes taken from the socket per step, so that one step never holds the event loop for long.
constexpr qint64 kReadStep = 16 * 1024;
constexpr int kMaxRedirects = 5;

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

bool WriteNewFile(const std::filesystem::path& target, const std::string& body) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(target.string()));
  // A fresh file rather than writing through whatever link may stand under that name.
  QFile::remove(name);
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  const auto size = static_cast<qint64>(body.size());
  const bool written = file.write(body.data(), size) == size && file.flush();
  // A disk that refuses the last bytes may say so only when the file is closed.
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

bool IsHttps(const QUrl& url) { return url.scheme().compare("https", Qt::CaseInsensitive) == 0; }

}  // namespace

VersionDownload::VersionDownload(QUrl url, std::filesystem::path target,
                                 std::chrono::milliseconds timeout, int64_t maxBytes,
                                 QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      target_(std::move(target)),
      timeout_(timeout),
      maxBytes_(maxBytes) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] { Finish(DownloadResult::kFailed); });
}

VersionDownload::~VersionDownload() { DropSocket(); }

void VersionDownload::Start(std::function<void(DownloadResult)> done) {
  done_ = std::move(done);
  // One limit for the whole exchange, redirects included.
  deadline_.start(timeout_);
  Connect();
}

void VersionDownload::Connect() {
  DropSocket();
  answer_ = std::make_unique<HttpAnswer>(kMaxHeadBytes, static_cast<size_t>(maxBytes_));
  const bool https = IsHttps(url_);
  if (https && !QSslSocket::supportsSsl()) return Finish(DownloadResult::kFailed);
  QTcpSocket* socket = https ? new QSslSocket(this) : new QTcpSocket(this);
  socket_ = socket;
  QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url_.hasQuery()) target += "?" + url_.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
  if (url_.port() != -1) host += ":" + QByteArray::number(url_.port());
  const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                             "\r\nAccept-Encoding: identity\r\nConnection: close\r\n"
                             "User-Agent: Tolvarex\r\n\r\n";
  const auto send = [socket, request] { socket->write(request); };
  connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadable(); });
  connect(socket, &QTcpSocket::disconnected, this, [this] { OnClosed(); });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    if (e == QAbstractSocket::RemoteHostClosedError) return OnClosed();
    Finish(DownloadResult::kFailed);
  });
  const auto port = static_cast<quint16>(url_.port(https ? 443 : 80));
  if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
    connect(ssl, &QSslSocket::encrypted, this, send);
    ssl->connectToHostEncrypted(url_.host(), port);
  } else {
    connect(socket, &QTcpSocket::connected, this, send);
    socket->connectToHost(url_.host(), port);
  }
}

void VersionDownload::OnReadable() {
  // Every byte goes to a head or a body with a bound, so this ends after a bounded amount
  // however fast the server writes.
  while (socket_ && answer_ && socket_->bytesAvailable() > 0) {
    const QByteArray bytes = socket_->read(kReadStep);
    if (bytes.isEmpty()) break;
    if (answer_->Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) !=
        HttpAnswer::State::kHead) {
      if (answer_->Current() != HttpAnswer::State::kBody) return OnAnswer();
    }
  }
}

void VersionDownload::OnClosed() {
  if (!socket_ || !answer_) return;
  OnReadable();
  if (!answer_ || answer_->Current() == HttpAnswer::State::kComplete) return;
  answer_->Closed();
  OnAnswer();
}

void VersionDownload::OnAnswer() {
  switch (answer_->Current()) {
    case HttpAnswer::State::kHead:
    case HttpAnswer::State::kBody:
      return;
    case HttpAnswer::State::kTooLarge:
    case HttpAnswer::State::kEncoded:
      return Finish(DownloadResult::kBadAnswer);
    case HttpAnswer::State::kMalformed:
      return Finish(DownloadResult::kFailed);
    case HttpAnswer::State::kComplete:
      break;
  }
  const int status = answer_->Status();
  if (status >= 300 && status <= 399 && !answer_->Location().empty()) {
    const QUrl next = url_.resolved(QUrl(QString::fromStdString(answer_->Location())));
    const QString scheme = next.scheme().toLower();
    // Never from https down to http, and never anywhere but the web.
    const bool allowed =
        (scheme == "https" || (scheme == "http" && !IsHttps(url_))) && !next.host().isEmpty();
    if (!allowed || ++redirects_ > kMaxRedirects) return Finish(DownloadResult::kFailed);
    url_ = next;
    // Connecting again from inside the old socket's signal: it is dropped later, not here.
    QMetaObject::invokeMethod(
        this, [this] { Connect(); }, Qt::QueuedConnection);
    answer_.reset();
    return;
  }
  if (status < 200 || status > 299) return Finish(DownloadResult::kFailed);
  Finish(WriteNewFile(target_, answer_->Body()) ? DownloadResult::kSaved
                                                : DownloadResult::kCannotWrite);
}

void VersionDownload::Finish(DownloadResult result) {
  if (!done_) return;
  deadline_.stop();
  DropSocket();
  answer_.reset();
  auto done = std::move(done_);
  done_ = nullptr;
  done(result);
}

void VersionDownload::DropSocket() {
  if (!socket_) return;
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  socket->disconnect(this);
  socket->abort();
  // Possibly inside one of its own signals: deleted once that returns.
  socket->deleteLater();
}

DownloadResult DownloadToFile(const QUrl& url, const std::filesystem::path& target, QWidget* window,
                              std::chrono::milliseconds timeout, int64_t maxBytes) {
  const InputBlock block(window);
  VersionDownload download(url, target, timeout, maxBytes);
  std::optional<DownloadResult> result;
  QEventLoop loop;
  download.Start([&result, &loop](DownloadResult r) {
    result = r;
    loop.quit();
  });
  if (!result) loop.exec();
  return *result;
}

}  // namespace tolvarex::app
