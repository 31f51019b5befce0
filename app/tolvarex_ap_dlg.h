#pragma once
// The main window: layout, menu, part selection and the wiring of its commands. The chip
// operations and the buffer's file commands reach it through OperationWindow.
#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "dialog_units.h"
#include "message_log.h"
#include "operation_log.h"
#include "operation_window.h"
#include "part_catalogue.h"
#include "recent_files.h"
#include "tolvarex/tolvarex.h"
#include "update_environment.h"

class QLabel;
class QTranslator;

namespace tolvarex::app {

class BufferCommands;
class CHexEditBase;
class IniFile;
class CodeBufferPanel;
class MainMenu;
class MainWindowPlacement;
class OptionPanel;
class OperationController;
class PartSelector;
class UiServices;
class VerdictDisplay;

class CTolvarex_APDlg : public QDialog, public OperationWindow {
  Q_OBJECT
 public:
  using BodyInfoSource = PartCatalogue::Source;

  // Builds the window and runs its initialisation: catalogue, first part, saved language.
  // bodyInfo replaces the library's catalogue in tests; update the update server and browser.
  explicit CTolvarex_APDlg(UiServices& ui, QWidget* parent = nullptr,
                           BodyInfoSource bodyInfo = &GetBodyInfo, UpdateEnvironment update = {});
  ~CTolvarex_APDlg() override;
  CTolvarex_APDlg(const CTolvarex_APDlg&) = delete;
  CTolvarex_APDlg& operator=(const CTolvarex_APDlg&) = delete;

  // Message log. Without a format the pane is emptied; text runs on until "\r\n".
  void AppendLog();
  void AppendLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogResultText(int32_t code);

  // Language: flag 0 English, other values Simplified Chinese.
  void ApplyLanguage(int32_t flag);
  // The menu's language commands; saves the choice.
  void OnLanguageCommand(int command);
  void OnClearMessage();
  // The verdict of the last operation, large, and the session's counts of chips.
  void ShowVerdict(Verdict verdict, bool countsChip);
  void OnResetCounts();
  [[nodiscard]] int PassCount() const;
  [[nodiscard]] int FailCount() const;
  // Saves the log with a time stamp in front of every line.
  void OnSaveLog();
  // Load File with this path; a missing file drops out of the recent list.
  void LoadFromPath(const QString& path);
  [[nodiscard]] const QStringList& RecentFiles() const;
  // Shows the Engineer and Insert ISP-code buttons, which stay hidden otherwise.
  void ShowEngineerCommands();

  // The part lists' own commands, as the operator's picks run them.
  void FillPartList();
  void SelectPart();
  // Shows the part of a just-loaded record while keeping the record as loaded.
  void ApplyProjectRecord();

  [[nodiscard]] WriterContext& Record() override { return record_; }
  [[nodiscard]] const WriterContext& Record() const { return record_; }
  // Raw log text as appended, line ends included.
  [[nodiscard]] const std::string& LogText() const { return log_->Text(); }
  [[nodiscard]] int32_t LanguageFlag() const override { return language_; }
  [[nodiscard]] int32_t UpdateTips() const { return updateTips_; }
  [[nodiscard]] int32_t& LogCounter() override { return log_->Counter(); }
  [[nodiscard]] CHexEditBase* CodeView() const;
  [[nodiscard]] OptionPanel& Options() const { return *options_; }
  [[nodiscard]] BufferCommands& Buffers() const { return *buffers_; }
  [[nodiscard]] OperationController& Operations() const { return *operations_; }

  // OperationWindow.
  QWidget& DialogParent() override { return *this; }
  UiServices& Ui() override { return ui_; }
  [[nodiscard]] const BodyInfo* PartRow(int32_t partIndex) const override;
  void AppendLogText(const std::string& text) override;
  [[nodiscard]] uint16_t ProgressWord() const override;
  [[nodiscard]] BufferView& Buffer() override;
  void SetBufferCommandsEnabled(bool enabled) override;
  void ShowLoadedProject() override;
  void ShowSetOptions() override;
  void ShowChipOptions(const WriterContext& record) override;
  [[nodiscard]] std::string InvalidOptionField() const override;
  void OfflineSettingsChanged() override;
  [[nodiscard]] std::string AnsiCodePage() const override { return codePage_; }
  [[nodiscard]] std::string ReleaseName() const override { return releaseName_; }
  // "" ends the release: the banner shows the subtitle again, buffer and options unlock.
  void ShowRelease(const std::string& name) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape does not close the window: it would end the program with one stray key.
  void keyPressEvent(QKeyEvent* event) override;
  // While an operation runs the operator is asked; on Yes the window closes once it has
  // ended, so the writer is never left in the middle of one. A run that ends while the
  // question waits changes its text to ask about closing now; Yes then closes at once.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  // The recent list into the settings file and the menu.
  void SaveRecentFiles();
  void ConnectControls();
  void Initialise();
  // A newly chosen part starts afresh: no buffer, file names or log, default options and steps.
  void OnPartChanged(const BodyInfo& row);
  // The part in use and its off-line settings into the settings file, for the next start.
  void SavePartSettings();
  // The part and off-line settings of the last session, at start.
  void RestorePartSettings(const IniFile& settings);

  // The banner's release line in the window's language.
  void ShowReleaseBanner();

  // The control with this id, or nullptr; the panels' controls included.
  [[nodiscard]] QWidget* Control(int id) const;
  template <class Widget>
  [[nodiscard]] Widget* ControlAs(int id) const {
    return qobject_cast<Widget*>(Control(id));
  }

  UiServices& ui_;
  UpdateEnvironment update_;
  DialogUnits units_;
  PartCatalogue catalogue_;
  WriterContext record_{};
  std::unique_ptr<uint16_t> progress_;
  int32_t language_ = 0;
  int32_t updateTips_ = 0;
  QString downloadAddress_;
  // Code page of the record's texts, from the settings file; what was refused instead, if so.
  std::string codePage_;
  std::string codePageRefused_;
  // The first part chosen at start is no choice of the operator's and is not remembered.
  bool restoringSettings_ = true;
  // The released project the buffer holds unchanged; "" for none.
  std::string releaseName_;

  QWidget* client_ = nullptr;
  std::unique_ptr<MainWindowPlacement> placement_;
  std::unique_ptr<VerdictDisplay> verdict_;
  tolvarex::app::RecentFiles recent_;  // qualified: RecentFiles() names the list here
  bool closeWhenIdle_ = false;
  bool closeQuestionOpen_ = false;
  // Gives the waiting close question its text for a run that has ended.
  std::function<void(const QString&)> rewordCloseQuestion_;
  // Qt's own dialogs and buttons in Chinese while Chinese is chosen.
  std::unique_ptr<QTranslator> qtTranslator_;
  MainMenu* menu_ = nullptr;
  CodeBufferPanel* buffer_ = nullptr;
  MessageLog* log_ = nullptr;
  OptionPanel* options_ = nullptr;
  std::unique_ptr<PartSelector> parts_;

  std::unique_ptr<BufferCommands> buffers_;
  // Declared last so that it goes first: no library question outlives the window.
  std::unique_ptr<OperationController> operations_;
};

}  // namespace tolvarex::app
