#include "operation_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "front/worker_run.h"
#include "host_mailbox.h"

namespace tolvarex::app {
namespace {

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
  return front::RunOnWorker(callExport, cell, onProgress, [&](front::WorkerWait wait) {
    mailbox.Serve(ui);
    // Once the code is in, the run is over for the window: only the library's questions remain.
    if (wait == front::WorkerWait::kRunning) ServeEvents();
    Pause();
  });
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

void RunOffWindowThread(QWidget& window, const std::function<void()>& work) {
  const InputBlock block(window);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QEventLoop loop;
  // Queued: a quit before exec() has begun would be lost, a queued one is served by it.
  std::thread worker([&work, &loop] {
    work();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QApplication::restoreOverrideCursor();
}

}  // namespace tolvarex::app
