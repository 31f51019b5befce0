/*
 * Tests how HostHookRouter registers the library's host hooks and answers calls made to them.
 * Registration goes through Capture, which counts calls and keeps a copy of the hook table, so the
 * tests can call the hooks just as the library would. A call made on the test's thread goes
 * straight to FakeHostQuestions. A call from another thread waits in the mailbox until this
 * thread's event loop serves it.
 */
#include "host_hook_router.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <array>
#include <thread>

#include "fake_host_questions.h"
#include "host_mailbox.h"

namespace tolvarex::app {
namespace {

TolvarexHostHooks g_hooks{};
int g_registrations = 0;
// A null pointer means the defaults were restored, and the copy then becomes a zeroed table.
void Capture(const TolvarexHostHooks* hooks) {
  ++g_registrations;
  g_hooks = hooks ? *hooks : TolvarexHostHooks{};
}

class HostHookRouterTest : public testing::Test {
 protected:
  HostMailbox mailbox;
  FakeHostQuestions ui;
};

// Construction registers once, with the router as User and the code page that was passed;
// destruction registers a second time, and that table has every hook null.
TEST_F(HostHookRouterTest, RegistersOnceAndRestoresTheDefaultsWhenGone) {
  const int before = g_registrations;
  {
    HostHookRouter router(mailbox, ui, "GB18030", &Capture);
    EXPECT_EQ(g_registrations, before + 1);
    EXPECT_EQ(g_hooks.User, &router);
    EXPECT_STREQ(g_hooks.AnsiCodePage, "GB18030");
  }
  EXPECT_EQ(g_registrations, before + 2);
  EXPECT_EQ(g_hooks.AskYesNo, nullptr);
  EXPECT_EQ(g_hooks.User, nullptr);
}

TEST_F(HostHookRouterTest, CallOnTheWindowThreadGoesStraightToTheQuestions) {
  HostHookRouter router(mailbox, ui, {}, &Capture);
  ui.yes = true;
  // Answered synchronously on this thread, so nothing is left waiting in the mailbox.
  EXPECT_EQ(g_hooks.AskYesNo(g_hooks.User, "Update?"), 1);
  g_hooks.ShowError(g_hooks.User, "失败");
  EXPECT_EQ(ui.asked,
            (std::vector<QString>{QStringLiteral("ask:Update?"), QStringLiteral("error:失败")}));
  EXPECT_FALSE(mailbox.HasWaiting());
}

TEST_F(HostHookRouterTest, SavePathIsCopiedWhenItFitsAndCountsAsCancelWhenItDoesNot) {
  HostHookRouter router(mailbox, ui, {}, &Capture);
  ui.path = QStringLiteral("/tmp/项目.avj");  // 15 bytes in UTF-8
  // Sixteen bytes hold the 15-byte UTF-8 path plus its terminator, so the path is copied and the
  // call returns 1.
  std::array<char, 16> fits{};
  EXPECT_EQ(g_hooks.ChooseSavePath(g_hooks.User, "AVJ files", "*.avj", "avj", fits.data(),
                                   static_cast<uint32_t>(fits.size())),
            1);
  EXPECT_EQ(QString::fromUtf8(fits.data()), *ui.path);
  EXPECT_EQ(ui.asked.back(), QStringLiteral("save:AVJ files|*.avj|avj"));

  // One byte short: the path and its terminator do not fit, so the call returns 0, as for a
  // cancelled dialog.
  std::array<char, 15> tooShort{};
  tooShort.fill('x');
  EXPECT_EQ(g_hooks.ChooseSavePath(g_hooks.User, "AVJ files", "*.avj", "avj", tooShort.data(),
                                   static_cast<uint32_t>(tooShort.size())),
            0);
  // No path chosen also returns 0, even with a buffer that fits.
  ui.path.reset();
  EXPECT_EQ(g_hooks.ChooseSavePath(g_hooks.User, "AVJ files", "*.avj", "avj", fits.data(),
                                   static_cast<uint32_t>(fits.size())),
            0);
}

// The worker blocks inside AskYesNo until this thread's event loop serves the mailbox, then quits
// the loop through a queued call. The five-second timer ends the loop if nothing was served.
TEST_F(HostHookRouterTest, WorkerQuestionIsServedByAnIdleEventLoop) {
  HostHookRouter router(mailbox, ui, {}, &Capture);
  ui.yes = true;
  int answer = -1;
  QEventLoop loop;
  std::thread worker([&] {
    answer = g_hooks.AskYesNo(g_hooks.User, "Update?");
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a hang fails below instead of blocking
  loop.exec();
  const bool served = answer != -1;
  if (!served) mailbox.Serve(ui);  // release the worker so the test can end
  worker.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(answer, 1);
  // The question was answered exactly once, and on the test's thread rather than the worker's.
  ASSERT_EQ(ui.threads.size(), 1u);
  EXPECT_EQ(ui.threads.front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace tolvarex::app
