/*
 * Runs the window's chip operations and turns their outcomes into log lines, verdicts and
 * production record rows. Buttons maps each control id to a handler. A handler asks its questions
 * of the operator first, then passes RunHandler a function that calls the writer library, either
 * directly or through RunOnWorkerThread. RunOnWorkerThread runs the call on a worker, and the
 * mailbox lets host hooks be answered on the window's thread meanwhile. During an Auto run,
 * SetAutoRun and RunStep gather every step into one verdict. Program may draw a serial number from
 * the line server and splice it into a copy of the image.
 */
#include "operation_controller.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <vector>

#include "auto_process_dlg.h"
#include "buffer_commands.h"
#include "buffer_view.h"
#include "control_ids.h"
#include "engineer_dlg.h"
#include "engineer_log.h"
#include "front/image_checksum.h"
#include "front/offline_settings.h"
#include "host_hook_router.h"
#include "host_mailbox.h"
#include "line_station.h"
#include "log_format.h"
#include "offline_mode_dlg.h"
#include "operation_log.h"
#include "operation_owner.h"
#include "operation_runner.h"
#include "operation_window.h"
#include "option_check.h"
#include "production_record_sink.h"
#include "record/image_digest.h"
#include "record/record_location.h"
#include "status_word.h"
#include "ui_services.h"

namespace tolvarex::app {
namespace {

// Source name given to a dumped chip image. OnDumpTarget compares the buffer's source with it, so
// replacing an earlier dump asks no question.
constexpr const char* kDumpTargetPath = "Dump Target";

// The writer's progress and final code while one operation runs; a handler owns it for the
// life of a fresh record.
struct FreshRecord {
  // Status points at this object's own cell, so the writer's progress and code land here and not
  // in the window's record; the object must stay in place while the writer runs.
  explicit FreshRecord(int32_t partIndex) : record(std::make_unique<WriterContext>()) {
    record->PartIndex = partIndex;
    record->Status = &cell;
  }
  uint16_t cell = 0;
  std::unique_ptr<WriterContext> record;
};

}  // namespace

// mailbox_ and owner_ are made before router_, which takes references to both.
OperationController::OperationController(OperationWindow& window)
    : window_(window),
      productionRecord_(std::make_unique<ProductionRecordSink>([this](const std::string& note) {
        // Never inside an operation's own log line: it waits for the line's end.
        if (operating_) {
          // Kept until RunHandler has finished the operation's log line, then written in order.
          notes_.push_back(note);
        } else {
          window_.AppendLogText(note);
        }
      })),
      owner_(std::make_unique<OperationOwner>(window, *this)),
      mailbox_(std::make_unique<HostMailbox>()),
      router_(std::make_unique<HostHookRouter>(*mailbox_, *owner_, owner_->AnsiCodePage())) {}

// The router restores the library's defaults when it goes.
OperationController::~OperationController() = default;

// The table is static, so the span returned stays valid for the life of the program.
std::span<const OperationController::Button> OperationController::Buttons() {
  static constexpr std::array<Button, 12> kButtons{{
      {ids::kCheckId, &OperationController::OnCheckID},
      {ids::kErase, &OperationController::OnErase},
      {ids::kBlankCheck, &OperationController::OnBlankCheck},
      {ids::kProgram, &OperationController::OnProgram},
      {ids::kVerify, &OperationController::OnVerify},
      {ids::kWriteOptions, &OperationController::OnWriteOptions},
      {ids::kReadOptions, &OperationController::OnReadOptions},
      {ids::kWholeChipErase, &OperationController::OnWholeChipErase},
      {ids::kDumpTarget, &OperationController::OnDumpTarget},
      {ids::kOffLine, &OperationController::OnOffLineMode},
      {ids::kAuto, &OperationController::OnAuto},
      {ids::kEngineer, &OperationController::OnEngineer},
  }};
  return kButtons;
}

uint16_t OperationController::ProgressWord() const { return window_.ProgressWord(); }

const char* OperationController::Text(TextId id) const {
  return tolvarex::app::Text(id, window_.LanguageFlag());
}

void OperationController::RunHandler(TextId name, bool shortHeadInAuto,
                                     const std::function<int32_t()>& operate) {
  // One operation at a time: the library holds a single writer handle.
  if (operating_) return;
  const RunningScope running(*this);
  // Set before any logging, so notes arriving from now on are deferred and a nested call to
  // RunHandler returns at once.
  operating_ = true;
  const InputBlock block(window_.DialogParent());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // An Auto run shows its running state once, for all its steps.
  if (!autoRun_) Announce(Verdict::kRunning, false);
  // Taken once the operator's dialogs are closed: the time logged is the operation's own.
  const uint32_t t0 = TickCount();
  // Cleared so that this operation's row never carries the previous operation's image or serial;
  // RunWithImageCopy and ProgramChip fill them in again.
  sentImageSum_.reset();
  sentImageSha256_.clear();
  sentSerial_.reset();
  productionRecord_->Begin();
  if (autoRun_ && shortHeadInAuto) {
    window_.AppendLogText(FormatText("       %s =>", Text(name)));
  } else {
    LogHead(window_, Text(name));
  }
  const int32_t code = operate();
  // Unsigned arithmetic wraps, so a tick counter that overflowed still gives the right span: t0 =
  // 0xFFFFFF00 and a reading of 0x100 give 0x200.
  const uint32_t elapsed = TickCount() - t0;
  if (code != kOutcomeLogged) LogOutcome(window_, code);
  // Only these two finish with a verdict on the chip itself; the rest ask or prepare.
  Tell(code, name == TextId::kProgram || name == TextId::kVerify);
  LogElapsed(window_, t0);
  // kOutcomeLogged means the handler logged its own outcome; such an operation adds no record row.
  if (code != kOutcomeLogged) {
    // The name is taken with flag 0 rather than the window's LanguageFlag, so the recorded name
    // does not change with the language the window shows.
    const std::string lost = productionRecord_->Add(
        window_, tolvarex::app::Text(name, 0), code, elapsed,
        sentImageSum_
            ? std::optional(ProductionRecordSink::SentImage{*sentImageSum_, sentImageSha256_})
            : std::nullopt,
        sentSerial_);
    if (!lost.empty())
      window_.AppendLogText(FormatText(Text(TextId::kRecordRowLost), lost.c_str()));
  }
  for (const std::string& note : notes_) window_.AppendLogText(note);
  notes_.clear();
  QApplication::restoreOverrideCursor();
  // Cleared last, so notes raised while the tail of the log is written are still deferred.
  operating_ = false;
}

// During an Auto run nothing is announced per step. Example: Erase succeeds, then Program fails
// with code X; autoCode_ becomes X, and a later failure leaves it as X.
void OperationController::Tell(int32_t code, bool countsChip) {
  if (autoRun_) {
    // A step that stopped itself before the writer (no serial number) leaves its code in the
    // cell: the run ends there and its verdict must not be a pass.
    if (code == kOutcomeLogged && ProgressWord() > 100) code = ProgressWord();
    ++autoSteps_;
    // Only the first failure is kept, together with whether the link caused it.
    if (autoCode_ == TVX_RESULT_SUCCESS && code != kOutcomeLogged) {
      autoCode_ = code;
      autoLinkFault_ = LastFailureWasTheLink();
    }
    return;
  }
  // A refusal before the chip was touched (an empty buffer) is no verdict on the chip.
  if (code == kOutcomeLogged) return Announce(Verdict::kNone, false);
  const Verdict verdict = VerdictOf(code, LastFailureWasTheLink());
  // A writer error is announced but does not count a chip.
  Announce(verdict, countsChip && verdict != Verdict::kWriterError);
}

void OperationController::Announce(Verdict verdict, bool countsChip) {
  if (onVerdict_) onVerdict_(verdict, countsChip);
}

// Turning Auto on resets the tallies and announces running once; turning it off announces the
// verdict of the first failing step, or a pass.
void OperationController::SetAutoRun(bool on) {
  autoRun_ = on;
  if (on) {
    autoSteps_ = 0;
    autoCode_ = TVX_RESULT_SUCCESS;
    autoLinkFault_ = false;
    Announce(Verdict::kRunning, false);
    return;
  }
  // A run without a ticked step worked no chip.
  if (autoSteps_ == 0) return Announce(Verdict::kNone, false);
  const Verdict verdict = VerdictOf(autoCode_, autoLinkFault_);
  Announce(verdict, verdict != Verdict::kWriterError);
}

// The progress bar is shown only around the worker's run; the mailbox and owner are passed so the
// library's host-hook requests can be answered while the window's thread waits.
int32_t OperationController::RunOnWorkerThread(ChipExport operation, WriterContext& record) {
  window_.Buffer().ShowProgress(true);
  const uint16_t code = RunOnWorker(
      [operation, &record] { operation(&record); }, record.Status,
      [this](uint16_t percent) { window_.Buffer().SetProgress(percent); }, *mailbox_, *owner_);
  window_.Buffer().ShowProgress(false);
  return code;
}

// Works on a copy of the buffer, so the serial number never enters the buffer the operator sees.
int32_t OperationController::RunWithImageCopy(ChipExport operation,
                                              const std::optional<SerialBytes>& serial) {
  WriterContext& record = window_.Record();
  std::vector<uint8_t> copy = window_.Buffer().ReadBuffer();
  // Of the image as loaded: the same for every chip, whatever number each one gets.
  sentImageSha256_ = record::ImageSha256(copy);
  if (serial) {
    // Example: an image of 0x1000 bytes with 16 serial bytes at 0x0FFC grows to 0x100C bytes; the
    // new bytes are 0xFF until the serial overwrites them.
    if (copy.size() < serial->address + serial->bytes.size()) {
      copy.resize(serial->address + serial->bytes.size(), 0xFF);
    }
    std::copy(serial->bytes.begin(), serial->bytes.end(), copy.begin() + serial->address);
  }
  // The record points into the local copy only for this run and is cleared afterwards, since the
  // copy is gone once the function returns.
  record.ImageData = copy.data();
  record.ImageLength = static_cast<uint32_t>(copy.size());
  record.ImageStart = 0;
  // Unlike the SHA-256, this checksum covers the bytes actually sent, serial included.
  sentImageSum_ = front::ImageChecksum(copy);
  const int32_t code = RunOnWorkerThread(operation, record);
  record.ImageData = nullptr;
  return code;
}

void OperationController::OnCheckID() {
  RunHandler(TextId::kCheckId, false, [this] { return ::CheckID(&window_.Record()); });
}

void OperationController::OnErase() {
  RunHandler(TextId::kErase, true, [this] { return ::Erase(&window_.Record()); });
}

void OperationController::OnBlankCheck() {
  RunHandler(TextId::kBlankCheck, true,
             [this] { return RunOnWorkerThread(&::BlankCheck, window_.Record()); });
}

void OperationController::OnProgram() {
  RunHandler(TextId::kProgram, true, [this] { return ProgramChip(); });
}

// Without a serial series the image is programmed as loaded.
int32_t OperationController::ProgramChip() {
  std::string error;
  const auto source = productionRecord_->SerialSeries(window_.LanguageFlag(), &error);
  if (!source) return RunWithImageCopy(&::Program);
  // Puts FAIL in the status cell and returns kOutcomeLogged, so that during an Auto run Tell reads
  // the failure from the cell and the run stops.
  const auto stop = [this](const std::string& why) {
    window_.AppendLogText(FormatText(Text(TextId::kNoLineSerial), why.c_str()));
    StoreStatusWord(window_.Record().Status, TVX_RESULT_FAIL);
    return kOutcomeLogged;
  };
  // An empty conninfo means SerialSeries reported in error why the series cannot be used.
  if (source->conninfo.empty()) return stop(error);
  const BodyInfo* row = window_.PartRow(window_.Record().PartIndex);
  if (row == nullptr) return stop("no part is chosen");
  std::vector<front::Correction> fixes;
  SerialBytes serial;
  // The address may be adjusted to fit the part; any corrections are collected in fixes.
  serial.address = front::FitSerialAddress(window_.Record().SerialAddress, row->FlashSize,
                                           row->PageSize, true, fixes);
  // The chip would no longer hold the image that was loaded: asked before any number is drawn.
  if (const auto used = front::SerialOverImage(window_.Buffer().ReadBuffer(), serial.address)) {
    return stop(FormatText("its 16 bytes at %08X would replace image data (%02X at %08X)",
                           serial.address, used->value, used->address));
  }
  std::optional<LineStation::Drawn> drawn;
  // The draw blocks for the network, so it runs off the window's thread. A fresh LineStation is
  // made for each draw, so each chip connects anew.
  RunOffWindowThread(window_.DialogParent(), [&] {
    LineStation station(source->conninfo);
    drawn = station.DrawSerial(source->series, record::StationName(), &error);
  });
  if (!drawn) return stop(error);
  const auto text = front::FitSerialText(drawn->text, window_.AnsiCodePage(), fixes);
  std::copy(text.begin(), text.end(), serial.bytes.begin());
  // The number follows the text, least significant byte first: 0x00012345 is stored as 45 23 01
  // 00.
  for (size_t k = 0; k < 4; ++k) {
    serial.bytes[front::kSerialTextBytes + k] = static_cast<uint8_t>(drawn->number >> (8 * k));
  }
  // Lets the record row name the series, number and text this chip received.
  sentSerial_ = ProductionRecordSink::SentSerial{source->series, drawn->number, drawn->text};
  window_.AppendLogText(FormatText("[%s %s] ", source->series.c_str(), drawn->text.c_str()));
  return RunWithImageCopy(&::Program, serial);
}

void OperationController::OnVerify() {
  RunHandler(TextId::kVerify, true, [this] { return RunWithImageCopy(&::Verify); });
}

bool OperationController::Confirm(TextId question) {
  return window_.Ui().Confirm(&window_.DialogParent(), QString::fromUtf8(Text(question)));
}

void OperationController::OnWriteOptions() {
  // An Auto run asks nothing per chip: its steps were chosen before it started.
  if (!autoRun_ && window_.InvalidOptionField().empty()) {
    const BodyInfo* row = window_.PartRow(window_.Record().PartIndex);
    if (row != nullptr && TurnsReadProtectionOn(window_.Record(), *row) &&
        !Confirm(TextId::kConfirmSwdpOn)) {
      return;
    }
  }
  RunHandler(TextId::kWriteOptions, true, [this] {
    // The options were not written: a failure, so that an Auto run stops here and no verdict
    // says the chip has them.
    if (RefuseInvalidOptions(window_)) {
      window_.AppendLogText(": ");
      StoreStatusWord(window_.Record().Status, TVX_RESULT_FAIL);
      // FAIL rather than kOutcomeLogged, so the outcome is logged, a row is recorded and Tell sees
      // a failure.
      return static_cast<int32_t>(TVX_RESULT_FAIL);
    }
    return ::WriteOptions(&window_.Record());
  });
}

void OperationController::OnReadOptions() {
  RunHandler(TextId::kReadOptions, false, [this] {
    // Reads into a record of its own, so the window's record and status cell are left as they are;
    // the options are shown only after a success.
    FreshRecord fresh(window_.Record().PartIndex);
    const int32_t code = ::ReadOptions(fresh.record.get());
    if (code == TVX_RESULT_SUCCESS) window_.ShowChipOptions(*fresh.record);
    return code;
  });
}

void OperationController::OnWholeChipErase() {
  if (!autoRun_ && !Confirm(TextId::kConfirmWholeChipErase)) return;
  RunHandler(TextId::kWholeChipErase, true, [this] { return ::WholeChipErase(&window_.Record()); });
}

// A buffer that is empty or holds an earlier dump is replaced without a question. If the operator
// declines the replacement or cancels the save dialog, nothing runs.
void OperationController::OnDumpTarget() {
  // A loaded file is the operator's released image; the chip's contents replace it only when
  // the operator says so, and otherwise go into a file of their own.
  std::optional<QString> asideTo;
  const QString source = window_.Buffer().Source();
  if (!window_.ReleaseName().empty()) {
    // A released project stays as fetched: the chip's contents can only go into a file.
    QString filter;
    asideTo = window_.Ui().GetSaveFileNameAndFilter(&window_.DialogParent(),
                                                    QString::fromLatin1(kSaveBufferFilters),
                                                    QStringLiteral("bin"), filter);
    if (!asideTo) return;
  } else if (window_.Buffer().BufferLength() > 0 && source != QString::fromUtf8(kDumpTargetPath)) {
    const std::string question = FormatText(Text(TextId::kConfirmReplaceBuffer),
                                            QFileInfo(source).fileName().toUtf8().constData());
    if (!window_.Ui().Confirm(&window_.DialogParent(), QString::fromStdString(question))) {
      QString filter;
      asideTo = window_.Ui().GetSaveFileNameAndFilter(&window_.DialogParent(),
                                                      QString::fromLatin1(kSaveBufferFilters),
                                                      QStringLiteral("bin"), filter);
      if (!asideTo) return;
    }
  }
  RunHandler(TextId::kDumpTarget, false, [this, &asideTo] {
    const BodyInfo* row = window_.PartRow(window_.Record().PartIndex);
    // No part is chosen, so the flash size is unknown.
    if (row == nullptr) return static_cast<int32_t>(TVX_RESULT_FAIL);
    FreshRecord fresh(window_.Record().PartIndex);
    // The buffer is sized from the part's flash and filled with 0xFF. The length shown or saved is
    // capped at that size, so a larger length reported by the writer never reads past the buffer.
    std::vector<uint8_t> buffer(row->FlashSize, 0xFF);
    fresh.record->ImageData = buffer.data();
    fresh.record->ImageLength = row->FlashSize;
    const int32_t code = RunOnWorkerThread(&::DumpTarget, *fresh.record);
    if (code == TVX_RESULT_SUCCESS && asideTo) {
      const uint32_t length = std::min<uint32_t>(fresh.record->ImageLength, row->FlashSize);
      window_.ShowChipOptions(*fresh.record);
      // When the save fails, its own error is logged instead of an outcome and no row is recorded.
      if (!SaveImageFile(*asideTo, std::span(buffer.data(), length))) {
        window_.AppendLogText(Text(TextId::kSaveFileError));
        return kOutcomeLogged;
      }
      return code;
    }
    if (code == TVX_RESULT_SUCCESS) {
      const uint32_t length = std::min<uint32_t>(fresh.record->ImageLength, row->FlashSize);
      window_.Buffer().ShowBuffer(std::span(buffer.data(), length),
                                  QString::fromUtf8(kDumpTargetPath));
      window_.ShowChipOptions(*fresh.record);
      window_.SetBufferCommandsEnabled(true);
    }
    return code;
  });
}

// OfflineSettingsChanged runs even when the dialog is cancelled, since the dialog may have changed
// the settings before closing.
void OperationController::OnOffLineMode() {
  const RunningScope running(*this);
  {
    COffLineModeDlg settings(*owner_, &window_.DialogParent());
    const int result = window_.Ui().RunDialog(settings);
    window_.OfflineSettingsChanged();
    if (result != QDialog::Accepted) return;
  }
  const WriterContext& record = window_.Record();
  // With bit 0 of SerialFlags set, the operator is asked before a serial number may overwrite
  // image data.
  if ((record.SerialFlags & 0x01) != 0) {
    const std::vector<uint8_t> image = window_.Buffer().ReadBuffer();
    if (const auto used = front::SerialOverImage(image, record.SerialAddress)) {
      const std::string question = FormatText(Text(TextId::kConfirmSerialOverImage),
                                              record.SerialAddress, used->value, used->address);
      if (!window_.Ui().Confirm(&window_.DialogParent(), QString::fromStdString(question))) return;
    }
  }
  RunHandler(TextId::kOffLineMode, false, [this] {
    if (window_.Buffer().BufferLength() == 0) {
      window_.AppendLogText(Text(TextId::kBufferIsEmpty));
      return kOutcomeLogged;
    }
    // Here refused options are logged as kOutcomeLogged, not as a failure as in OnWriteOptions.
    if (RefuseInvalidOptions(window_)) return kOutcomeLogged;
    return RunWithImageCopy(&::OffLineMode);
  });
}

void OperationController::OnAuto() {
  const RunningScope running(*this);
  CAutoProcessDlg dialog(*owner_, &window_.DialogParent());
  window_.Ui().RunDialog(dialog);
}

// Runs the same handlers as the buttons; with autoRun_ set, they skip their confirmations.
void OperationController::RunStep(AutoStep step) {
  switch (step) {
    case AutoStep::WholeChipErase:
      return OnWholeChipErase();
    case AutoStep::Erase:
      return OnErase();
    case AutoStep::BlankCheck:
      return OnBlankCheck();
    case AutoStep::Program:
      return OnProgram();
    case AutoStep::Verify:
      return OnVerify();
    case AutoStep::WriteOptions:
      return OnWriteOptions();
  }
}

// The dialog is shown without blocking, so the window keeps running while it is open.
void OperationController::OnEngineer() {
  // Owned by the Qt parent until it closes; the controller keeps no pointer to it.
  auto* engineer =
      new CEngineerDlg(std::make_unique<EngineerLogOnWindow>(window_), &window_.DialogParent());
  engineer->show();
}

}  // namespace tolvarex::app
