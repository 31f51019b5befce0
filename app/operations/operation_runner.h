#pragma once
// The worker run of a long chip operation, and the input block that surrounds every operation:
// the export runs on its own thread while the window's thread keeps its event loop turning
// (paint events, timers, the library's questions) and follows the Status cell.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace tolvarex::app {

class HostMailbox;
class HostQuestions;

// The shared worker run (front::RunOnWorker: final code, progress once per value, a run without
// a final code ends with TVX_RESULT_FAIL) with the window's wait: the library's questions from
// the mailbox, and the thread's pending events until the final code is in. Whoever calls it
// blocks input first (InputBlock).
[[nodiscard]] uint16_t RunOnWorker(std::function<void()> callExport, uint16_t* cell,
                                   const std::function<void(uint16_t)>& onProgress,
                                   HostMailbox& mailbox, HostQuestions& ui);

// work on a thread of its own, for what waits on the network (the line server), while this
// thread serves its events; input to the window is blocked meanwhile (an InputBlock) and a wait
// cursor shown. Returns once work has returned; work must not throw.
void RunOffWindowThread(QWidget& window, const std::function<void()>& work);

// For as long as it lives, the operator's input to the window and to every other window that
// was open when it began is dropped (never queued for later), and the window's buttons, lists
// and menu bar are disabled. A window opened meanwhile (a question from the library) takes
// input as usual. On its end it first swallows whatever input arrived while the thread was
// busy, then restores the controls it disabled and the focus.
class InputBlock final : public QObject {
 public:
  explicit InputBlock(QWidget& window);
  ~InputBlock() override;
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSet<const QWidget*> blockedWindows_;
  std::vector<QPointer<QWidget>> disabled_;
  QPointer<QWidget> focus_;
};

}  // namespace tolvarex::app
