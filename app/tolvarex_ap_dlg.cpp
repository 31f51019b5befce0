/*
 * Builds the main window and ties its panels, the part selector, the buffer commands and the
 * operation controller together. The constructor builds the controls, then the buffer and
 * operation helpers, then connects signals and only then restores saved state, an order each later
 * step relies on. The part record is shared: the selector sets its part index, OnPartChanged
 * resets it for the new part, the option panel shows it, and its Status points at a progress word
 * owned here. Settings are reopened through SettingsFilePath at each use, and a close during a run
 * waits until the controller reports idle.
 */
#include "tolvarex_ap_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdarg>
#include <cstring>

#include "about_dlg.h"
#include "banner_view.h"
#include "buffer_commands.h"
#include "code_buffer_panel.h"
#include "control_ids.h"
#include "file_drop_target.h"
#include "front/part_record.h"
#include "ini_file.h"
#include "language_texts.h"
#include "log_format.h"
#include "main_menu.h"
#include "main_window_placement.h"
#include "operation_controller.h"
#include "option_panel.h"
#include "part_selector.h"
#include "recent_files.h"
#include "settings_file.h"
#include "status_word.h"
#include "ui_services.h"
#include "update_check.h"
#include "verdict_display.h"

namespace tolvarex::app {

using Placement = MainWindowPlacement;

namespace {

// A null C string becomes an empty text rather than a null pointer handed to Qt.
QString Utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

// Sets the text of whichever of four control kinds the widget is; any other kind, or a null
// widget, is left unchanged.
void SetCaption(QWidget* control, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  }
}

}  // namespace

CTolvarex_APDlg::CTolvarex_APDlg(UiServices& ui, QWidget* parent, BodyInfoSource bodyInfo,
                                 UpdateEnvironment update)
    : QDialog(parent),
      ui_(ui),
      update_(std::move(update)),
      units_(DialogUnits::ForFont(font())),
      catalogue_(bodyInfo),
      progress_(std::make_unique<uint16_t>(0)) {
  // -1 means no part yet, so the first part the lists show always differs from it and emits
  // partChanged.
  record_.PartIndex = -1;
  // The word lives on the heap for the window's lifetime; ProgressWord reads it back and
  // ApplyProjectRecord points a copied record at it again.
  record_.Status = progress_.get();
  // Before the operations: the library's host hooks are handed the code page when they start.
  const CodePageSetting codePage = ReadCodePageSetting(IniFile(SettingsFilePath()));
  codePage_ = codePage.name;
  codePageRefused_ = codePage.refused;
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Tolvarex_AP"));
  setWindowIcon(QIcon(QStringLiteral(":/tolvarex/icon.png")));
  menu_ = new MainMenu(this);
  BuildControls();
  // Sized only after the menu and controls exist, since the height depends on the menu's size hint
  // and the screen.
  resize(Placement::WindowSize(units_, menu_->sizeHint().height(), screen()));
  buffers_ = std::make_unique<BufferCommands>(*this);
  operations_ = std::make_unique<OperationController>(*this);
  // Connecting needs buffers_, operations_ and parts_ to exist; Initialise comes last because
  // filling the lists emits partChanged, which reaches OnPartChanged only once connected.
  ConnectControls();
  Initialise();
}

// The operation controller restores the library's host hooks when it goes.
CTolvarex_APDlg::~CTolvarex_APDlg() = default;

bool CTolvarex_APDlg::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed only after Finish, so LayOut never runs on a half-built placement.
  if (watched == client_ && event->type() == QEvent::Resize) placement_->LayOut();
  return QDialog::eventFilter(watched, event);
}

void CTolvarex_APDlg::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject and close on Escape; accepting the key here keeps the window open.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CTolvarex_APDlg::closeEvent(QCloseEvent* event) {
  // While a run lasts the close is refused, and at most one question is open at a time.
  if (operations_->Running()) {
    event->ignore();
    // A modal question here would stop the run's loop: the bar would freeze and the time
    // logged would hold however long the operator took to answer.
    if (!closeWhenIdle_ && !closeQuestionOpen_) {
      closeQuestionOpen_ = true;
      // The answer arrives later through the callback; QPointer makes it do nothing when the
      // window is gone by then, and a yes either waits for the idle listener or closes at once if
      // the run has already ended.
      auto reword = ui_.AskYesNoLater(this, Utf8(Text(TextId::kCloseWhenDone, language_)),
                                      [window = QPointer<CTolvarex_APDlg>(this)](bool yes) {
                                        if (!window) return;
                                        window->closeQuestionOpen_ = false;
                                        window->rewordCloseQuestion_ = nullptr;
                                        if (!yes) return;
                                        if (window->operations_->Running()) {
                                          window->closeWhenIdle_ = true;
                                        } else {
                                          window->close();
                                        }
                                      });
      // An answer given at once leaves nothing to reword.
      if (closeQuestionOpen_) rewordCloseQuestion_ = std::move(reword);
    }
    return;
  }
  // A close that gets through drops any pending close-when-idle request.
  closeWhenIdle_ = false;
  QDialog::closeEvent(event);
}

QWidget* CTolvarex_APDlg::Control(int id) const {
  // Controls are found by object name, the id in decimal: id 7 looks for a child named "7"; null
  // when none has it.
  return client_->findChild<QWidget*>(QString::number(id));
}

void CTolvarex_APDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menu_);
  client_ = new QWidget(this);
  placement_ = std::make_unique<Placement>(*client_, units_);
  layout->addWidget(client_);

  // Frames first, so the controls inside them lie on top.
  buffer_ = new CodeBufferPanel(client_, units_);
  options_ = new OptionPanel(client_, units_, record_,
                             [this](int32_t index) { return catalogue_.Row(index); });
  placement_->Create(Placement::Layer::kBack);
  // Created after the banner, so that the verdict and the counts lie on top of it.
  verdict_ = std::make_unique<VerdictDisplay>(client_, units_);
  placement_->Create(Placement::Layer::kFront);
  // Enter in an edit must not start whichever operation button comes first.
  for (QPushButton* button : client_->findChildren<QPushButton*>()) button->setAutoDefault(false);
  log_ = ControlAs<MessageLog>(ids::kMessagePane);
  placement_->Finish();
  client_->installEventFilter(this);

  placement_->ChainTabs({buffer_, options_});
  // Built last, on the two combo boxes found by id; it connects their activated signals itself,
  // while partChanged is connected in ConnectControls.
  parts_ =
      std::make_unique<PartSelector>(*ControlAs<QComboBox>(ids::kSeriesList),
                                     *ControlAs<QComboBox>(ids::kPartList), catalogue_, record_);
}

void CTolvarex_APDlg::ConnectControls() {
  connect(menu_, &MainMenu::languageCommand, this,
          [this](int command) { OnLanguageCommand(command); });
  connect(menu_, &MainMenu::aboutCommand, this, [this] {
    CAboutDlg about(this, language_, updateTips_, downloadAddress_, update_);
    ui_.RunDialog(about);
  });
  connect(parts_.get(), &PartSelector::partChanged, this,
          [this](const BodyInfo& row) { OnPartChanged(row); });
  connect(ControlAs<QPushButton>(ids::kClear), &QPushButton::clicked, this,
          [this] { OnClearMessage(); });
  connect(verdict_->ResetButton(), &QPushButton::clicked, this, [this] { OnResetCounts(); });
  connect(menu_, &MainMenu::saveLogCommand, this, [this] { OnSaveLog(); });
  connect(menu_, &MainMenu::openReleaseCommand, this, [this] {
    if (!operations_->Running()) buffers_->OnOpenRelease();
  });
  connect(menu_, &MainMenu::exitCommand, this, [this] { close(); });
  connect(menu_, &MainMenu::recentFileCommand, this,
          [this](const QString& path) { LoadFromPath(path); });
  operations_->SetVerdictListener(
      [this](Verdict verdict, bool countsChip) { ShowVerdict(verdict, countsChip); });
  operations_->SetIdleListener([this] {
    // A close asked for during a run happens here, once the run is over.
    if (closeWhenIdle_) {
      close();
      return;
    }
    // The run the question was about has ended while it waited: it no longer says that one is
    // going on, and still lets the operator stay to read the verdict and the log.
    if (closeQuestionOpen_ && rewordCloseQuestion_) {
      rewordCloseQuestion_(Utf8(Text(TextId::kCloseNow, language_)));
    }
  });
  buffers_->SetLoadedListener([this](const QString& path) {
    // Another file in the buffer: what it holds is no longer the release as fetched.
    ShowRelease("");
    recent_.Remember(path);
    SaveRecentFiles();
  });
  // Each button id maps to a member function pointer; a click calls it on the object buffers_
  // holds at that time.
  for (const auto& [id, handler] : BufferCommands::Buttons()) {
    connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this,
            [this, handler] { (buffers_.get()->*handler)(); });
  }
  for (const auto& [id, handler] : OperationController::Buttons()) {
    connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this,
            [this, handler] { (operations_.get()->*handler)(); });
  }
}

void CTolvarex_APDlg::Initialise() {
  if (catalogue_.Rows().empty()) {
    ui_.MessageBox(this, Utf8(Text(TextId::kNoBodyInfo, language_)), MessageIcon::kInformation);
  }
  // The lists start on the first series and its first part; RestorePartSettings then switches to
  // the saved part when it differs.
  parts_->FillSeriesList();

  const IniFile settings(SettingsFilePath());
  if (const std::optional<std::string> refused = settings.Refusal()) {
    // A reason the settings file could not be used is logged as given, with a line break.
    AppendLogText(*refused + "\r\n");
  }
  // Restored before the recent list and the language, while restoringSettings_ keeps OnPartChanged
  // from writing the part back to the file being read.
  RestorePartSettings(settings);
  recent_.Load(settings);
  menu_->SetRecentFiles(recent_.Paths());
  // The window owns it; it lives as long as the window.
  new FileDropTarget(
      *this, [this] { return operations_->Running(); },
      [this](const QString& path) { LoadFromPath(path); });
  // Any nonzero value installs the Qt translations in ApplyLanguage; 0 removes them.
  language_ = settings.GetInt(kSettingSection, "Language", 0);
  ApplyLanguage(language_);
  // Logged only after the language is applied, so the message uses the chosen language.
  if (!codePageRefused_.empty()) {
    AppendLog(Text(TextId::kUnknownCodePage, language_), codePageRefused_.c_str(),
              codePage_.c_str());
  }
  updateTips_ = settings.GetInt(kSettingSection, "UpdateTips", 0);
  if (updateTips_ == 1) {
    // Runs once the window is on screen, without holding it.
    RunStartUpUpdateCheck(this, ui_, language_, downloadAddress_, update_);
  }
}

// ---- Message log and language ----

void CTolvarex_APDlg::AppendLog() { log_->Clear(); }

void CTolvarex_APDlg::AppendLog(const char* format, ...) {
  if (format == nullptr) {
    AppendLog();
    return;
  }
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  log_->Append(text);
}

void CTolvarex_APDlg::AppendLogText(const std::string& text) { log_->Append(text); }

void CTolvarex_APDlg::LogResultText(int32_t code) { log_->Append(ResultText(code, language_)); }

void CTolvarex_APDlg::ApplyLanguage(int32_t flag) {
  // The translator is loaded at most once; when loading fails none is kept, and the next nonzero
  // call tries again.
  if (flag != 0 && !qtTranslator_) {
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(translator.get());
      qtTranslator_ = std::move(translator);
    }
  } else if (flag == 0 && qtTranslator_) {
    QCoreApplication::removeTranslator(qtTranslator_.get());
    qtTranslator_.reset();
  }
  menu_->CheckLanguage(flag);
  menu_->ApplyLanguage(flag);
  uint32_t version = 0;
  GetDLLInfo(&version);
  setWindowTitle(QString::fromStdString(WindowTitle(version, flag)));
  for (const CaptionEntry& entry : kMainCaptions) {
    SetCaption(Control(entry.id), Utf8(Text(entry.text, flag)));
  }
  // Captions change length with the language, so the placement and the buffer panel are laid out
  // again after them.
  placement_->FitCaptions();
  buffer_->LayOut();
  verdict_->ApplyLanguage(flag);
  ShowReleaseBanner();
}

void CTolvarex_APDlg::ShowRelease(const std::string& name) {
  releaseName_ = name;
  // Any nonempty name locks the set options and the ISP insertion; "" unlocks them.
  const bool locked = !name.empty();
  // The project's options are part of the release; changing them would program something
  // nobody released. The view of the buffer is read-only anyway; what else writes into the
  // buffer is shut.
  options_->LockSetControls(locked);
  if (QWidget* insertIsp = Control(ids::kInsertIsp)) insertIsp->setEnabled(!locked);
  ShowReleaseBanner();
}

void CTolvarex_APDlg::ShowReleaseBanner() {
  auto* banner = ControlAs<BannerView>(ids::kBanner);
  // Nothing is shown when the banner control does not exist; an empty release name clears the
  // banner text.
  if (banner == nullptr) return;
  banner->ShowRelease(releaseName_.empty()
                          ? QString()
                          : QString::fromStdString(FormatText(
                                Text(TextId::kBannerRelease, language_), releaseName_.c_str())));
}

// ---- The desk's additions ----

void CTolvarex_APDlg::ShowVerdict(Verdict verdict, bool countsChip) {
  verdict_->Record(verdict, countsChip);
}

void CTolvarex_APDlg::OnResetCounts() {
  if (!ui_.Confirm(this, Utf8(Text(TextId::kConfirmResetCounts, language_)))) return;
  verdict_->Reset();
}

int CTolvarex_APDlg::PassCount() const { return verdict_->Passes(); }

int CTolvarex_APDlg::FailCount() const { return verdict_->Fails(); }

const QStringList& CTolvarex_APDlg::RecentFiles() const { return recent_.Paths(); }

void CTolvarex_APDlg::OnSaveLog() {
  const auto path = ui_.GetSaveFileName(this, Utf8(Text(TextId::kLogFileFilter, language_)),
                                        QStringLiteral("txt"));
  if (!path) return;
  const std::string text = log_->StampedText();
  QSaveFile file(*path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
  // short write leaves any existing log file as it was.
  const bool saved = file.open(QIODevice::WriteOnly) &&
                     file.write(text.data(), static_cast<qint64>(text.size())) ==
                         static_cast<qint64>(text.size()) &&
                     file.commit();
  if (!saved) {
    ui_.MessageBox(this, Utf8(Text(TextId::kSaveFileError, language_)), MessageIcon::kStop);
  }
}

void CTolvarex_APDlg::LoadFromPath(const QString& path) {
  // Ignored during a run, whether the path comes from the menu or a dropped file.
  if (operations_->Running()) return;
  if (!QFileInfo(path).isFile()) {
    // A vanished file leaves the recent list, and the settings are rewritten only when it was in
    // it.
    if (recent_.Forget(path)) SaveRecentFiles();
    ui_.MessageBox(this, Utf8(Text(TextId::kOpenFileError, language_)), MessageIcon::kStop);
    return;
  }
  buffers_->LoadPath(path);
}

void CTolvarex_APDlg::SaveRecentFiles() {
  IniFile settings(SettingsFilePath(SettingsAccess::kWrite));
  recent_.Save(settings);
  menu_->SetRecentFiles(recent_.Paths());
}

void CTolvarex_APDlg::OnLanguageCommand(int command) {
  // Any command other than English selects language 1; the choice is written before it is applied.
  language_ = command == ids::kEnglishCommand ? 0 : 1;
  IniFile(SettingsFilePath(SettingsAccess::kWrite))
      .WriteString(kSettingSection, "Language", FormatText("%d", language_));
  ApplyLanguage(language_);
}

void CTolvarex_APDlg::OnClearMessage() {
  log_->Clear();
  // Counter returns a reference, so the message count restarts at 0 with the cleared log.
  log_->Counter() = 0;
}

// ---- Part selection ----

const BodyInfo* CTolvarex_APDlg::PartRow(int32_t partIndex) const {
  return catalogue_.Row(partIndex);
}

void CTolvarex_APDlg::FillPartList() { parts_->FillPartList(); }

void CTolvarex_APDlg::SelectPart() { parts_->SelectPart(); }

void CTolvarex_APDlg::OnPartChanged(const BodyInfo& row) {
  ShowRelease("");
  options_->SetUpPart(row);
  buffer_->Clear();

  tolvarex::front::SetUpPartRecord(record_, row);

  OnClearMessage();
  // With the buffer just cleared, every buffer command goes off, Save and Save AVJ included.
  SetBufferCommandsEnabled(false);
  // Skipped while restoring at start, so the first part the lists show does not overwrite the
  // saved part before it is read.
  if (!restoringSettings_) SavePartSettings();
}

void CTolvarex_APDlg::SavePartSettings() {
  const BodyInfo* row = catalogue_.Row(record_.PartIndex);
  if (row == nullptr) return;
  IniFile settings(SettingsFilePath(SettingsAccess::kWrite));
  tolvarex::app::SavePartSettings(settings, record_, *row);
}

void CTolvarex_APDlg::RestorePartSettings(const IniFile& settings) {
  // An unknown or missing saved name gives a negative index and keeps the part the lists show.
  const int32_t saved = catalogue_.IndexOf(QString::fromStdString(SavedPartName(settings)));
  if (saved >= 0 && saved != record_.PartIndex) parts_->ShowPart(saved);
  // The off-line values go to whichever part is in use; RestoreOfflineSettings itself ignores them
  // unless they were saved for that part.
  if (const BodyInfo* row = catalogue_.Row(record_.PartIndex)) {
    RestoreOfflineSettings(settings, *row, record_);
  }
  restoringSettings_ = false;
}

void CTolvarex_APDlg::OfflineSettingsChanged() { SavePartSettings(); }

void CTolvarex_APDlg::ApplyProjectRecord() {
  // Copied because switching parts resets record_ through OnPartChanged; the project's values are
  // put back afterwards.
  const WriterContext loaded = record_;
  // An index outside the catalogue leaves the window and the record unchanged.
  if (!parts_->ShowPart(loaded.PartIndex)) return;
  // The part switch queued the option panel's change handlers. They must run now, on the new
  // part's defaults, and not later over the values the project brings back: Save AVJ and
  // Off-Line Mode send the record as it stands.
  QCoreApplication::sendPostedEvents(options_, QEvent::MetaCall);
  record_ = loaded;
  // The copy is assigned whole, so Status is pointed at this window's progress word again.
  record_.Status = progress_.get();
}

// ---- What the operations see of the window ----

void CTolvarex_APDlg::ShowLoadedProject() {
  ApplyProjectRecord();
  options_->Show(record_, OptionMode::kSet);
  // The project's off-line settings are the ones in use now.
  SavePartSettings();
}

void CTolvarex_APDlg::ShowSetOptions() { options_->Show(record_, OptionMode::kSet); }

void CTolvarex_APDlg::ShowChipOptions(const WriterContext& record) {
  options_->Show(record, OptionMode::kNow);
}

std::string CTolvarex_APDlg::InvalidOptionField() const { return options_->InvalidSetField(); }

uint16_t CTolvarex_APDlg::ProgressWord() const { return ReadStatusWord(progress_.get()); }

BufferView& CTolvarex_APDlg::Buffer() { return *buffer_; }

CHexEditBase* CTolvarex_APDlg::CodeView() const { return buffer_->CodeView(); }

void CTolvarex_APDlg::SetBufferCommandsEnabled(bool enabled) {
  for (int id : {ids::kSaveBuffer, ids::kSaveAvj}) Control(id)->setEnabled(enabled);
  // An empty buffer has nothing to put into a chip or to compare with one.
  const bool chipCommands = enabled && buffer_->BufferLength() > 0;
  // With enabled true but a buffer of length 0, only the two save commands come on.
  for (int id : {ids::kProgram, ids::kVerify, ids::kAuto}) Control(id)->setEnabled(chipCommands);
}

void CTolvarex_APDlg::ShowEngineerCommands() { placement_->ShowEngineerCommands(); }

}  // namespace tolvarex::app
