#pragma once
// The code buffer's file commands: Load File (HEX, binary or AVJ project), Save Buffer, Save AVJ
// and Insert ISP-code.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "insert_isp_command.h"
#include "select_area_dlg.h"

namespace tolvarex::app {

// The save dialog's filters of Save Buffer; the captions are the program's own.
inline constexpr const char* kSaveBufferFilters =
    "Inter Hex/Binary (*.hex *.bin);;Intel HEX (*.hex)";

// Writes the bytes as Intel HEX when the name ends in ".hex", or when hexFilter (the Intel
// HEX filter was chosen) and the name does not end in ".bin"; raw binary otherwise. The name
// decides first because Load File reads a file by its name: whatever is saved loads back.
// A half-written file never replaces the one that was there. False when it was not written.
[[nodiscard]] bool SaveImageFile(const QString& path, std::span<const uint8_t> bytes,
                                 bool hexFilter = false);

class FormPrintServices;
class OperationWindow;

class BufferCommands {
 public:
  explicit BufferCommands(OperationWindow& window);
  ~BufferCommands();
  BufferCommands(const BufferCommands&) = delete;
  BufferCommands& operator=(const BufferCommands&) = delete;

  // The button each command answers.
  struct Button {
    int id;
    void (BufferCommands::*handler)();
  };
  [[nodiscard]] static std::span<const Button> Buttons();

  void OnLoadFile();
  void OnSaveBuffer();
  // Load File with the path given rather than asked (a dropped or a recent file).
  void LoadPath(const QString& path);
  // Told the path of every file that loaded.
  void SetLoadedListener(std::function<void(const QString&)> listener) {
    onLoaded_ = std::move(listener);
  }
  void OnSaveAvj();
  void OnInsertIsp();
  // File > Open Released Project: the list from the line server the LineServer setting names,
  // and the chosen project loaded only once it matches the SHA-256 stored at its release.
  void OnOpenRelease();

  // Where the request form after a saved project prints; the system's dialogs unless a test
  // answers them. print must outlive this object.
  void SetFormPrintServices(FormPrintServices& print) { print_ = &print; }
  // The library's placement of the ISP loader; tests put a catalogue stand-in behind it.
  void SetIspInserter(IspInserter insert) { insertIsp_ = std::move(insert); }

  // Where the last HEX or binary file went; the area dialog proposes nothing from it.
  [[nodiscard]] const LoadPlacement& Placement() const { return placement_; }

 private:
  // The AVJ branch of Load File: the library reads the project into the window's record.
  // False when it did not load, the buffer and record left as they were. A file the operator
  // chose is remembered; a release's private copy is not.
  bool LoadProjectFile(const QString& path, uint32_t startTick, bool remember = true);
  // Size and checksum are shown; buffer commands enabled, "Pass" and the elapsed time.
  void EndLoad(uint32_t startTick, bool remember = true);

  OperationWindow& window_;
  LoadPlacement placement_;
  QString loadingPath_;
  std::function<void(const QString&)> onLoaded_;
  std::unique_ptr<FormPrintServices> systemPrint_;
  FormPrintServices* print_;
  IspInserter insertIsp_;
};

}  // namespace tolvarex::app
