#pragma once
// The code buffer frame: the hex view of the buffer, the progress bar of a worker run under it,
// and the buffer's file path, size and checksum.
#include <QGroupBox>
#include <QHash>
#include <QRect>

#include "buffer_view.h"
#include "dialog_units.h"

namespace tolvarex::app {

class CHexEditBase;

class CodeBufferPanel : public QGroupBox, public BufferView {
  Q_OBJECT

 public:
  // Placed at the code frame's rectangle of the parent, in the parent's dialog units.
  CodeBufferPanel(QWidget* parent, const DialogUnits& units);
  CodeBufferPanel(const CodeBufferPanel&) = delete;
  CodeBufferPanel& operator=(const CodeBufferPanel&) = delete;

  [[nodiscard]] std::vector<uint8_t> ReadBuffer() const override;
  [[nodiscard]] uint32_t BufferLength() const override;
  void ShowBuffer(std::span<const uint8_t> bytes, const QString& source) override;
  [[nodiscard]] QString Source() const override;
  void ShowProgress(bool running) override;
  void SetProgress(uint16_t percent) override;

  // An empty buffer and empty path, size and checksum.
  void Clear();
  // Every control to its place for the panel's size and the captions' texts: a caption keeps
  // its gap to the field it names however long its text, and the path field gives way.
  void LayOut();
  [[nodiscard]] CHexEditBase* CodeView() const { return codeView_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  template <class Widget>
  Widget* Place(int id, int x, int y, int width, int height);
  template <class Widget>
  [[nodiscard]] Widget* Child(int id) const {
    return findChild<Widget*>(QString::number(id));
  }

  const DialogUnits& units_;
  CHexEditBase* codeView_ = nullptr;
  QHash<int, QRect> slots_;  // placed rectangles in pixels, at the designed size
  QSize designed_;
};

}  // namespace tolvarex::app
