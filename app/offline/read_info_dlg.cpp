/*
 * Builds a fixed-size, read-only view of a WriterContext read back from the writer. A Builder
 * places each label, field and disabled check box in dialog units, and the constructor formats
 * every value straight from the record. The owner supplies the language and the catalogue row for
 * the record's PartIndex. That row names the part, the option groups and the option bits; without
 * it those captions stay empty. Close is the only control that acts, and it rejects the dialog.
 */
#include "read_info_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "control_ids.h"
#include "dialog_units.h"
#include "offline_dialog_owner.h"
#include "serial_text.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

constexpr int kGroupRows = 6;  // rows 5 and 6 stay hidden
constexpr int kBitRows = 14;   // rows 9 to 14 stay hidden
// The loops build every row with its id and then hide the rows at or past these counts.
constexpr int kShownGroups = 4;
constexpr int kShownBits = 8;

// No entry when the name is null or exactly "NA"; the match is case-sensitive.
bool IsNa(const char* name) { return name == nullptr || std::strcmp(name, "NA") == 0; }

// Places widgets on one dialog with fixed heights: labels are 10 units, read-only fields 12 and
// check boxes 10. The boxes are built disabled, so they only show a state.
class Builder {
 public:
  explicit Builder(QDialog* dialog) : dialog_(dialog) {}

  template <typename W>
  W* Place(int id, int x, int y, int w, int h, W* widget) const {
    widget->setParent(dialog_);
    if (id != 0) widget->setObjectName(QString::number(id));
    widget->setGeometry(DialogUnits::ForFont(dialog_->font()).ToPixels(x, y, w, h));
    return widget;
  }
  QLabel* Label(int id, int x, int y, int w, const QString& text) const {
    return Place(id, x, y, w, 10, new QLabel(text));
  }
  QLineEdit* Field(int id, int x, int y, int w, const QString& text) const {
    auto* edit = Place(id, x, y, w, 12, new QLineEdit(text));
    edit->setReadOnly(true);
    return edit;
  }
  QCheckBox* Box(int id, int x, int y, int w, bool checked, const QString& text = {}) const {
    auto* box = Place(id, x, y, w, 10, new QCheckBox(text));
    box->setChecked(checked);
    box->setEnabled(false);
    return box;
  }

 private:
  QDialog* dialog_;
};

// "Size" becomes "Size : ".
QString Colon(const QString& caption) { return caption + QStringLiteral(" : "); }

}  // namespace

// For the two memory groups the value is a size: with "ISP-IAP-SET01", 12 gives "12 k", and with
// "ISP-IAP-SET02" it counts halves, so 5 gives "2.5 k". Any other list gives empty. Other groups
// read the comma list by index: 1 in "A,B,C" gives "B" and 3 gives empty. Null names and lists
// count as empty.
QString OptionGroupItemText(const BodyGroup& group, uint32_t value) {
  const char* name = group.GroupName != nullptr ? group.GroupName : "";
  const QString items = QString::fromUtf8(group.ItemList != nullptr ? group.ItemList : "");
  if (std::strcmp(name, "ISP-memory") == 0 || std::strcmp(name, "IAP-memory") == 0) {
    if (items == QStringLiteral("ISP-IAP-SET01")) return QString::asprintf("%u k", value);
    if (items == QStringLiteral("ISP-IAP-SET02")) return QString::asprintf("%.1f k", value * 0.5);
    return {};
  }
  const QStringList list = items.split(u',');
  return value < static_cast<uint32_t>(list.size()) ? list[static_cast<qsizetype>(value)]
                                                    : QString();
}

CReadInfoDlg::CReadInfoDlg(OfflineDialogOwner& owner, const WriterContext& info, QWidget* parent)
    : QDialog(parent) {
  const int flag = owner.LanguageFlag();
  // Null when the owner has no row for PartIndex, as for -1. The part name then stays empty, and
  // every shown group and bit caption is cleared.
  const BodyInfo* part = owner.PartInfo(info.PartIndex);
  const Builder b(this);
  // Taller than the fields need by a row for Close: nothing else shows how to leave.
  setFixedSize(DialogUnits::ForFont(font()).ToPixels(0, 0, 485, 344).size());
  setWindowTitle(UiText(TextId::kReadInfo, flag));

  b.Label(1133, 10, 10, 50, UiText(TextId::kPartNo, flag));
  b.Field(1124, 62, 8, 120, part != nullptr ? QString::fromUtf8(part->Name) : QString());

  b.Place(1137, 7, 26, 230, 60, new QGroupBox(UiText(TextId::kStoCode, flag)));
  b.Label(1135, 15, 40, 80, Colon(UiText(TextId::kStartAddress, flag)));
  b.Field(1146, 100, 38, 120, QString::asprintf("0x%08X", info.ImageStart));
  b.Label(1134, 15, 54, 80, Colon(UiText(TextId::kSize, flag)));
  b.Field(1147, 100, 52, 120, QString::asprintf("%u", info.ImageLength));
  b.Label(1136, 15, 68, 80, UiText(TextId::kCheckSum, flag));
  b.Field(1148, 100, 66, 120, QString::asprintf("%04X", info.StoredChecksum));

  b.Place(1139, 7, 92, 230, 108, new QGroupBox(UiText(TextId::kSerialNumber, flag)));
  // Bits 0x01 and 0x02 of SerialFlags, the same two the settings dialog writes. The captions sit
  // in separate labels beside the boxes.
  b.Box(1142, 15, 104, 10, (info.SerialFlags & 0x01) != 0);
  b.Label(1145, 28, 104, 190, UiText(TextId::kEnableSerialNumber, flag));
  b.Box(1143, 15, 118, 10, (info.SerialFlags & 0x02) != 0);
  b.Label(1144, 28, 118, 190, UiText(TextId::kAutoIncrementNumber, flag));
  b.Label(1138, 15, 134, 80, Colon(UiText(TextId::kSerialAddress, flag)));
  b.Field(1149, 100, 132, 120, QString::asprintf("0x%08X", info.SerialAddress));
  b.Label(1153, 15, 150, 80, Colon(UiText(TextId::kString, flag)));
  b.Field(1150, 100, 148, 120, TextFromSerialBytes(info.SerialString, owner.AnsiCodePage()));
  b.Label(1140, 15, 166, 80, Colon(UiText(TextId::kNumber, flag)));
  b.Field(1151, 100, 164, 120, QString::asprintf("0x%08X", info.SerialNumber));
  b.Label(1141, 15, 182, 80, Colon(UiText(TextId::kCurrentNumber, flag)));
  b.Field(1152, 100, 180, 120, QString::asprintf("0x%08X", info.CurrentNumber));

  b.Place(1154, 7, 204, 230, 46, new QGroupBox(UiText(TextId::kMaxCounter, flag)));
  b.Label(1155, 15, 216, 80, Colon(UiText(TextId::kMaxCounter, flag)));
  b.Field(1157, 100, 214, 120, QString::asprintf("%u", info.MaxCounter));
  b.Label(1156, 15, 232, 80, Colon(UiText(TextId::kCurrentCounter, flag)));
  b.Field(1158, 100, 230, 120, QString::asprintf("%u", info.CurrentCounter));

  // Template texts only: nothing fills this box.
  b.Place(0, 7, 256, 230, 60, new QGroupBox(QStringLiteral("Trim Frequency")));
  b.Box(1160, 15, 270, 150, false, QStringLiteral("Enable Trim Frequency"));
  b.Label(0, 15, 288, 80, QStringLiteral("Trim Index : "));
  b.Field(1163, 100, 286, 120, {});

  b.Place(1184, 245, 7, 233, 310, new QGroupBox(UiText(TextId::kHwOption, flag)));
  auto* close =
      b.Place(ids::kReadInfoClose, 418, 323, 60, 14, new QPushButton(UiText(TextId::kClose, flag)));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  for (int g = 0; g < kGroupRows; ++g) {
    // Rows step 16 units from y 22, so group 0 sits at 22 and group 3 at 70; each label sits 2
    // units below its field's top.
    const int y = 22 + g * 16;
    QLabel* label = b.Label(1199 + g, 253, y + 2, 100, QString::asprintf("Combo OR%d : ", g + 1));
    QLineEdit* field = b.Field(1164 + g, 355, y, 115, {});
    if (g >= kShownGroups) {
      label->hide();
      field->hide();
      continue;
    }
    const BodyGroup* group = part != nullptr ? &part->Groups[g] : nullptr;
    if (group == nullptr || IsNa(group->GroupName)) {
      label->clear();
      continue;
    }
    label->setText(Colon(QString::fromUtf8(group->GroupName)));
    // Group 0 shows the raw value as five hex digits, so 0x1A gives "0001A"; the other shown
    // groups get the item text.
    field->setText(g == 0 ? QString::asprintf("%05X", info.GroupValue[0])
                          : OptionGroupItemText(*group, info.GroupValue[g]));
  }
  for (int k = 0; k < kBitRows; ++k) {
    // Bit rows step 14 units from y 120, below the group rows: bit 0 sits at 120 and bit 7 at 218.
    const int y = 120 + k * 14;
    QCheckBox* box = b.Box(1170 + k, 253, y, 10, false);
    QLabel* label = b.Label(1185 + k, 266, y, 200, QString::asprintf("Options %02d", k + 1));
    if (k >= kShownBits) {
      box->hide();
      label->hide();
      continue;
    }
    const BodyBit* bit = part != nullptr ? &part->Bits[k] : nullptr;
    if (bit == nullptr || IsNa(bit->BitName)) {
      label->clear();
      continue;
    }
    label->setText(QString::fromUtf8(bit->BitName));
    // Any non-zero byte checks the box.
    box->setChecked(info.OptionBit[k] != 0);
  }
}

}  // namespace tolvarex::app
