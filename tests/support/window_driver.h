/*
 * Drives the main window from tests by objectName, which is each control's id written as decimal
 * text. Find looks a control up and stops the run when it is absent. Open builds the window over
 * scripted UI services. LoadFile queues the path in those services before clicking Load File, so
 * the open dialog takes it. The file helpers write and read whole files, and Buffer copies the
 * code view's bytes out in two reads.
 */
#pragma once
// Helpers that drive the main window by control id, shared by the window tests.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>

#include "control_ids.h"
#include "hex_edit_base.h"
#include "scripted_ui_services.h"
#include "tolvarex_ap_dlg.h"

namespace ids = tolvarex::app::ids;
using tolvarex::app::CHexEditBase;
using tolvarex::app::CTolvarex_APDlg;

// A control's or menu command's objectName.
inline QString Id(int id) { return QString::number(id); }

template <class Widget>
Widget* Find(const QWidget& window, int id) {
  auto* control = window.findChild<Widget*>(QString::number(id));
  if (control == nullptr) qFatal("control %d missing", id);
  return control;
}

inline std::unique_ptr<CTolvarex_APDlg> Open(
    ScriptedUiServices& ui, CTolvarex_APDlg::BodyInfoSource source = &GetBodyInfo) {
  auto window = std::make_unique<CTolvarex_APDlg>(ui, nullptr, source);
  // Delivers the events the constructor posted, so the window is settled before a test touches it.
  QCoreApplication::sendPostedEvents();
  return window;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failure to open or a short write ends the run, so a test never goes on with a partial file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    qFatal("cannot write %s", qPrintable(path));
  }
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Buffer(const CTolvarex_APDlg& window) {
  uint8_t probe = 0;
  // The return of this zero-byte read is taken as the buffer's total length, and it sizes the
  // array below; an empty buffer yields an empty QByteArray.
  const uint32_t length = window.CodeView()->ReadBytes(&probe, 0);
  QByteArray bytes(static_cast<qsizetype>(length), '\0');
  if (length > 0)
    (void)window.CodeView()->ReadBytes(reinterpret_cast<uint8_t*>(bytes.data()), length);
  return bytes;
}

// Answers the area dialog: "IAP (Data)" when iap, the address text when given, the
// "Clear Buffer" box, then OK.
inline std::function<void(QDialog&)> AreaAnswer(bool iap, bool clear, const QString& address = {}) {
  return [=](QDialog& dialog) {
    // Only the controls a case names are changed; the address text is left as the dialog set it
    // when address is empty.
    if (iap) Find<QRadioButton>(dialog, ids::kAreaData)->setChecked(true);
    if (!address.isEmpty()) Find<QLineEdit>(dialog, ids::kAreaAddress)->setText(address);
    Find<QCheckBox>(dialog, ids::kAreaClear)->setChecked(clear);
    dialog.accept();
  };
}

inline void LoadFile(CTolvarex_APDlg& window, ScriptedUiServices& ui, const QString& path) {
  ui.openAnswers.push_back(path);
  Find<QPushButton>(window, ids::kLoadFile)->click();
}
