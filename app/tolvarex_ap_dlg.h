#pragma once
// The main window: part selection and option panel, code buffer, message log and language.
#include <QDialog>
#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialog_units.h"
#include "image/select_area_dlg.h"
#include "language_texts.h"
#include "tolvarex/tolvarex.h"

class CHexEditBase;
class QAction;
class QComboBox;
class QMenuBar;
class QPlainTextEdit;

namespace tolvarex::app {
class UiServices;
class HostMailbox;
class HostHookRouter;
}  // namespace tolvarex::app

enum class OptionMode { kSet, kNow };

class CTolvarex_APDlg : public QDialog {
  Q_OBJECT
 public:
  using BodyInfoSource = int32_t (*)(const BodyInfo**);

  // Builds the window and runs its initialisation: catalogue, first part, saved language.
  // bodyInfo replaces the library's catalogue in tests.
  explicit CTolvarex_APDlg(tolvarex::app::UiServices& ui, QWidget* parent = nullptr,
                           BodyInfoSource bodyInfo = &GetBodyInfo);
  ~CTolvarex_APDlg() override;
  CTolvarex_APDlg(const CTolvarex_APDlg&) = delete;
  CTolvarex_APDlg& operator=(const CTolvarex_APDlg&) = delete;

  static constexpr const char* kSettingsPath = ".//Setting.ini";

  // Message log. Without a format the pane is emptied; text runs on until "\r\n".
  void AppendLog();
  void AppendLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogResultText(int32_t code);

  // Language: flag 0 English, other values Simplified Chinese.
  void ApplyLanguage(int32_t flag);
  // Menu commands 32 (English) and 48 (Simplified Chinese); saves the choice.
  void OnLanguageCommand(int command);

  void FillPartList();
  void SelectPart();
  // Shows a record's options in the "Set" controls or the "Now" displays; posts nothing.
  void ShowOptions(const WriterContext& record, OptionMode mode);
  // Shows the part of a just-loaded record while keeping the record as loaded.
  void ApplyProjectRecord();
  void OnOptionGroupChanged(int group);
  void OnOptionBitChanged(int bit);

  void OnLoadFile();
  void OnSaveBuffer();
  void OnClearMessage();

  // Chip-operation buttons. Auto runs call the six of them that have a short head.
  void OnCheckID();
  void OnErase();
  void OnBlankCheck();
  void OnProgram();
  void OnVerify();
  void OnWriteOptions();
  void OnReadOptions();
  void OnWholeChipErase();
  void OnDumpTarget();
  void OnOffLineMode();
  void OnAuto();
  // The value the record's Status points to: progress, then the last operation's code.
  [[nodiscard]] uint16_t ProgressWord() const;
  // Size and checksum of the buffer, buffer commands enabled, "Pass" and the elapsed time.
  void RefreshBufferInfo(uint32_t startTick);

  [[nodiscard]] WriterContext& Record() { return record_; }
  [[nodiscard]] const WriterContext& Record() const { return record_; }
  // Raw log text as appended, line ends included.
  [[nodiscard]] const std::string& LogText() const { return log_; }
  [[nodiscard]] int32_t LanguageFlag() const { return language_; }
  [[nodiscard]] int32_t UpdateTips() const { return updateTips_; }
  [[nodiscard]] int32_t LogCounter() const { return logCounter_; }
  [[nodiscard]] const tolvarex::app::LoadPlacement& Placement() const { return placement_; }
  [[nodiscard]] CHexEditBase* CodeView() const { return codeView_; }
  [[nodiscard]] const tolvarex::app::DialogUnits& Units() const { return units_; }

  // The control with this template id, or nullptr.
  [[nodiscard]] QWidget* Control(int id) const { return controls_.value(id, nullptr); }
  template <class Widget>
  [[nodiscard]] Widget* ControlAs(int id) const {
    return qobject_cast<Widget*>(Control(id));
  }

 private:
  void BuildControls();
  void BuildMenu();
  void Initialise();
  void ConnectControls();
  // Chip-operation buttons (1003, 1005 to 1011, 1027 to 1029, 1222) and the update dialog
  // get their handlers here, together with the worker run that drives progress bar 1219.
  void ConnectOperationHandlers();
  using ChipExport = int32_t (*)(WriterContext*);
  class WindowHosts;
  // Returned by an operation that has logged its own outcome text.
  static constexpr int32_t kOutcomeLogged = -1;

  // Wait cursor, numbered or short head, the operation, "Pass" or its result text, elapsed time.
  void RunHandler(tolvarex::app::TextId name, bool shortHeadInAuto,
                  const std::function<int32_t()>& operate);
  // The export on a worker thread while this thread moves progress bar 1219 in place of 1026.
  int32_t RunOnWorkerThread(ChipExport operation, WriterContext& record);
  // A worker run of the window's record with a private copy of the code buffer.
  int32_t RunWithImageCopy(ChipExport operation);
  void LogOutcome(int32_t code);
  [[nodiscard]] uint32_t CodeLength() const;

  template <class Widget>
  Widget* Place(int id, int x, int y, int width, int height);

  [[nodiscard]] const char* Text(tolvarex::app::TextId id) const;
  [[nodiscard]] const BodyInfo* SelectedRow() const;
  [[nodiscard]] const BodyInfo* RowOf(const WriterContext& record) const;
  [[nodiscard]] std::vector<uint8_t> ReadBuffer() const;
  void LogHead(tolvarex::app::TextId operation);
  void LogElapsed(uint32_t startTick);
  void SetBufferCommandsEnabled(bool enabled);
  void FillGroupCombo(QComboBox* combo, const BodyInfo& row, int group);
  // The AVJ branch of Load File: the library reads the project into the record.
  void LoadProjectFile(const QString& path, uint32_t startTick);

  tolvarex::app::UiServices& ui_;
  BodyInfoSource bodyInfo_;
  tolvarex::app::DialogUnits units_;

  const BodyInfo* catalogue_ = nullptr;
  uint32_t catalogueCount_ = 0;
  uint32_t seriesUnion_ = 0;
  WriterContext record_{};
  std::unique_ptr<uint16_t> progress_;
  int32_t language_ = 0;
  int32_t updateTips_ = 0;
  int32_t logCounter_ = 0;
  int32_t autoRun_ = 0;
  QString downloadAddress_;
  tolvarex::app::LoadPlacement placement_;
  std::string log_;

  QHash<int, QWidget*> controls_;
  QHash<int, QRect> slots_;  // template rectangles in pixels
  QWidget* client_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QAction* english_ = nullptr;
  QAction* chinese_ = nullptr;
  QAction* about_ = nullptr;
  CHexEditBase* codeView_ = nullptr;
  QPlainTextEdit* messagePane_ = nullptr;

  // Declared last so the hook router goes first: no library question outlives the window.
  std::unique_ptr<WindowHosts> hosts_;
  std::unique_ptr<tolvarex::app::HostMailbox> mailbox_;
  std::unique_ptr<tolvarex::app::HostHookRouter> router_;
};
