#pragma once
// What the engineer window needs from the window that owns the message log. Several engineer
// windows share one owner's log and its operation counter.
#include <QString>
#include <cstdint>

namespace tolvarex::app {

class EngineerLogOwner {
 public:
  virtual ~EngineerLogOwner() = default;
  // 0 English, anything else Simplified Chinese; asked at every use.
  [[nodiscard]] virtual int32_t LanguageFlag() const = 0;
  // "%03d - %s =>" with the operation counter, which then goes up by one.
  virtual void LogOperationHead(const QString& name) = 0;
  // The outcome text of an operation ("Pass" or its twin).
  virtual void LogResult(const QString& text) = 0;
  [[nodiscard]] virtual uint32_t TickCount() const = 0;
  // The elapsed-time text since startTick; it ends the line.
  virtual void LogElapsed(uint32_t startTick) = 0;
  // A line of its own: why a file was refused.
  virtual void LogNote(const QString& line) = 0;
};

}  // namespace tolvarex::app
