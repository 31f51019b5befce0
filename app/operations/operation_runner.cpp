#include "operation_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "host_mailbox.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {
namespace {

constexpr uint16_t kLastProgress = 100;

// Yielding alone keeps one core spinning; a short sleep leaves the second core of a small
// machine to the worker and still follows the library's 1 ms reports closely.
void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

// Paint events, timers and posted calls; input is dropped by the InputBlock around the run.
void ServeEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

constexpr std::array kOperatorInput{
    QEvent::MouseButtonPress,
    QEvent::MouseButtonRelease,
    QEvent::MouseButtonDblClick,
    QEvent::Wheel,
    QEvent::KeyPress,
    QEvent::KeyRelease,
    QEvent::ShortcutOverride,
    QEvent::Shortcut,
    QEvent::ContextMenu,
    QEvent::DragEnter,
    QEvent::DragMove,
    QEvent::Drop,
    QEvent::TouchBegin,
    QEvent::TouchUpdate,
    QEvent::TouchEnd,
    QEvent::TabletPress,
    QEvent::TabletRelease,
};

bool IsOperatorInput(QEvent::Type type) {
  return std::find(kOperatorInput.begin(), kOperatorInput.end(), type) != kOperatorInput.end();
}

}  // namespace

uint16_t RunOnWorker(std::function<void()> callExport, uint16_t* cell,
                     const std::function<void(uint16_t)>& onProgress, HostMailbox& mailbox,
                     HostQuestions& ui) {
  std::atomic_ref<uint16_t> word(*cell);
  word.store(0, std::memory_order_release);
  std::atomic<bool> returned{false};
  std::thread worker([&callExport, &returned] {
    callExport();
    returned.store(true, std::memory_order_release);
  });

  uint16_t shown = 0;
  uint16_t value = 0;
  for (;;) {
    // Read the flag first: once it is set, the cell holds whatever the export left in it.
    const bool ended = returned.load(std::memory_order_acquire);
    value = word.load(std::memory_order_acquire);
    if (value > kLastProgress) break;
    if (value != 0 && value != shown && onProgress) onProgress(value);
    shown = value;
    mailbox.Serve(ui);
    if (ended) {
      // The thread is gone, so the cell is ours again; whoever reads it next sees the failure.
      value = TVX_RESULT_FAIL;
      word.store(value, std::memory_order_release);
      break;
    }
    ServeEvents();
    Pause();
  }
  // The export may still be on its way out, and could in principle still ask something.
  while (!returned.load(std::memory_order_acquire)) {
    mailbox.Serve(ui);
    Pause();
  }
  worker.join();
  return value;
}

InputBlock::InputBlock(QWidget& window) {
  QWidget* main = window.window();
  for (QWidget* top : QApplication::topLevelWidgets()) blockedWindows_.insert(top);
  blockedWindows_.insert(main);
  focus_ = QApplication::focusWidget();
  const auto disable = [this, main](QWidget* control) {
    if (control->window() != main || !control->isEnabled()) return;
    control->setEnabled(false);
    disabled_.emplace_back(control);
  };
  for (QAbstractButton* button : main->findChildren<QAbstractButton*>()) disable(button);
  for (QComboBox* list : main->findChildren<QComboBox*>()) disable(list);
  for (QMenuBar* bar : main->findChildren<QMenuBar*>()) disable(bar);
  if (QCoreApplication::instance() != nullptr) qApp->installEventFilter(this);
}

InputBlock::~InputBlock() {
  // A direct run kept the thread busy: what the operator did meanwhile waits in the queue and
  // must go now, while it is still dropped.
  ServeEvents();
  if (QCoreApplication::instance() != nullptr) {
    // Input posted while those events were served would otherwise reach the enabled controls.
    for (QEvent::Type type : kOperatorInput) QCoreApplication::removePostedEvents(nullptr, type);
    qApp->removeEventFilter(this);
  }
  for (const QPointer<QWidget>& control : disabled_) {
    if (control) control->setEnabled(true);
  }
  if (focus_ && focus_->isEnabled() && focus_->isVisible()) focus_->setFocus();
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event) {
  if (!IsOperatorInput(event->type()) || !watched->isWidgetType()) return false;
  const QWidget* top = static_cast<QWidget*>(watched)->window();
  if (!blockedWindows_.contains(top)) return false;
  event->accept();
  return true;
}

}  // namespace tolvarex::app
