/*
 * Puts the operator dialogs of UiServices on real Qt widgets. Both save pickers run through
 * GetSaveFileNameAndFilter, and each picker that returns a path moves lastFolder_ to that path's
 * folder, where the next open or save dialog starts. Boxes take their title from the parent
 * window, or have none without a parent. AskYesNoLater alone does not block: its box lives on the
 * heap until it is answered.
 */
#include "ui_services.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace tolvarex::app {

std::optional<QString> QtUiServices::GetOpenFileName(QWidget* parent, const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), lastFolder_, filter);
  // An empty path means the operator cancelled, and lastFolder_ is left as it was.
  if (path.isEmpty()) return std::nullopt;
  // Only the folder is kept: "/work/fw/app.hex" makes "/work/fw" the start of the next dialog.
  lastFolder_ = QFileInfo(path).absolutePath();
  return path;
}

std::optional<QString> QtUiServices::GetSaveFileName(QWidget* parent, const QString& filter,
                                                     const QString& defaultSuffix) {
  // The filter is not wanted here, so it is caught and dropped; folder memory and the suffix rule
  // stay in one place.
  QString chosen;
  return GetSaveFileNameAndFilter(parent, filter, defaultSuffix, chosen);
}

std::optional<QString> QtUiServices::GetSaveFileNameAndFilter(QWidget* parent,
                                                              const QString& filter,
                                                              const QString& defaultSuffix,
                                                              QString& chosenFilter) {
  QFileDialog dialog(parent, QString(), lastFolder_, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  // The suffix follows the filter the operator picks: "*.hex" gives ".hex".
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, defaultSuffix](const QString& picked) {
                     // Only the first pattern counts: "Intel HEX (*.hex *.ihx)" gives "hex", while
                     // "All files (*)" has none and falls back to defaultSuffix.
                     const QRegularExpressionMatch match =
                         QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(picked);
                     dialog.setDefaultSuffix(match.hasMatch() ? match.captured(1) : defaultSuffix);
                   });
  // On cancel, neither chosenFilter nor lastFolder_ changes.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  chosenFilter = dialog.selectedNameFilter();
  const QString path = dialog.selectedFiles().first();
  lastFolder_ = QFileInfo(path).absolutePath();
  return path;
}

void QtUiServices::MessageBox(QWidget* parent, const QString& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::kStop ? QMessageBox::Critical : QMessageBox::Information,
                  parent != nullptr ? parent->windowTitle() : QString(), text, QMessageBox::Ok,
                  parent);
  // Texts may quote a server or a file; none of them is ever markup.
  box.setTextFormat(Qt::PlainText);
  // Stop messages stay above other windows, so an error cannot sit hidden behind them.
  if (icon == MessageIcon::kStop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

bool QtUiServices::AskYesNo(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, parent != nullptr ? parent->windowTitle() : QString(),
                  text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

bool QtUiServices::Confirm(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, parent != nullptr ? parent->windowTitle() : QString(), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

UiServices::Reword QtUiServices::AskYesNoLater(QWidget* parent, const QString& text,
                                               std::function<void(bool)> answered) {
  // The box is on the heap because it outlives this call; WA_DeleteOnClose frees it once it is
  // answered.
  auto* box =
      new QMessageBox(QMessageBox::Question, parent != nullptr ? parent->windowTitle() : QString(),
                      text, QMessageBox::Yes | QMessageBox::No, parent);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QDialog::finished, box, [box, answered = std::move(answered)] {
    answered(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
  });
  // open() shows the box and returns at once, leaving the answer to the event loop that is already
  // running.
  box->open();
  // The QPointer turns null when the box is deleted, so a late reword does nothing instead of
  // touching freed memory.
  return [box = QPointer<QMessageBox>(box)](const QString& reworded) {
    if (box) box->setText(reworded);
  };
}

int QtUiServices::RunDialog(QDialog& dialog) { return dialog.exec(); }

void QtUiServices::Beep() { QApplication::beep(); }

}  // namespace tolvarex::app
