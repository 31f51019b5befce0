#include "main_menu.h"

#include <QAction>
#include <QMenu>

#include "control_ids.h"

namespace tolvarex::app {

CMainMenu::CMainMenu(QWidget* parent) : QMenuBar(parent) {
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

void CMainMenu::CheckLanguage(int32_t flag) {
  if (flag != 0 && flag != 1) return;
  english_->setChecked(flag == 0);
  chinese_->setChecked(flag == 1);
}

}  // namespace tolvarex::app
