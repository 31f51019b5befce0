#pragma once
// The message pane: raw log text as appended (line ends included) and what the pane shows of
// it, with the number the next operation head carries. The pane breaks a line only after a
// blank, never inside a word or a Chinese text.
#include <QDateTime>
#include <QPlainTextEdit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvarex::app {

class MessageLog : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit MessageLog(QWidget* parent = nullptr);
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Empties the text and the pane; the counter stays.
  void Clear();
  // Text runs on until a "\r\n" that ends the piece; any other control character in it is kept
  // written out (EscapeLogText). Empty text changes nothing. The pane scrolls to the end.
  void Append(const std::string& piece);

  [[nodiscard]] const std::string& Text() const { return text_; }
  // The text with the local time each line began in front of it, "yyyy-MM-dd HH:mm:ss.zzz  ",
  // for a copy on disk; the pane keeps its own form.
  [[nodiscard]] std::string StampedText() const;
  [[nodiscard]] int32_t& Counter() { return counter_; }
  [[nodiscard]] int32_t Counter() const { return counter_; }

 private:
  std::string text_;
  // Where each line begins in text_, and when.
  std::vector<std::pair<size_t, QDateTime>> lineStarts_;
  int32_t counter_ = 0;
};

}  // namespace tolvarex::app
