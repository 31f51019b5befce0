#pragma once
// The chip-operation buttons: one frame for every handler (head, operation, outcome, time),
// direct runs on the window's thread and worker runs that drive the progress bar, the Auto and
// off-line dialogs, and the library's questions routed to the window's thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "auto_steps.h"
#include "language_texts.h"
#include "operation_log.h"
#include "production_record_sink.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

class ProductionRecordSink;

class HostHookRouter;
class HostMailbox;
class OperationOwner;
class OperationWindow;

class OperationController {
 public:
  // Registers the library's host hooks for as long as the controller lives.
  explicit OperationController(OperationWindow& window);
  ~OperationController();
  OperationController(const OperationController&) = delete;
  OperationController& operator=(const OperationController&) = delete;

  // The button each handler answers.
  struct Button {
    int id;
    void (OperationController::*handler)();
  };
  [[nodiscard]] static std::span<const Button> Buttons();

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
  // A new modeless engineer window on every press; it deletes itself when closed and logs into
  // the window's message log.
  void OnEngineer();

  // One step of an Auto run; while a run goes on, the steps log a short head.
  void RunStep(AutoStep step);
  // On at the start of each Auto run, off at its end, when the run's verdict is told.
  void SetAutoRun(bool on);

  // The value the window's record's Status points to: progress, then the last operation's code.
  [[nodiscard]] uint16_t ProgressWord() const;

  // Told kRunning when an operation (or an Auto run) starts and its verdict when it ends;
  // countsChip is true when that verdict is one on a chip worked through: a Program, a Verify or
  // an Auto run that ended without a writer error. The steps of an Auto run tell nothing of
  // their own.
  void SetVerdictListener(std::function<void(Verdict verdict, bool countsChip)> listener) {
    onVerdict_ = std::move(listener);
  }

  // True from the start to the end of a handler, the dialogs of Auto and Off-Line Mode included.
  [[nodiscard]] bool Running() const { return running_ > 0; }
  // Told each time Running() turns false, once the handler has let go of the record.
  void SetIdleListener(std::function<void()> listener) { onIdle_ = std::move(listener); }

 private:
  using ChipExport = int32_t (*)(WriterContext*);
  // Returned by an operation that has logged its own outcome text.
  static constexpr int32_t kOutcomeLogged = -1;

  // Wait cursor, numbered or short head, the operation, "Pass" or its result text, elapsed time.
  void RunHandler(TextId name, bool shortHeadInAuto, const std::function<int32_t()>& operate);
  // The export on a worker thread while this thread moves the progress bar.
  int32_t RunOnWorkerThread(ChipExport operation, WriterContext& record);
  // A worker run of the window's record with a private copy of the code buffer, the serial
  // bytes (16, at address) written over the copy when given.
  struct SerialBytes {
    uint32_t address = 0;
    std::array<uint8_t, 16> bytes{};
  };
  int32_t RunWithImageCopy(ChipExport operation,
                           const std::optional<SerialBytes>& serial = std::nullopt);
  // Program, with a number from the line server's series when the settings name one.
  int32_t ProgramChip();
  [[nodiscard]] const char* Text(TextId id) const;
  // A question before what cannot be undone, No the default; true for Yes.
  [[nodiscard]] bool Confirm(TextId question);
  // The verdict listener hears of a finished operation.
  void Tell(int32_t code, bool countsChip);
  void Announce(Verdict verdict, bool countsChip);

  struct RunningScope {
    explicit RunningScope(OperationController& c) : controller(c) { ++controller.running_; }
    ~RunningScope() {
      if (--controller.running_ == 0 && controller.onIdle_) controller.onIdle_();
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
    OperationController& controller;
  };

  OperationWindow& window_;
  bool autoRun_ = false;
  int running_ = 0;
  // An operation's body is under way; a second one asked meanwhile does not start.
  bool operating_ = false;
  std::function<void(Verdict, bool)> onVerdict_;
  std::function<void()> onIdle_;
  // Steps of the Auto run under way: how many ran, and the code of the first that failed.
  int autoSteps_ = 0;
  int32_t autoCode_ = TVX_RESULT_SUCCESS;
  bool autoLinkFault_ = false;
  // The production record, and the byte sum of the buffer the operation under way sent.
  std::unique_ptr<ProductionRecordSink> productionRecord_;
  // What of the buffer the last operation sent: its byte sum and SHA-256, for the record row.
  std::optional<uint16_t> sentImageSum_;
  std::string sentImageSha256_;
  // The series number the operation under way put into the chip's image.
  std::optional<ProductionRecordSink::SentSerial> sentSerial_;
  // The production record's notes that came while an operation wrote its log line.
  std::vector<std::string> notes_;
  // Declared last so the hook router goes first: no library question outlives the controller.
  std::unique_ptr<OperationOwner> owner_;
  std::unique_ptr<HostMailbox> mailbox_;
  std::unique_ptr<HostHookRouter> router_;
};

}  // namespace tolvarex::app
