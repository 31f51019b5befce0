#pragma once
// A small HTTP server on 127.0.0.1 that plays the update server, well or badly, and counts
// what it is asked.
#include <zlib.h>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class VersionServer : public QObject {
 public:
  enum class Mode {
    kServe,           // status line, Content-Length, the body; the client closes
    kServeUnsized,    // no Content-Length: the body runs until the server closes (and Qt may
                      // send the request again when the close beats its note that it was sent)
    kSilent,          // reads the request and never answers, holding the connection
    kDropMidAnswer,   // promises the whole body, sends half of it, then drops the connection
    kOverAnnounced,   // announces 10 MiB, sends the body and holds the connection
    kEndlessHeaders,  // the status line, then header lines without end, as fast as they go
    kGzip,            // the body as gzip with its length, then holds the connection
    kTrickle,         // the whole answer one byte every 50 ms
  };

  Mode mode = Mode::kServe;
  QByteArray status = "200 OK";
  QByteArray body;
  // Runs when a request has come in, before it is answered.
  std::function<void()> onRequest;

  int requests = 0;
  QStringList paths;

  VersionServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
      }
    });
  }

  [[nodiscard]] bool Listen() { return server_.listen(QHostAddress::LocalHost); }
  [[nodiscard]] QString Base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
  }

 private:
  void OnData(QTcpSocket* socket) {
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    paths << QString::fromLatin1(words.size() > 1 ? words[1] : QByteArray());
    ++requests;
    request.clear();
    if (onRequest) onRequest();
    Answer(socket);
  }

  void Answer(QTcpSocket* socket) {
    QByteArray head =
        "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
    switch (mode) {
      case Mode::kSilent:
        return;
      case Mode::kServe:
        // The client closes, having read Content-Length bytes. A server that closed at once
        // could race the client's own note that its request went out, and Qt sends a request
        // again when the server closes before that.
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket->write(head + "\r\n" + body);
        return;
      case Mode::kServeUnsized:
        socket->write(head + "\r\n" + body);
        socket->disconnectFromHost();
        return;
      case Mode::kOverAnnounced:
        socket->write(head + "Content-Length: 10485760\r\n\r\n" + body);
        return;
      case Mode::kEndlessHeaders:
        socket->write("HTTP/1.1 200 OK\r\n");
        // Written as fast as the client takes them: each write that drains queues the next.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
          if (socket->bytesToWrite() < (1 << 16)) {
            socket->write("X-Padding: " + QByteArray(4000, 'p') + "\r\n");
          }
        });
        socket->write("X-Padding: " + QByteArray(4000, 'p') + "\r\n");
        return;
      case Mode::kGzip: {
        const QByteArray packed = Gzip(body);
        socket->write(head + "Content-Encoding: gzip\r\nContent-Length: " +
                      QByteArray::number(packed.size()) + "\r\n\r\n" + packed);
        return;
      }
      case Mode::kTrickle: {
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket,
                [socket, timer, rest = head + "\r\n" + body]() mutable {
                  if (rest.isEmpty()) return timer->stop();
                  socket->write(rest.left(1));
                  rest.remove(0, 1);
                });
        timer->start(50);
        return;
      }
      case Mode::kDropMidAnswer:
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket->write(head + "\r\n" + body.left(body.size() / 2));
        socket->flush();
        socket->abort();
        return;
    }
  }

  static QByteArray Gzip(const QByteArray& data) {
    z_stream stream{};
    // 16 + 15 window bits: a gzip wrapper around deflate.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return {};
    }
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))),
                   '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
};
