#include "message_log.h"

#include <QScrollBar>
#include <QTextCursor>

#include "log_format.h"

namespace tolvarex::app {

MessageLog::MessageLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void MessageLog::Clear() {
  text_.clear();
  lineStarts_.clear();
  clear();
}

void MessageLog::Append(const std::string& text) {
  if (text.empty()) return;
  // Each line that begins in this text is stamped; a line that runs on keeps the time it began.
  const QDateTime now = QDateTime::currentDateTime();
  bool lineEnded = text_.empty() || text_.ends_with("\r\n");
  for (size_t at = 0; at < text.size();) {
    if (lineEnded) lineStarts_.emplace_back(text_.size() + at, now);
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
    lineEnded = true;
  }
  text_ += text;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(VisibleLogText(text)));
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

std::string MessageLog::StampedText() const {
  std::string stamped;
  for (size_t i = 0; i < lineStarts_.size(); ++i) {
    const size_t begin = lineStarts_[i].first;
    const size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1].first : text_.size();
    stamped +=
        lineStarts_[i].second.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz  ")).toStdString();
    stamped.append(text_, begin, end - begin);
  }
  if (!stamped.empty() && !stamped.ends_with("\r\n")) stamped += "\r\n";
  return stamped;
}

}  // namespace tolvarex::app
