#include "message_log.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextOption>

#include "log_format.h"

namespace tolvarex::app {
namespace {

constexpr char16_t kWordJoiner = u'\u2060';

bool IsBlank(QChar c) { return c == u' ' || c == u'\n'; }

// The pane's text with a word joiner wherever a line could otherwise break other than after a
// blank: Chinese may break between any two characters and "Off-Line" after its hyphen, so
// without it "成功" could be torn in two. joinsPrevious: the text continues a word the pane
// already shows.
QString UnbreakableWords(const QString& text, bool joinsPrevious) {
  QString joined = text;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  // From the end, so that the positions still ahead stay true.
  breaks.toEnd();
  for (qsizetype at = breaks.position(); at >= 0; at = breaks.toPreviousBoundary()) {
    if (at > 0 && at < text.size() && !IsBlank(text[at - 1])) joined.insert(at, kWordJoiner);
  }
  if (joinsPrevious && !text.isEmpty() && !IsBlank(text[0])) joined.prepend(kWordJoiner);
  return joined;
}

}  // namespace

MessageLog::MessageLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // Lines break after a blank only, never inside a word (see UnbreakableWords).
  setWordWrapMode(QTextOption::WordWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void MessageLog::Clear() {
  text_.clear();
  lineStarts_.clear();
  clear();
}

void MessageLog::Append(const std::string& piece) {
  if (piece.empty()) return;
  const std::string text = EscapeLogText(piece);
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
  const bool joinsPrevious = !text_.empty() && !text_.ends_with("\r\n") && !text_.ends_with(' ');
  text_ += text;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(UnbreakableWords(QString::fromStdString(VisibleLogText(text)), joinsPrevious));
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
