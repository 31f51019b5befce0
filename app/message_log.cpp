#include "message_log.h"

#include <QScrollBar>
#include <QTextCursor>

#include "log_format.h"

namespace tolvarex::app {

CMessageLog::CMessageLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CMessageLog::Clear() {
  text_.clear();
  clear();
}

void CMessageLog::Append(const std::string& text) {
  if (text.empty()) return;
  text_ += text;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(VisibleLogText(text)));
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace tolvarex::app
