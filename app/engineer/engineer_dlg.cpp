/*
 * Builds the modeless engineer window: a tab control holding a frame, a tab bar and four sheet
 * pages that all share the one log owner this dialog holds. The constructor places and hides the
 * pages, reads the tab count and names from the INI file, and lays the tabs over the frame's top
 * edge. Only then does it show page 0 and connect tab changes to SelectPage, which hides the
 * current page and shows the chosen one. wheelEvent indexes pages_ with current_, so current_ must
 * stay a valid page index.
 */
#include "engineer_dlg.h"

#include <QFrame>
#include <QTabBar>
#include <QWheelEvent>
#include <algorithm>

#include "bit_sheet_dlg.h"
#include "engineer_config.h"
#include "engineer_log_owner.h"
#include "ini_file.h"
#include "sheet2_dlg.h"
#include "sheet3_dlg.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

// Dialog size in template units; units_ turns them into pixels for the current font.
constexpr int kDialogWidth = 700;
constexpr int kDialogHeight = 380;
// The pages stand inside the tab control, this many pixels clear of its edges.
constexpr int kPageTop = 30;
constexpr int kPageMargin = 10;

}  // namespace

// log_ is moved in before the pages are built, so the reference each page keeps lives exactly as
// long as this dialog.
CEngineerDlg::CEngineerDlg(std::unique_ptr<EngineerLogOwner> log, QWidget* owner)
    : QDialog(owner), log_(std::move(log)), units_(DialogUnits::ForFont(font())) {
  // Closing deletes the dialog, and with it the log owner and the pages, which are its
  // descendants.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(UiText(TextId::kEngineer, log_->LanguageFlag()));
  setFixedSize(units_.X(kDialogWidth), units_.Y(kDialogHeight));

  auto* tabControl =
      PlaceControl<QWidget>(this, units_, kTabControl, 4, 4, kDialogWidth - 8, kDialogHeight - 8);
  auto* frame = new QFrame(tabControl);
  frame->setFrameShape(QFrame::StyledPanel);
  tabs_ = new QTabBar(tabControl);
  tabs_->setDrawBase(false);

  const QRect pageRect =
      tabControl->rect().adjusted(kPageMargin, kPageTop, -kPageMargin, -kPageMargin);
  EngineerLogOwner& sharedLog = *log_;
  // All four pages exist whatever the INI says; the tab count does not decide how many are built.
  pages_ = {new Sheet0Dialog(sharedLog, units_, tabControl),
            new Sheet1Dialog(sharedLog, units_, tabControl),
            new Sheet2Dialog(sharedLog, units_, tabControl),
            new Sheet3Dialog(sharedLog, units_, tabControl)};
  for (size_t p = 0; p < pages_.size(); ++p) {
    // Page p is named 141 + p, so "141" to "144".
    pages_[p]->setObjectName(QString::number(kFirstPageTemplate + static_cast<int>(p)));
    pages_[p]->setGeometry(pageRect);
    pages_[p]->hide();
  }

  // A refused INI file is only noted in the log; the counts and names below are still read from
  // it.
  const IniFile ini(kEngineerIniPath);
  if (const std::optional<std::string> refused = ini.Refusal()) {
    log_->LogNote(QString::fromStdString(*refused));
  }
  // The number of tabs need not be four: SelectPage ignores tabs past the fourth, and with no tabs
  // page 0 still shows.
  const int count = ReadSheetCount(ini);
  for (int t = 0; t < count; ++t) tabs_->addTab(QString::fromStdString(ReadSheetName(ini, t)));
  // The tabs stand above the pages, on the frame's top edge.
  const int tabHeight = std::clamp(tabs_->sizeHint().height(), 1, kPageTop - 2);
  // The tab height is kept between 1 and kPageTop - 2 (28), so the tabs never reach the pages; a
  // sizeHint of 35 gives 28.
  tabs_->setGeometry(0, 0, tabControl->width(), tabHeight);
  // The frame starts one pixel above the tabs' bottom, so the tabs sit on its top line.
  frame->setGeometry(0, tabHeight - 1, tabControl->width(), tabControl->height() - tabHeight + 1);
  current_ = 0;
  pages_[0]->show();
  // This is set before the connect below, so the first current tab never reaches SelectPage.
  tabs_->setCurrentIndex(count > 0 ? 0 : -1);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { SelectPage(index); });
}

CEngineerDlg::~CEngineerDlg() = default;

void CEngineerDlg::SelectPage(int index) {
  // Indexes of -1 (no tab) or of tabs past the fourth page leave the current page showing.
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  pages_[static_cast<size_t>(current_)]->hide();
  current_ = index;
  pages_[static_cast<size_t>(current_)]->show();
}

void CEngineerDlg::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Only an exact notch scrolls; smaller high-resolution deltas such as 40 do nothing here.
  if (delta == 120) {
    pages_[static_cast<size_t>(current_)]->ScrollPage(PageScroll::Action::kLineUp);
  } else if (delta == -120) {
    pages_[static_cast<size_t>(current_)]->ScrollPage(PageScroll::Action::kLineDown);
  }
  // The base handler still receives every wheel event.
  QDialog::wheelEvent(event);
}

}  // namespace tolvarex::app
