// The chip-operation buttons of the main window: one frame for every handler, direct runs on
// the window's thread and worker runs that drive the progress bar, plus the hosts the off-line
// and Auto dialogs and the library's questions talk to.
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "core/bytes.h"
#include "core/status_cell.h"
#include "hexview/hex_edit_base.h"
#include "log_format.h"
#include "offline/offline_mode_dlg.h"
#include "process/auto_process_dlg.h"
#include "process/host_hook_router.h"
#include "process/host_mailbox.h"
#include "process/operation_runner.h"
#include "tolvarex_ap_dlg.h"
#include "ui_services.h"
#include "window_hosts.h"

using tolvarex::app::TextId;

namespace {

// Object names of the window's controls, looked up through Control and ControlAs.
enum : int {
  kDumpTargetButton = 1003,
  kOffLineButton = 1005,
  kCheckIdButton = 1006,
  kEraseButton = 1007,
  kBlankCheckButton = 1008,
  kProgramButton = 1009,
  kVerifyButton = 1010,
  kAutoButton = 1011,
  kFileSizeText = 1025,
  kCheckSumText = 1021,
  kFilePathText = 1026,
  kWriteOptionsButton = 1027,
  kReadOptionsButton = 1028,
  kWholeChipEraseButton = 1029,
  kGroup0Set = 1124,
  kProgressBar = 1219,
};

// Put in the file path field after a dump, where a file name would otherwise stand.
constexpr const char* kDumpTargetPath = "Dump Target";

// The writer's progress and final code while one operation runs; a handler owns it for the
// life of a fresh record.
struct FreshRecord {
  explicit FreshRecord(int32_t partIndex) : record(std::make_unique<WriterContext>()) {
    record->PartIndex = partIndex;
    // Status points at this object's own cell, so the record's status is good only while this
    // FreshRecord lives where it was built.
    record->Status = &cell;
  }
  uint16_t cell = 0;
  std::unique_ptr<WriterContext> record;
};

// Reads leading hex digits in either case and stops at the first other character: "1f G2" gives
// 0x1F and an empty text gives 0. Beyond eight digits the high ones shift out, so "123456789"
// gives 0x23456789.
uint32_t ParseHex32(const QString& text) {
  uint32_t value = 0;
  for (QChar c : text) {
    const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
    if (digit < 0) break;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

// The router restores the library's defaults when it goes.
CTolvarex_APDlg::~CTolvarex_APDlg() = default;

void CTolvarex_APDlg::ConnectOperationHandlers() {
  hosts_ = std::make_unique<WindowHosts>(*this);
  mailbox_ = std::make_unique<tolvarex::app::HostMailbox>();
  // Built last because it takes the mailbox and the hosts by reference.
  router_ = std::make_unique<tolvarex::app::HostHookRouter>(*mailbox_, *hosts_);

  const std::pair<int, void (CTolvarex_APDlg::*)()> handlers[] = {
      {kCheckIdButton, &CTolvarex_APDlg::OnCheckID},
      {kEraseButton, &CTolvarex_APDlg::OnErase},
      {kBlankCheckButton, &CTolvarex_APDlg::OnBlankCheck},
      {kProgramButton, &CTolvarex_APDlg::OnProgram},
      {kVerifyButton, &CTolvarex_APDlg::OnVerify},
      {kWriteOptionsButton, &CTolvarex_APDlg::OnWriteOptions},
      {kReadOptionsButton, &CTolvarex_APDlg::OnReadOptions},
      {kWholeChipEraseButton, &CTolvarex_APDlg::OnWholeChipErase},
      {kDumpTargetButton, &CTolvarex_APDlg::OnDumpTarget},
      {kOffLineButton, &CTolvarex_APDlg::OnOffLineMode},
      {kAutoButton, &CTolvarex_APDlg::OnAuto},
  };
  for (const auto& [id, handler] : handlers) {
    connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this, handler);
  }
  // The Engineer button (1222) stays hidden and unconnected: there is no engineer window yet.
}

uint16_t CTolvarex_APDlg::ProgressWord() const { return tolvarex::LoadCell(progress_.get()); }

uint32_t CTolvarex_APDlg::CodeLength() const {
  // Asks the code view for zero bytes into a one-byte probe and returns what ReadBytes reports;
  // OnOffLineMode takes 0 as an empty buffer.
  uint8_t probe = 0;
  return codeView_->ReadBytes(&probe, 0);
}

void CTolvarex_APDlg::LogOutcome(int32_t code) {
  if (code == TVX_RESULT_SUCCESS) {
    AppendLog("%s", Text(TextId::kPass));
  } else {
    LogResultText(code);
  }
}

void CTolvarex_APDlg::RunHandler(TextId name, bool shortHeadInAuto,
                                 const std::function<int32_t()>& operate) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const uint32_t t0 = tolvarex::app::TickCount();
  // In an Auto run, handlers flagged shortHeadInAuto log an indented one-line head instead of the
  // full one.
  if (autoRun_ != 0 && shortHeadInAuto) {
    AppendLog("       %s =>", Text(name));
  } else {
    LogHead(name);
  }
  const int32_t code = operate();
  // kOutcomeLogged means the operation already wrote its own line, as the empty-buffer case of
  // OnOffLineMode does, so no Pass or result text follows.
  if (code != kOutcomeLogged) LogOutcome(code);
  LogElapsed(t0);
  QApplication::restoreOverrideCursor();
}

int32_t CTolvarex_APDlg::RunOnWorkerThread(ChipExport operation, WriterContext& record) {
  auto* bar = ControlAs<QProgressBar>(kProgressBar);
  // The progress bar takes the place of the file path field while the worker runs; the field comes
  // back after RunOnWorker returns.
  Control(kFilePathText)->hide();
  bar->setValue(0);
  bar->show();
  const uint16_t code = tolvarex::app::RunOnWorker(
      [operation, &record] { operation(&record); }, record.Status,
      [bar](uint16_t percent) {
        bar->setValue(percent);
        bar->repaint();  // the window's thread is not back in its event loop until the end
      },
      *mailbox_, *hosts_);
  bar->hide();
  Control(kFilePathText)->show();
  return code;
}

int32_t CTolvarex_APDlg::RunWithImageCopy(ChipExport operation) {
  // The worker reads a copy of the buffer. record_ points at the copy only for this run and is
  // cleared afterwards, so it does not keep the address of the freed vector.
  std::vector<uint8_t> copy = ReadBuffer();
  record_.ImageData = copy.data();
  record_.ImageLength = static_cast<uint32_t>(copy.size());
  record_.ImageStart = 0;
  const int32_t code = RunOnWorkerThread(operation, record_);
  record_.ImageData = nullptr;
  return code;
}

void CTolvarex_APDlg::OnCheckID() {
  // Check ID and Erase call the library directly on the window's thread, with no progress bar.
  RunHandler(TextId::kCheckId, false, [this] { return ::CheckID(&record_); });
}

void CTolvarex_APDlg::OnErase() {
  RunHandler(TextId::kErase, true, [this] { return ::Erase(&record_); });
}

void CTolvarex_APDlg::OnBlankCheck() {
  RunHandler(TextId::kBlankCheck, true,
             [this] { return RunOnWorkerThread(&::BlankCheck, record_); });
}

void CTolvarex_APDlg::OnProgram() {
  RunHandler(TextId::kProgram, true, [this] { return RunWithImageCopy(&::Program); });
}

void CTolvarex_APDlg::OnVerify() {
  RunHandler(TextId::kVerify, true, [this] { return RunWithImageCopy(&::Verify); });
}

void CTolvarex_APDlg::OnWriteOptions() {
  RunHandler(TextId::kWriteOptions, true, [this] {
    // Group 0 comes from the hex text in the set field, read up to its first non-hex character.
    record_.GroupValue[0] = ParseHex32(ControlAs<QLineEdit>(kGroup0Set)->text());
    return ::WriteOptions(&record_);
  });
}

void CTolvarex_APDlg::OnReadOptions() {
  RunHandler(TextId::kReadOptions, false, [this] {
    // A fresh record takes the answer, so record_ keeps its own option values.
    FreshRecord fresh(record_.PartIndex);
    const int32_t code = ::ReadOptions(fresh.record.get());
    if (code == TVX_RESULT_SUCCESS) ShowOptions(*fresh.record, OptionMode::kNow);
    return code;
  });
}

void CTolvarex_APDlg::OnWholeChipErase() {
  RunHandler(TextId::kWholeChipErase, true, [this] { return ::WholeChipErase(&record_); });
}

void CTolvarex_APDlg::OnDumpTarget() {
  RunHandler(TextId::kDumpTarget, false, [this] {
    const BodyInfo* row = SelectedRow();
    // Without a selected catalogue row there is no flash size for the buffer, so the dump fails
    // before reaching the writer.
    if (row == nullptr) return static_cast<int32_t>(TVX_RESULT_FAIL);
    FreshRecord fresh(record_.PartIndex);
    std::vector<uint8_t> buffer(row->FlashSize, 0xFF);
    fresh.record->ImageData = buffer.data();
    fresh.record->ImageLength = row->FlashSize;
    const int32_t code = RunOnWorkerThread(&::DumpTarget, *fresh.record);
    if (code == TVX_RESULT_SUCCESS) {
      // Clamped to the buffer: with a flash of 0x10000 and a reported 0x8000, 0x8000 bytes are
      // loaded and summed. A report larger than the flash loads only 0x10000.
      const uint32_t length = std::min<uint32_t>(fresh.record->ImageLength, row->FlashSize);
      codeView_->LoadBytes(buffer.data(), length);
      ShowOptions(*fresh.record, OptionMode::kNow);
      ControlAs<QLineEdit>(kFilePathText)->setText(QString::fromUtf8(kDumpTargetPath));
      ControlAs<QLineEdit>(kFileSizeText)
          ->setText(
              QString::fromStdString(tolvarex::app::FormatText("%d", static_cast<int>(length))));
      ControlAs<QLineEdit>(kCheckSumText)
          ->setText(QString::fromStdString(tolvarex::app::FormatText(
              "%04X", tolvarex::ByteSum16(std::span(buffer.data(), length)))));
      SetBufferCommandsEnabled(true);
    }
    return code;
  });
}

void CTolvarex_APDlg::OnOffLineMode() {
  {
    // The settings dialog lives in its own scope and is gone before the operation runs. Cancel
    // only skips the run; what the dialog wrote into the record while the operator typed stays
    // there.
    tolvarex::app::COffLineModeDlg settings(*hosts_, this);
    if (ui_.RunDialog(settings) != QDialog::Accepted) return;
  }
  RunHandler(TextId::kOffLineMode, false, [this] {
    // An empty buffer is reported in the log and ends the run without calling the library.
    if (CodeLength() == 0) {
      AppendLog("%s", Text(TextId::kBufferIsEmpty));
      return kOutcomeLogged;
    }
    return RunWithImageCopy(&::OffLineMode);
  });
}

void CTolvarex_APDlg::OnAuto() {
  tolvarex::app::CAutoProcessDlg dialog(*hosts_, this);
  ui_.RunDialog(dialog);
}
