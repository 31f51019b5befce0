/*
 * Lets a single local .hex, .bin or .avj file be dropped on the window and handed to the load
 * callback. The filter asks busy at drag-enter and again at drop. A drop found busy at that moment
 * is refused, even though its drag was accepted.
 */
#include "file_drop_target.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

namespace tolvarex::app {
namespace {

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  return FileDropTarget::LoadableFile(data->urls());
}

}  // namespace

FileDropTarget::FileDropTarget(QWidget& window, std::function<bool()> busy,
                               std::function<void(const QString&)> load)
    : QObject(&window), window_(window), busy_(std::move(busy)), load_(std::move(load)) {
  window_.setAcceptDrops(true);
  window_.installEventFilter(this);
}

QString FileDropTarget::LoadableFile(const QList<QUrl>& urls) {
  if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
  const QString path = urls.first().toLocalFile();
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != u"hex" && suffix != u"bin" && suffix != u"avj") return {};
  return path;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_) return false;
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    // The filter consumes every drag-enter and drop aimed at the window, accepted or not, so the
    // window's own handlers never see them.
    if (!busy_() && !DroppedFile(enter->mimeData()).isEmpty()) enter->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = DroppedFile(drop->mimeData());
    if (path.isEmpty() || busy_()) return true;
    drop->acceptProposedAction();
    load_(path);
    return true;
  }
  return false;
}

}  // namespace tolvarex::app
