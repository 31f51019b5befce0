#pragma once
// A HEX, BIN or AVJ file dropped on the window loads as Load File would load it; nothing is
// taken while an operation runs.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace tolvarex::app {

class FileDropTarget final : public QObject {
 public:
  // Watches window's drag and drop events and lets it accept drops. busy says whether an
  // operation runs; load is handed the dropped file's path.
  FileDropTarget(QWidget& window, std::function<bool()> busy,
                 std::function<void(const QString&)> load);

  // The local path when urls name exactly one local file whose extension, without case, is
  // hex, bin or avj; otherwise empty.
  [[nodiscard]] static QString LoadableFile(const QList<QUrl>& urls);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::function<bool()> busy_;
  std::function<void(const QString&)> load_;
};

}  // namespace tolvarex::app
