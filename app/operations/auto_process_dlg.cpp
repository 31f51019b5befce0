/*
 * Builds the Auto dialog and runs the ticked steps. It makes one check box per row of
 * AutoStepTable, ticked from the owner's AutoSteps bits, plus a Run button. Each click sets or
 * clears that row's bit in the owner's record straight away, so the record is the only state the
 * dialog keeps. OnRun reads those bits and runs each ticked step in table order through the owner,
 * stopping at the first one whose progress word is not success. The run's lines are bracketed by
 * SetAutoRun(true/false), a numbered Start line, an End line and, if any step ran, one verdict
 * line.
 */
#include "auto_process_dlg.h"

#include <QCheckBox>
#include <QPushButton>

#include "auto_process_owner.h"
#include "auto_steps.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

// Y positions in dialog units, one per table row; the constructor indexes this by row, so it needs
// as many entries as AutoStepTable has rows.
constexpr int kBoxY[6] = {7, 20, 33, 47, 60, 73};

}  // namespace

CAutoProcessDlg::CAutoProcessDlg(AutoProcessOwner& owner, QWidget* parent)
    : QDialog(parent), owner_(owner) {
  const int flag = owner_.LanguageFlag();
  const QFont& f = font();
  // The size is given in dialog units and converted with the dialog's font, so the layout grows
  // and shrinks with the font.
  setFixedSize(DialogUnits::ForFont(f).ToPixels(0, 0, 114, 114).size());
  setWindowTitle(UiText(TextId::kAuto, flag));

  const auto& table = AutoStepTable();
  const uint8_t steps = owner_.Record().AutoSteps;
  for (int row = 0; row < static_cast<int>(table.size()); ++row) {
    auto* box = new QCheckBox(UiText(table[row].caption, flag), this);
    // The object name is the control id as decimal text, so the box can be found by its id.
    box->setObjectName(QString::number(table[row].checkBoxId));
    box->setGeometry(DialogUnits::ForFont(f).ToPixels(7, kBoxY[row], 100, 10));
    // For example, with AutoSteps 0x21, Erase's box (mask 0x20) starts ticked.
    box->setChecked((steps & table[row].mask) != 0);
    connect(box, &QCheckBox::clicked, this,
            [this, row](bool checked) { OnStepClicked(row, checked); });
  }

  auto* run = new QPushButton(UiText(TextId::kRun, flag), this);
  run->setObjectName(QString::number(ids::kAutoRun));
  run->setGeometry(DialogUnits::ForFont(f).ToPixels(32, 93, 50, 14));
  run->setAutoDefault(false);
  connect(run, &QPushButton::clicked, this, &CAutoProcessDlg::OnRun);
}

void CAutoProcessDlg::OnStepClicked(int row, bool checked) {
  const uint8_t mask = AutoStepTable()[static_cast<size_t>(row)].mask;
  uint8_t& steps = owner_.Record().AutoSteps;
  // Unticking Erase from 0x21 clears mask 0x20 and leaves 0x01; ticking it again gives 0x21.
  steps = static_cast<uint8_t>(checked ? (steps | mask) : (steps & ~mask));
}

void CAutoProcessDlg::OnRun() {
  // The language of the log lines is that of the moment of the run, like the step heads.
  const int flag = owner_.LanguageFlag();
  const QString name = UiText(TextId::kAuto, flag);
  // Set before the first step so that each step handler writes its short, unnumbered head.
  owner_.SetAutoRun(true);
  int& counter = owner_.LogCounter();
  // Every line of the run ends with "\r\n", so that each shows on its own line in the pane.
  owner_.AppendLog(QString::asprintf("%03d - ", counter) + name +
                   QStringLiteral(" ======>Start\r\n"));
  // The whole run takes a single number, so the counter goes up once however many steps run.
  ++counter;
  const uint8_t steps = owner_.Record().AutoSteps;
  const AutoStepRow* failed = nullptr;
  bool ran = false;
  for (const AutoStepRow& row : AutoStepTable()) {
    if ((steps & row.mask) == 0) continue;
    owner_.RunStep(row.step);
    ran = true;
    // The first failing step ends the run; ticked steps after it never run.
    if (owner_.ProgressWord() != TVX_RESULT_SUCCESS) {
      failed = &row;
      break;
    }
  }
  const QString indent = QStringLiteral("         ");
  owner_.AppendLog(indent + name + QStringLiteral(" ======>End\r\n"));
  // The run's one verdict, which the step lines above leave the operator to add up.
  if (ran) {
    // A failure names the step that failed, e.g. the FAIL text followed by " (Verify)".
    const QString outcome = failed == nullptr
                                ? UiText(TextId::kPass, flag)
                                : QString::fromUtf8(ResultText(TVX_RESULT_FAIL, flag)) +
                                      QStringLiteral(" (") + UiText(failed->caption, flag) +
                                      QStringLiteral(")");
    owner_.AppendLog(indent + name + QStringLiteral(" =>") + outcome + QStringLiteral("\r\n"));
  }
  // Cleared after the verdict line, so single steps run later log numbered heads again.
  owner_.SetAutoRun(false);
}

}  // namespace tolvarex::app
