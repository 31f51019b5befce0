// Read Info through the library against the virtual writer (TOLVAREX_WRITER=sim), with the
// download made by a worker run of the real OffLineMode export.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <numeric>
#include <vector>

#include "fake_host_questions.h"
#include "fake_offline_owner.h"
#include "host_hook_router.h"
#include "host_mailbox.h"
#include "offline_mode_dlg.h"
#include "operation_runner.h"

namespace tolvarex::app {
namespace {

// Presses Read Info, control 1132, twice. The first press finds a writer that holds no download:
// log entry 1 must carry TVX_RESULT_INFO_EMPTY and no window may open. After OffLineMode has
// stored the record built below, the second press opens exactly one window, whose fields show the
// stored values.
TEST(ReadInfoOnVirtualWriter, EmptyWriterThenADownloadedProject) {
  // Everything below relies on the virtual writer selected by TOLVAREX_WRITER=sim, so the test
  // stops at once under any other setting.
  ASSERT_EQ(qEnvironmentVariable("TOLVAREX_WRITER"), QStringLiteral("sim"));
  HostMailbox mailbox;
  FakeHostQuestions questions;
  HostHookRouter router(mailbox, questions);
  FakeOfflineOwner owner;
  owner.readInfo = [](WriterContext& info) { return ::ReadOffLineModeInfo(&info); };
  std::vector<QString> shown;
  // While the modal window is open, records the text of each listed line edit in this order, for
  // the comparison at the end; the numbers are the object names of the window's controls.
  owner.onModal = [&](QDialog& d) {
    for (int id : {1124, 1147, 1148, 1149, 1150, 1151, 1157, 1158, 1164}) {
      shown.push_back(d.findChild<QLineEdit*>(QString::number(id))->text());
    }
  };

  {
    // Scoped so that this first dialog is destroyed before the download starts.
    COffLineModeDlg dialog(owner);
    dialog.findChild<QPushButton*>(QStringLiteral("1132"))->click();
    EXPECT_EQ(owner.log.at(1), QStringLiteral("code %1").arg(TVX_RESULT_INFO_EMPTY));
    EXPECT_TRUE(owner.modalTitles.empty());
  }

  // The window's download: a copy of the code, the settings typed into the dialog.
  std::vector<uint8_t> image(1000);
  // Fills the image with 0, 1, …, 255, 0, 1, … so that the sum shown later depends on every byte.
  std::iota(image.begin(), image.end(), uint8_t{0});
  uint16_t word = 0;
  WriterContext& record = owner.record;
  // RunOnWorker polls this word for progress and for the final code, so Status must point at it
  // before the export starts.
  record.Status = &word;
  record.ImageData = image.data();
  record.ImageLength = static_cast<uint32_t>(image.size());
  record.AutoSteps = 0x1F;
  record.GroupValue[0] = 0xFFFFF;
  record.SerialFlags = 0x01;
  record.SerialAddress = 0xFF00;
  record.SerialNumber = 0x42;
  record.MaxCounter = 300;
  const char sn[] = "LOT7";
  std::copy(sn, sn + 4, record.SerialString);
  // OffLineMode runs on a worker thread while this thread serves the mailbox; questions.asked
  // staying empty shows that the export asked nothing.
  const uint16_t code =
      RunOnWorker([&record] { ::OffLineMode(&record); }, &word, {}, mailbox, questions);
  record.ImageData = nullptr;
  ASSERT_EQ(code, TVX_RESULT_SUCCESS);
  EXPECT_TRUE(questions.asked.empty());

  owner.log.clear();
  COffLineModeDlg dialog(owner);
  dialog.findChild<QPushButton*>(QStringLiteral("1132"))->click();
  EXPECT_EQ(owner.log.at(1), QStringLiteral("Pass"));
  ASSERT_EQ(owner.modalTitles.size(), 1u);
  // The expected checksum is the byte sum of all 1000 image bytes, truncated to 16 bits and shown
  // as four upper-case hex digits.
  const uint16_t sum = static_cast<uint16_t>(std::accumulate(image.begin(), image.end(), 0u));
  // The order follows the ids listed in onModal, and the values come from the record above; for
  // example SerialAddress 0xFF00 shows as 0x0000FF00, and GroupValue[0] 0xFFFFF shows as FFFFF.
  EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("TQ47R210B4E2"), QStringLiteral("1000"),
                                         QString::asprintf("%04X", sum),
                                         QStringLiteral("0x0000FF00"), QStringLiteral("LOT7"),
                                         QStringLiteral("0x00000042"), QStringLiteral("300"),
                                         QStringLiteral("0"), QStringLiteral("FFFFF")}));
  EXPECT_EQ(dialog.InformationRecord().PartIndex, 0);
}

}  // namespace
}  // namespace tolvarex::app
