#include "ui_services.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace tolvarex::app {

std::optional<QString> QtUiServices::GetOpenFileName(QWidget* parent, const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtUiServices::GetSaveFileName(QWidget* parent, const QString& filter,
                                                     const QString& defaultSuffix) {
  QFileDialog dialog(parent, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

void QtUiServices::MessageBox(QWidget* parent, const QString& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::kStop ? QMessageBox::Critical : QMessageBox::Information,
                  parent != nullptr ? parent->windowTitle() : QString(), text, QMessageBox::Ok,
                  parent);
  if (icon == MessageIcon::kStop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

bool QtUiServices::AskYesNo(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, parent != nullptr ? parent->windowTitle() : QString(), text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtUiServices::RunDialog(QDialog& dialog) { return dialog.exec(); }

void QtUiServices::Beep() { QApplication::beep(); }

}  // namespace tolvarex::app
