#pragma once
// Shows an information record read back from the writer. Every value
// field is read-only and every check box disabled.
#include <QDialog>

#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

class OfflineDialogOwner;

class CReadInfoDlg : public QDialog {
  Q_OBJECT

 public:
  // Fills every field from info now; the owner gives the language and the catalogue row.
  CReadInfoDlg(OfflineDialogOwner& owner, const WriterContext& info, QWidget* parent = nullptr);
  CReadInfoDlg(const CReadInfoDlg&) = delete;
  CReadInfoDlg& operator=(const CReadInfoDlg&) = delete;
};

// The "Now" text of option group g (1..3) for a value: the list item at that index, or the
// memory size for the "ISP-memory" and "IAP-memory" groups; empty when there is none.
[[nodiscard]] QString OptionGroupItemText(const BodyGroup& group, uint32_t value);

}  // namespace tolvarex::app
