#pragma once
// One main window over a virtual writer, with a scratch folder as the working folder (where the
// window looks for its Setting.ini and writes what the tests ask it to). A QtTest class derives
// from it and calls its steps from initTestCase/cleanupTestCase and init/cleanup.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>

#include "scripted_ui_services.h"
#include "tolvarex_ap_dlg.h"
#include "virtual_writer_link.h"
#include "window_driver.h"

class WindowOnVirtualWriter {
 protected:
  // The user's settings folder goes into the scratch folder too: the window remembers its part
  // and off-line settings there, and must not take them from the user's or another test's.
  [[nodiscard]] bool EnterScratchFolder() {
    if (!dir_.isValid()) return false;
    previousDir_ = QDir::currentPath();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    return QDir::setCurrent(dir_.path());
  }
  void LeaveScratchFolder() { QDir::setCurrent(previousDir_); }

  // Virtual time unless a latency per report is given; then real time, as on USB. Each window
  // starts without the settings an earlier one remembered in the user's folder.
  void OpenWindow(std::optional<uint32_t> reportLatencyMs = std::nullopt) {
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                  QStringLiteral("/Setting.ini"));
    link_ = reportLatencyMs
                ? std::make_unique<tolvarex::testing::VirtualWriterLink>(*reportLatencyMs)
                : std::make_unique<tolvarex::testing::VirtualWriterLink>();
    ui_ = ScriptedUiServices{};
    window_ = Open(ui_);
  }
  // The window goes first: it may still close the writer's handle.
  void CloseWindow() {
    window_.reset();
    link_.reset();
  }

  CTolvarex_APDlg& W() { return *window_; }
  tolvarex::sim::VirtualWriter& Writer() { return link_->Writer(); }
  QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  void Click(int id) { Find<QPushButton>(W(), id)->click(); }

  // Load File of the bytes as a binary at the start of the code area, buffer cleared first.
  void LoadImage(const QByteArray& bytes, const char* name = "image.bin") {
    WriteFile(Path(name), bytes);
    ui_.dialogScript = AreaAnswer(false, true);
    LoadFile(W(), ui_, Path(name));
    ui_.dialogScript = nullptr;
  }

  QTemporaryDir dir_;
  ScriptedUiServices ui_;
  std::unique_ptr<tolvarex::testing::VirtualWriterLink> link_;
  std::unique_ptr<CTolvarex_APDlg> window_;

 private:
  QString previousDir_;
};
