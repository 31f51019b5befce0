/*
 * Builds a pick list of the line server's releases and reports the name the operator chose. The
 * constructor adds one tree row per LineReleaseEntry and keeps the full name in the first column's
 * user data, which is what Chosen reads back. The first row starts selected, and Open is enabled
 * only when there is a row. Open or a double-click accepts the dialog, leaving the current item
 * for Chosen to read once the dialog has closed.
 */
#include "release_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "control_ids.h"
#include "language_texts.h"

namespace tolvarex::app {
namespace {

// Hex characters of the SHA-256 shown in the digest column; substr keeps a shorter digest whole.
constexpr int kDigestShown = 12;

}  // namespace

ReleaseListDialog::ReleaseListDialog(QWidget* parent, int32_t language,
                                     const std::vector<LineReleaseEntry>& list)
    : QDialog(parent), list_(new QTreeWidget(this)) {
  setWindowTitle(QString::fromUtf8(Text(TextId::kReleaseDialogTitle, language)));
  list_->setObjectName(QString::number(ids::kReleaseList));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels(
      QString::fromUtf8(Text(TextId::kReleaseColumns, language)).split(QLatin1Char('|')));
  // Walks the entries backwards, so the last entry in the vector becomes the top row.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(it->name));
    item->setText(1, QString::number(it->size));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, QString::fromStdString(it->sha256.substr(0, kDigestShown)));
    item->setText(3, QString::fromStdString(it->time));
    item->setData(0, Qt::UserRole, QString::fromStdString(it->name));
  }
  // Preselecting the top row lets Open or Enter take the first entry without a click.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Open)->setEnabled(list_->topLevelItemCount() > 0);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(640, 320);
}

std::string ReleaseListDialog::Chosen() const {
  const QTreeWidgetItem* item = list_->currentItem();
  return item != nullptr ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

}  // namespace tolvarex::app
