/*
 * Builds the menu bar's actions, gives each its command id as objectName, and turns each triggered
 * action into a parameterless or single-argument signal for the window. Only the File menu's
 * captions depend on the language flag, set through ApplyLanguage from Text; the Language items
 * and the update item keep fixed captions. SetRecentFiles rebuilds the Recent Files submenu from
 * scratch on every call, so its items never accumulate.
 */
#include "main_menu.h"

#include <QAction>
#include <QMenu>

#include "control_ids.h"
#include "language_texts.h"

namespace tolvarex::app {

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) {
  file_ = addMenu(QString());
  file_->menuAction()->setObjectName(QString::number(ids::kFileMenu));
  openRelease_ = file_->addAction(QString());
  openRelease_->setObjectName(QString::number(ids::kOpenReleaseCommand));
  connect(openRelease_, &QAction::triggered, this, [this] { emit openReleaseCommand(); });
  file_->addSeparator();
  saveLog_ = file_->addAction(QString());
  saveLog_->setObjectName(QString::number(ids::kSaveLogCommand));
  connect(saveLog_, &QAction::triggered, this, [this] { emit saveLogCommand(); });
  recent_ = file_->addMenu(QString());
  recent_->menuAction()->setObjectName(QString::number(ids::kRecentFilesMenu));
  file_->addSeparator();
  exit_ = file_->addAction(QString());
  exit_->setObjectName(QString::number(ids::kExitCommand));
  connect(exit_, &QAction::triggered, this, [this] { emit exitCommand(); });
  // Needs recent_ to exist already; with no paths the submenu starts disabled.
  SetRecentFiles({});
  // Every File action must exist before this call; flag 0 gives the English captions that match
  // the English item checked below.
  ApplyLanguage(0);
  QMenu* language = addMenu(QStringLiteral("Language"));
  english_ = language->addAction(QStringLiteral("English"));
  english_->setObjectName(QString::number(ids::kEnglishCommand));
  english_->setCheckable(true);
  english_->setChecked(true);
  chinese_ = language->addAction(QStringLiteral("简体中文"));
  chinese_->setObjectName(QString::number(ids::kChineseCommand));
  chinese_->setCheckable(true);
  QAction* about = addAction(QStringLiteral("更新 Tolvarex(&A)..."));
  about->setObjectName(QString::number(ids::kAboutCommand));
  connect(english_, &QAction::triggered, this,
          [this] { emit languageCommand(ids::kEnglishCommand); });
  connect(chinese_, &QAction::triggered, this,
          [this] { emit languageCommand(ids::kChineseCommand); });
  connect(about, &QAction::triggered, this, [this] { emit aboutCommand(); });
}

void MainMenu::CheckLanguage(int32_t flag) {
  // Any other flag leaves both checks as they are, so an unknown flag never unchecks both items.
  if (flag != 0 && flag != 1) return;
  english_->setChecked(flag == 0);
  chinese_->setChecked(flag == 1);
}

void MainMenu::ApplyLanguage(int32_t flag) {
  file_->setTitle(QString::fromUtf8(Text(TextId::kFileMenu, flag)));
  openRelease_->setText(QString::fromUtf8(Text(TextId::kOpenRelease, flag)));
  saveLog_->setText(QString::fromUtf8(Text(TextId::kSaveLog, flag)));
  recent_->setTitle(QString::fromUtf8(Text(TextId::kRecentFiles, flag)));
  exit_->setText(QString::fromUtf8(Text(TextId::kExit, flag)));
}

void MainMenu::SetRecentFiles(const QStringList& paths) {
  // Drops the previous items together with their connections before the list is rebuilt.
  recent_->clear();
  // At most ids::kRecentFileCount items; the third path, for example, gets command id
  // kRecentFileCommand + 2 and the caption "&3 " followed by the path.
  for (qsizetype i = 0; i < paths.size() && i < ids::kRecentFileCount; ++i) {
    // A copy captured by value, so the emitted path does not depend on the caller's list outliving
    // this call.
    const QString path = paths[i];
    // A mnemonic number first; an ampersand in a name stays a character.
    QAction* item = recent_->addAction(
        QStringLiteral("&%1 %2").arg(i + 1).arg(QString(path).replace(u'&', QStringLiteral("&&"))));
    item->setObjectName(QString::number(ids::kRecentFileCommand + static_cast<int>(i)));
    connect(item, &QAction::triggered, this, [this, path] { emit recentFileCommand(path); });
  }
  // Depends on whether the list is empty, not on how many items were shown.
  recent_->setEnabled(!paths.isEmpty());
}

}  // namespace tolvarex::app
