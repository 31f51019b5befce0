/*
 * Plays the main window for the off-line dialogs in tests. The constructor fills catalogue from
 * GetBodyInfo and blanks the serial record. The overrides either hand back public fields the test
 * sets or append what they were given. The log calls add formatted lines to log. RunModal records
 * the dialog's title, runs onModal and reports Accepted whatever onModal did. ReadOffLineModeInfo
 * stores a copy of its argument before it delegates to readInfo.
 */
#pragma once
#include <QDialog>
#include <functional>
#include <vector>

#include "offline_dialog_owner.h"
#include "qstring_print.h"

namespace tolvarex::app {

// The main window as the off-line dialogs see it, with the library's real catalogue. The log
// is kept as tagged entries; modal dialogs are noted and answered without a modal loop.
class FakeOfflineOwner : public OfflineDialogOwner {
 public:
  FakeOfflineOwner() {
    GetBodyInfo(&catalogue);
    record.PartIndex = 0;
    record.SerialAddress = 0xFFF0;
    for (auto& b : record.SerialString) b = 0xFF;
  }

  WriterContext record{};
  const BodyInfo* catalogue = nullptr;
  int language = 0;
  bool codeLoaded = true;
  int beeps = 0;
  int counter = 0;
  uint32_t ticks = 5000;
  std::vector<QString> log;
  std::function<int32_t(WriterContext&)> readInfo;
  std::vector<WriterContext> readInfoArguments;
  std::function<void(QDialog&)> onModal;
  std::vector<QString> modalTitles;

  WriterContext& Record() override { return record; }
  int LanguageFlag() const override { return language; }
  // Only indices 0 to 3 reach the catalogue; any other index, negative ones included, gives
  // nullptr.
  const BodyInfo* PartInfo(int32_t index) const override {
    return index >= 0 && index < 4 ? &catalogue[index] : nullptr;
  }
  bool CodeViewHasBytes() const override { return codeLoaded; }
  void LogOperationHead(const QString& name) override {
    // counter numbers each head from 000 upward and advances once per head, so the first "Read"
    // becomes "000 - Read =>".
    log.push_back(QString::asprintf("%03d - ", counter++) + name + QStringLiteral(" =>"));
  }
  void LogOutcome(int32_t code) override {
    log.push_back(code == TVX_RESULT_SUCCESS ? QStringLiteral("Pass")
                                             : QStringLiteral("code %1").arg(code));
  }
  uint32_t TickCount() const override { return ticks; }
  void LogElapsed(uint32_t t0) override {
    log.push_back(QStringLiteral("elapsed since %1").arg(t0));
  }
  void Beep() override { ++beeps; }
  int RunModal(QDialog& dialog) override {
    modalTitles.push_back(dialog.windowTitle());
    if (onModal) onModal(dialog);
    return QDialog::Accepted;
  }
  int32_t ReadOffLineModeInfo(WriterContext& info) override {
    readInfoArguments.push_back(info);
    // Without a readInfo script the call answers TVX_RESULT_NO_WRITER, after the argument has been
    // recorded.
    return readInfo ? readInfo(info) : TVX_RESULT_NO_WRITER;
  }
};

}  // namespace tolvarex::app
