/*
 * Tests the auto-run dialog against an owner that records each step it is asked to run and returns
 * a scripted result word. The dialog reads the step mask from the owner's record and runs the
 * ticked steps in a fixed order, stopping at the first failure. Auto-run stays switched on for the
 * length of the run, and the dialog writes start, end and verdict lines to the owner's log using
 * the owner's counter and language. Its check boxes show and toggle single bits of that same mask.
 */
#include "auto_process_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <map>
#include <vector>

#include "auto_process_owner.h"
#include "control_ids.h"
#include "qstring_print.h"

namespace tolvarex::app {
namespace {

// RunStep records the step and whether auto-run was on at that moment, and appends "<step>" to the
// log. It then sets the progress word, which the dialog reads afterwards, to the scripted result
// for that step, or TVX_RESULT_SUCCESS when none is listed.
class FakeAutoOwner : public AutoProcessOwner {
 public:
  WriterContext record{};
  int language = 0;
  int counter = 0;
  bool autoRun = false;
  QString log;
  std::vector<AutoStep> ran;
  std::vector<bool> autoRunDuringStep;
  std::map<AutoStep, uint16_t> results;  // success unless listed
  uint16_t word = 0;

  WriterContext& Record() override { return record; }
  int LanguageFlag() const override { return language; }
  void SetAutoRun(bool on) override { autoRun = on; }
  int& LogCounter() override { return counter; }
  void AppendLog(const QString& text) override { log += text; }
  void RunStep(AutoStep step) override {
    ran.push_back(step);
    autoRunDuringStep.push_back(autoRun);
    log += QStringLiteral("<step>");
    const auto it = results.find(step);
    word = it == results.end() ? uint16_t{TVX_RESULT_SUCCESS} : it->second;
  }
  uint16_t ProgressWord() const override { return word; }
};

QCheckBox* Box(QWidget& dialog, int id) {
  return dialog.findChild<QCheckBox*>(QString::number(id));
}

using enum AutoStep;

// One run: the AutoSteps mask, the results of the steps that fail, and the steps expected to run,
// in order.
struct RunCase {
  const char* name;
  uint8_t steps;
  std::map<AutoStep, uint16_t> results;
  std::vector<AutoStep> expected;
};

TEST(CAutoProcessDlg, RunsTheTickedStepsInTableOrderAndStopsAtTheFirstFailure) {
  // From the box test below, the bits map to steps as 0x01 WholeChipErase, 0x20 Erase, 0x02
  // BlankCheck, 0x04 Program, 0x08 Verify and 0x10 WriteOptions. So 0x24 runs Erase and then
  // Program, and 0xC0 sets no step bit and runs nothing.
  const std::vector<RunCase> cases = {
      {"default 0x1F skips Erase",
       0x1F,
       {},
       {WholeChipErase, BlankCheck, Program, Verify, WriteOptions}},
      {"Erase and Program", 0x24, {}, {Erase, Program}},
      {"all six", 0x3F, {}, {WholeChipErase, Erase, BlankCheck, Program, Verify, WriteOptions}},
      {"not blank ends the run",
       0x1F,
       {{BlankCheck, TVX_RESULT_FAIL}},
       {WholeChipErase, BlankCheck}},
      {"first step fails", 0x3F, {{WholeChipErase, TVX_RESULT_NO_WRITER}}, {WholeChipErase}},
      {"bits without a step", 0xC0, {}, {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh owner and dialog for each case, so no log, counter or result carries over between
    // cases.
    FakeAutoOwner owner;
    owner.record.AutoSteps = c.steps;
    owner.results = c.results;
    CAutoProcessDlg dialog(owner);
    dialog.findChild<QPushButton*>(QString::number(ids::kAutoRun))->click();
    EXPECT_EQ(owner.ran, c.expected);
    // Auto-run is on during every step that ran and is off again once the run ends, failed runs
    // included.
    EXPECT_EQ(owner.autoRunDuringStep, std::vector<bool>(c.expected.size(), true));
    EXPECT_FALSE(owner.autoRun);
  }
}

// Mask 0x21 ticks two steps, and both succeed. The start line carries the counter padded to three
// digits, and the counter then rises by one; the end and verdict lines are indented by nine spaces
// instead.
TEST(CAutoProcessDlg, EachLineEndsItsLineAndTheRunEndsWithItsVerdict) {
  FakeAutoOwner owner;
  owner.record.AutoSteps = 0x21;
  owner.counter = 7;
  CAutoProcessDlg dialog(owner);
  dialog.OnRun();
  EXPECT_EQ(owner.log, QStringLiteral("007 - Auto ======>Start\r\n<step><step>"
                                      "         Auto ======>End\r\n"
                                      "         Auto =>Pass\r\n"));
  EXPECT_EQ(owner.counter, 8);

  // The verdict names the step that ended the run, in the language of the run.
  owner.log.clear();
  owner.record.AutoSteps = 0x1F;
  // Program fails, so the run stops there and the verdict names Program.
  owner.results = {{Program, TVX_RESULT_CHECKSUM_ERROR}};
  dialog.OnRun();
  EXPECT_TRUE(
      owner.log.endsWith(QStringLiteral("         Auto ======>End\r\n"
                                        "         Auto =>Fail (Program)\r\n")))
      << owner.log.toStdString();
  // Language flag 1 switches the step names and the verdict to Chinese; the flag is read at the
  // time of the run, not when the dialog was built.
  owner.language = 1;
  owner.log.clear();
  dialog.OnRun();
  EXPECT_TRUE(owner.log.endsWith(QStringLiteral("         自动 =>失败 (编程)\r\n")))
      << owner.log.toStdString();

  // Nothing ticked: nothing ran, so there is no verdict to give.
  owner.log.clear();
  // A counter of 1000 prints all four digits, so three digits is a minimum width and not a cut.
  // With no bit set, only the start and end lines appear.
  owner.counter = 1000;
  owner.record.AutoSteps = 0;
  dialog.OnRun();
  EXPECT_EQ(owner.log, QStringLiteral("1000 - 自动 ======>Start\r\n         自动 ======>End\r\n"));
}

// Mask 0x1F plus 0x80, a bit that belongs to no box. Each box starts checked exactly when its own
// bit is set, and clicking a box flips only that bit, which is checked against the mask taken just
// before the click.
TEST(CAutoProcessDlg, BoxesShowAndStoreTheirOwnBits) {
  FakeAutoOwner owner;
  owner.language = 1;
  owner.record.AutoSteps = 0x1F | 0x80;
  CAutoProcessDlg dialog(owner);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("自动"));
  EXPECT_EQ(dialog.findChild<QPushButton*>(QString::number(ids::kAutoRun))->text(),
            QStringLiteral("执行"));
  const std::vector<std::pair<int, uint8_t>> boxes = {
      {ids::kAutoStepBox + 0, 0x01}, {ids::kAutoStepBox + 1, 0x20}, {ids::kAutoStepBox + 2, 0x02},
      {ids::kAutoStepBox + 3, 0x04}, {ids::kAutoStepBox + 4, 0x08}, {ids::kAutoStepBox + 5, 0x10}};
  for (const auto& [id, mask] : boxes) {
    SCOPED_TRACE(id);
    QCheckBox* box = Box(dialog, id);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), mask != 0x20);
    const uint8_t before = owner.record.AutoSteps;
    box->click();
    EXPECT_EQ(owner.record.AutoSteps, before ^ mask);
  }
  // Every box toggled once: Erase on, the rest off, the stray bit untouched.
  EXPECT_EQ(owner.record.AutoSteps, 0x20 | 0x80);
  // The box texts follow the language flag as well.
  EXPECT_EQ(Box(dialog, ids::kAutoStepBox + 1)->text(), QStringLiteral("擦除"));
}

}  // namespace
}  // namespace tolvarex::app
