#pragma once
// What the off-line dialogs need from the main window.
#include <QString>
#include <cstdint>
#include <string>

#include "serial_text.h"
#include "tolvarex/tolvarex.h"

class QDialog;

namespace tolvarex::app {

class OfflineDialogOwner {
 public:
  virtual ~OfflineDialogOwner() = default;
  // The window's record; the settings dialog writes into it while the operator types.
  virtual WriterContext& Record() = 0;
  // 0 English, anything else Simplified Chinese.
  [[nodiscard]] virtual int LanguageFlag() const = 0;
  // The catalogue row; nullptr outside the catalogue (-1 included).
  [[nodiscard]] virtual const BodyInfo* PartInfo(int32_t partIndex) const = 0;
  [[nodiscard]] virtual bool CodeViewHasBytes() const = 0;
  // "%03d - %s =>" with the log counter, then the counter goes up by one.
  virtual void LogOperationHead(const QString& name) = 0;
  // "Pass" for 101, the result text otherwise.
  virtual void LogOutcome(int32_t code) = 0;
  [[nodiscard]] virtual uint32_t TickCount() const = 0;
  // The elapsed-time line since t0.
  virtual void LogElapsed(uint32_t t0) = 0;
  virtual void Beep() = 0;
  // exec() in the program; tests answer without a modal loop.
  virtual int RunModal(QDialog& dialog) = 0;
  // The library's ReadOffLineModeInfo, called on the window's thread.
  virtual int32_t ReadOffLineModeInfo(WriterContext& info) = 0;
  // The code page of texts in the record (iconv name), the one the library is handed.
  [[nodiscard]] virtual std::string AnsiCodePage() const { return kProgramAnsiCodePage; }
};

}  // namespace tolvarex::app
