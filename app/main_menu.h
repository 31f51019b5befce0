#pragma once
// The window's menu bar: Language (English, Simplified Chinese) and the About and update item.
// Each action's objectName is its command id.
#include <QMenuBar>
#include <cstdint>

class QAction;

namespace tolvarex::app {

class CMainMenu : public QMenuBar {
  Q_OBJECT

 public:
  explicit CMainMenu(QWidget* parent = nullptr);
  CMainMenu(const CMainMenu&) = delete;
  CMainMenu& operator=(const CMainMenu&) = delete;

  // Checks the item of flag 0 (English) or 1 (Simplified Chinese); other flags change nothing.
  void CheckLanguage(int32_t flag);

 signals:
  // The command id of the language the operator picked.
  void languageCommand(int command);
  // The About and update item.
  void aboutCommand();

 private:
  QAction* english_;
  QAction* chinese_;
};

}  // namespace tolvarex::app
