#pragma once
// The window's menu bar: File (Open Released Project, Save Log, Recent Files, Exit), Language
// (English, Simplified Chinese) and the About and update item. Each action's objectName is its
// command id.
#include <QMenuBar>
#include <QStringList>
#include <cstdint>

class QAction;

namespace tolvarex::app {

class MainMenu : public QMenuBar {
  Q_OBJECT

 public:
  explicit MainMenu(QWidget* parent = nullptr);
  MainMenu(const MainMenu&) = delete;
  MainMenu& operator=(const MainMenu&) = delete;

  // Checks the item of flag 0 (English) or 1 (Simplified Chinese); other flags change nothing.
  void CheckLanguage(int32_t flag);
  // Captions of the File menu in the language of flag.
  void ApplyLanguage(int32_t flag);
  // The Recent Files items, latest first; an empty list disables the submenu.
  void SetRecentFiles(const QStringList& paths);

 signals:
  // The command id of the language the operator picked.
  void languageCommand(int command);
  // The About and update item.
  void aboutCommand();
  void openReleaseCommand();
  void saveLogCommand();
  void exitCommand();
  // A Recent Files item: the file's path.
  void recentFileCommand(const QString& path);

 private:
  QAction* english_;
  QAction* chinese_;
  QMenu* file_;
  QAction* openRelease_;
  QAction* saveLog_;
  QMenu* recent_;
  QAction* exit_;
};

}  // namespace tolvarex::app
