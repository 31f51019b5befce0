#pragma once
// What the operation controller needs from the main window, and nothing else.
#include <QString>
#include <cstdint>
#include <string>

#include "tolvarex/tolvarex.h"

class QWidget;

namespace tolvarex::app {

class BufferView;
class UiServices;

class OperationWindow {
 public:
  virtual ~OperationWindow() = default;

  // Parent of the dialogs the operations open and of the operator's questions.
  [[nodiscard]] virtual QWidget& DialogParent() = 0;
  [[nodiscard]] virtual UiServices& Ui() = 0;
  // The window's record; its Status points to the window's progress word.
  [[nodiscard]] virtual WriterContext& Record() = 0;
  // 0 English, anything else Simplified Chinese.
  [[nodiscard]] virtual int32_t LanguageFlag() const = 0;
  // The catalogue row of a part index; nullptr outside the catalogue (-1 included).
  [[nodiscard]] virtual const BodyInfo* PartRow(int32_t partIndex) const = 0;

  // Message log: raw text as the log keeps it, and the number the next head carries.
  virtual void AppendLogText(const std::string& text) = 0;
  [[nodiscard]] virtual int32_t& LogCounter() = 0;

  // The value the record's Status points to: progress, then the last operation's code.
  [[nodiscard]] virtual uint16_t ProgressWord() const = 0;

  [[nodiscard]] virtual BufferView& Buffer() = 0;
  // Save Buffer, Save AVJ, Program, Verify and Auto need a loaded buffer; Program, Verify and
  // Auto stay disabled while it holds no bytes.
  virtual void SetBufferCommandsEnabled(bool enabled) = 0;

  // Selects the part of a record the library has just loaded and shows its options in the
  // "Set" controls, keeping the record as loaded.
  virtual void ShowLoadedProject() = 0;
  // The record's option values in the "Set" controls, the part left as it is.
  virtual void ShowSetOptions() = 0;
  // Option words read from the chip, shown in the "Now" displays.
  virtual void ShowChipOptions(const WriterContext& record) = 0;
  // The first "Set" field of the option panel that holds no valid value, by its name; empty
  // when the record holds what every field shows.
  [[nodiscard]] virtual std::string InvalidOptionField() const = 0;
  // The off-line settings dialog has closed, OK or not: the record holds what was typed.
  virtual void OfflineSettingsChanged() = 0;
  // The released project the buffer holds as fetched from the line server; "" for none.
  [[nodiscard]] virtual std::string ReleaseName() const = 0;
  // A released project has just been loaded: its name goes on the banner and into every row,
  // and the buffer and the options stay as released until another file is loaded.
  virtual void ShowRelease(const std::string& name) = 0;
  // The code page of texts in the record (iconv name), for the library and the serial text.
  [[nodiscard]] virtual std::string AnsiCodePage() const = 0;
};

}  // namespace tolvarex::app
