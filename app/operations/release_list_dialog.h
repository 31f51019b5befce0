#pragma once
// The line server's released projects to pick one from: name, size, the start of its SHA-256
// (enough to tell two releases apart by eye, and to match the full digest the command line
// prints) and when it was released.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "line_station.h"

class QTreeWidget;

namespace tolvarex::app {

class ReleaseListDialog : public QDialog {
  Q_OBJECT

 public:
  // The list newest first: the release a station wants is most often the latest.
  ReleaseListDialog(QWidget* parent, int32_t language, const std::vector<LineReleaseEntry>& list);

  // The release chosen; "" when none is.
  [[nodiscard]] std::string Chosen() const;

 private:
  QTreeWidget* list_;
};

}  // namespace tolvarex::app
