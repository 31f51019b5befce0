#pragma once
// Records, catalogue rows and answering services shared by the form and dialog tests.
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstring>
#include <functional>

#include "form_printing.h"
#include "scripted_ui_services.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app::testing {

// The shipped catalogue row 0: group 0 "IWDG_CNT", groups 1 to 3 absent, four bits.
inline const BodyInfo& ShippedPart() {
  const BodyInfo* table = nullptr;
  (void)GetBodyInfo(&table);
  return table[0];
}

// A record as SaveAVJ leaves it for the shipped row 0.
inline WriterContext SavedRecord() {
  WriterContext r{};
  r.PartIndex = 0;
  r.ImageLength = 4096;
  r.ImageChecksum = 0xBEEF;
  r.OptionBlockMarker = 5;
  r.ProjectKey = 0x1234ABCD;
  r.ProjectKey2 = 0x0A0B;
  const uint8_t time[6] = {24, 3, 5, 14, 7, 9};
  std::memcpy(r.SaveTime, time, sizeof time);
  std::memset(r.CustomerString, 0xFF, sizeof r.CustomerString);
  std::memcpy(r.CustomerString, "CUST-01", 7);
  std::strcpy(r.ProjectPath, "blinky.avj");
  std::strcpy(r.ImageName, "blinky.hex");
  std::strcpy(r.IspName, "Default ISP");
  std::strcpy(r.FormTo, "Ardvelt Sales");
  std::strcpy(r.FormFrom, "QA Lab");
  std::strcpy(r.FormPartNo, "PN-4711");
  r.GroupValue[0] = 0x12345;  // a count the item list does not name
  r.OptionBit[0] = 1;
  r.OptionBit[2] = 1;
  return r;
}

// Answers "Print" from fields and records what it was asked.
class ScriptedPrintServices final : public FormPrintServices {
 public:
  FormOutput output = FormOutput::kNone;
  // Given the printer the dialog would configure; returns the operator's answer.
  std::function<bool(QPrinter&)> printDialog;
  int outputQuestions = 0;
  QStringList printerDocNames;

  FormOutput ChooseOutput(QWidget*, int32_t) override {
    ++outputQuestions;
    return output;
  }
  bool RunPrintDialog(QWidget*, QPrinter& printer) override {
    printerDocNames << printer.docName();
    return printDialog ? printDialog(printer) : false;
  }
};

inline QString ScreenshotDir() {
  const QString dir = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  return dir;
}

// Standard output of a poppler tool, empty when it cannot run.
inline QString RunTool(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace tolvarex::app::testing
