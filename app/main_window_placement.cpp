#include "main_window_placement.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <array>

#include "banner_view.h"
#include "control_ids.h"
#include "message_log.h"

namespace tolvarex::app {
namespace {

constexpr int kDialogWidth = 574;
constexpr int kDialogHeight = 339;
// Buttons of a column closed up on a short screen still stand this far apart, in dialog units.
constexpr int kMinButtonGap = 2;
// Between two controls side by side in a row, in dialog units.
constexpr int kRowGap = 7;
// The last button Tab reaches before the panels.
constexpr int kLastButton = ids::kEngineer;

using Layer = MainWindowPlacement::Layer;
using Role = MainWindowLayout::Role;

// kPanel: created by its own class, only moved here.
enum class Kind { kPanel, kFrame, kBanner, kLabel, kList, kButton, kLog };
enum class Start { kShown, kHidden, kDisabled };

struct ControlPlace {
  int id;
  Kind kind;
  Layer layer;
  QRect designed;  // dialog units
  Role role;
  Start start = Start::kShown;
  const char* text = nullptr;  // a caption no language changes
};

constexpr ControlPlace Button(int id, int x, int y, Role role, Start start = Start::kShown,
                              const char* text = nullptr, int width = 60) {
  return {id, Kind::kButton, Layer::kFront, {x, y, width, 14}, role, start, text};
}

// In the order of creation, which is the order of stacking and of Tab. The panels, which the
// window creates before all else, have only their role here.
constexpr std::array kControls{
    ControlPlace{ids::kCodeGroup, Kind::kPanel, Layer::kBack, {}, Role::kCodeFrame},
    ControlPlace{ids::kOptionGroup, Kind::kPanel, Layer::kBack, {}, Role::kBelow},
    ControlPlace{
        ids::kMessageGroup, Kind::kFrame, Layer::kBack, {380, 195, 187, 136}, Role::kBelowRight},
    ControlPlace{ids::kBanner, Kind::kBanner, Layer::kBack, {7, 7, 560, 41}, Role::kTopWide},
    // The verdict, the counts and their reset button lie on the banner's right end.
    ControlPlace{ids::kResultIndicator, Kind::kPanel, Layer::kBack, {}, Role::kTopRight},
    ControlPlace{ids::kSessionCounts, Kind::kPanel, Layer::kBack, {}, Role::kTopRight},
    ControlPlace{ids::kResetCounts, Kind::kPanel, Layer::kBack, {}, Role::kTopRight},
    ControlPlace{ids::kPartNoLabel, Kind::kLabel, Layer::kFront, {71, 56, 41, 8}, Role::kFixed},
    ControlPlace{ids::kSeriesList, Kind::kList, Layer::kFront, {115, 53, 92, 14}, Role::kFixed},
    ControlPlace{ids::kPartList, Kind::kList, Layer::kFront, {214, 53, 281, 14}, Role::kTopWide},
    Button(ids::kLoadFile, 7, 53, Role::kLeftColumn),
    Button(ids::kSaveBuffer, 7, 77, Role::kLeftColumn),
    Button(ids::kSaveAvj, 7, 101, Role::kLeftColumn, Start::kDisabled),
    Button(ids::kDumpTarget, 7, 125, Role::kLeftColumn),
    Button(ids::kOffLine, 7, 149, Role::kLeftColumn),
    Button(ids::kClear, 7, 173, Role::kLeftColumn),
    // Shown only to an engineer, at the end of the part list's row, which then gives way.
    Button(ids::kInsertIsp, 435, 53, Role::kTopRight, Start::kHidden),
    Button(ids::kCheckId, 507, 53, Role::kRightColumn),
    Button(ids::kErase, 507, 77, Role::kRightColumn),
    Button(ids::kBlankCheck, 507, 101, Role::kRightColumn),
    Button(ids::kProgram, 507, 125, Role::kRightColumn),
    Button(ids::kVerify, 507, 149, Role::kRightColumn),
    Button(ids::kAuto, 507, 173, Role::kRightColumn),
    Button(ids::kWriteOptions, 16, 210, Role::kBelow),
    Button(ids::kReadOptions, 84, 210, Role::kBelow),
    Button(ids::kWholeChipErase, 152, 210, Role::kBelow),
    // Shown only to an engineer; narrower than the others, since the option panel's "Set"
    // head begins where 60 units would end.
    Button(ids::kEngineer, 220, 210, Role::kBelow, Start::kHidden, "Engineer", 56),
    ControlPlace{
        ids::kMessagePane, Kind::kLog, Layer::kFront, {385, 206, 176, 118}, Role::kBelowRight},
};

// Captions whose text may outgrow the slot to their field's left.
constexpr std::array kFittedCaptions{ids::kPartNoLabel};

template <class Widget>
QWidget* Make(QWidget& client, const DialogUnits& units, const ControlPlace& place) {
  const QRect& r = place.designed;
  return PlaceControl<Widget>(&client, units, place.id, r.x(), r.y(), r.width(), r.height());
}

QWidget* CreateControl(QWidget& client, const DialogUnits& units, const ControlPlace& place) {
  switch (place.kind) {
    case Kind::kFrame:
      return Make<QGroupBox>(client, units, place);
    case Kind::kBanner:
      return Make<BannerView>(client, units, place);
    case Kind::kLabel:
      return Make<QLabel>(client, units, place);
    case Kind::kList:
      return Make<QComboBox>(client, units, place);
    case Kind::kButton:
      return Make<QPushButton>(client, units, place);
    case Kind::kLog:
      return Make<MessageLog>(client, units, place);
    case Kind::kPanel:
      break;
  }
  return nullptr;
}

}  // namespace

MainWindowPlacement::MainWindowPlacement(QWidget& client, const DialogUnits& units)
    : client_(client), units_(units), layout_(DesignedSize(units), units.Y(kMinButtonGap)) {
  client_.resize(DesignedSize(units_));
}

QSize MainWindowPlacement::DesignedSize(const DialogUnits& units) {
  return {units.X(kDialogWidth), units.Y(kDialogHeight)};
}

QSize MainWindowPlacement::WindowSize(const DialogUnits& units, int menuHeight,
                                      const QScreen* screen) {
  const QSize size = DesignedSize(units) + QSize(0, menuHeight);
  if (screen == nullptr) return size;
  // Room for the title bar and a panel that the available geometry may not count.
  constexpr int kFrameAllowance = 48;
  return size.boundedTo(screen->availableGeometry().size() - QSize(0, kFrameAllowance));
}

void MainWindowPlacement::Create(Layer layer) {
  for (const ControlPlace& place : kControls) {
    if (place.layer != layer) continue;
    QWidget* control = CreateControl(client_, units_, place);
    if (control == nullptr) continue;
    slots_.insert(place.id, control->geometry());
    if (place.text != nullptr) {
      qobject_cast<QAbstractButton*>(control)->setText(QString::fromUtf8(place.text));
    }
    if (place.start == Start::kHidden) control->hide();
    if (place.start == Start::kDisabled) control->setEnabled(false);
  }
}

void MainWindowPlacement::Finish() {
  for (const ControlPlace& place : kControls) {
    if (place.role == Role::kFixed) continue;
    QWidget* control = client_.findChild<QWidget*>(QString::number(place.id));
    layout_.Add(place.id, place.role, control->geometry());
    moved_.emplace_back(place.id, control);
  }
  // A 768-pixel screen at 120 dpi takes the window closed up, not cut.
  client_.setMinimumSize(layout_.MinimumSize());
}

void MainWindowPlacement::ChainTabs(std::initializer_list<QWidget*> panels) const {
  QWidget* previous = client_.findChild<QWidget*>(QString::number(kLastButton));
  for (QWidget* panel : panels) {
    for (QWidget* control : panel->findChildren<QWidget*>()) {
      if (control->focusPolicy() == Qt::NoFocus || control->parentWidget() != panel) continue;
      QWidget::setTabOrder(previous, control);
      previous = control;
    }
  }
}

void MainWindowPlacement::ShowEngineerCommands() {
  QRect partList = Slot(ids::kPartList);
  partList.setRight(Slot(ids::kInsertIsp).left() - units_.X(kRowGap) - 1);
  layout_.Add(ids::kPartList, Role::kTopWide, partList);
  for (int id : {ids::kEngineer, ids::kInsertIsp}) {
    client_.findChild<QWidget*>(QString::number(id))->show();
  }
  LayOut();
}

void MainWindowPlacement::LayOut() const {
  for (const auto& [id, control] : moved_) {
    control->setGeometry(layout_.Place(id, client_.size()));
  }
}

void MainWindowPlacement::FitCaptions() const {
  for (int id : kFittedCaptions) {
    const QRect slot = Slot(id);
    QWidget* caption = client_.findChild<QWidget*>(QString::number(id));
    const int width = std::max(slot.width(), caption->sizeHint().width());
    caption->setGeometry(slot.right() + 1 - width, slot.y(), width, slot.height());
  }
}

}  // namespace tolvarex::app
