/*
 * Tests RunOnWorker, which runs an export body on a worker thread while the calling thread polls a
 * shared status cell. Values that appear in the cell are reported as progress on the calling
 * thread. Host questions routed through the mailbox are also answered on the calling thread. The
 * final result code found in the cell becomes the return value. The tests write the cell through
 * atomic_ref, because the poller reads the same plain uint16_t from another thread.
 */
#include "operation_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fake_host_questions.h"
#include "host_hook_router.h"
#include "host_mailbox.h"

namespace tolvarex::app {
namespace {

using namespace std::chrono_literals;

// Each write to the shared cell is atomic, so the polling thread never reads a torn or racing
// value.
void Store(uint16_t* cell, uint16_t v) { std::atomic_ref<uint16_t>(*cell).store(v); }

// Waits until the poller has reported v, so no value can be skipped by scheduling.
void AwaitSeen(const std::atomic<uint16_t>& seen, uint16_t v) {
  // Gives up after five seconds, so a poller that never reports makes the expectations fail
  // instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (seen.load() != v && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100us);
  }
}

TolvarexHostHooks g_captured{};
void CaptureHooks(const TolvarexHostHooks* hooks) {
  g_captured = hooks ? *hooks : TolvarexHostHooks{};
}

TEST(RunOnWorker, ReportsEachProgressValueOnTheCallingThreadAndReturnsTheFinalCode) {
  uint16_t cell = 77;  // stale value from an earlier run must not show as progress
  HostMailbox mailbox;
  FakeHostQuestions ui;
  std::atomic<uint16_t> seen{0};
  std::vector<uint16_t> reported;
  std::vector<std::thread::id> reportThreads;

  const uint16_t result = RunOnWorker(
      [&] {
        // The 0 is written but not awaited, and the expected reports show that neither it nor the
        // earlier 77 is reported. Each of 40 and 100 is awaited, so the poller must see both.
        for (uint16_t v : {uint16_t{0}, uint16_t{40}, uint16_t{100}}) {
          Store(&cell, v);
          if (v != 0) AwaitSeen(seen, v);
        }
        Store(&cell, TVX_RESULT_SUCCESS);
      },
      &cell,
      [&](uint16_t v) {
        reported.push_back(v);
        reportThreads.push_back(std::this_thread::get_id());
        seen.store(v);
      },
      mailbox, ui);

  EXPECT_EQ(result, TVX_RESULT_SUCCESS);
  EXPECT_EQ(cell, TVX_RESULT_SUCCESS);
  // Only progress values reach the callback; the final code is not reported as progress.
  EXPECT_EQ(reported, (std::vector<uint16_t>{40, 100}));
  for (const auto& id : reportThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(RunOnWorker, ExportThatEndsAtOnceNeverHangsAndItsCodeWins) {
  HostMailbox mailbox;
  FakeHostQuestions ui;
  // Three hundred runs whose body writes a final code at once, racing the poller; each run must
  // return that code and report no progress. The code cycles through TVX_RESULT_SUCCESS plus 0 to
  // 22.
  for (int i = 0; i < 300; ++i) {
    uint16_t cell = 0;
    const auto code = static_cast<uint16_t>(TVX_RESULT_SUCCESS + i % 23);
    int reports = 0;
    const uint16_t result =
        RunOnWorker([&] { Store(&cell, code); }, &cell, [&](uint16_t) { ++reports; }, mailbox, ui);
    ASSERT_EQ(result, code) << "run " << i;
    ASSERT_EQ(reports, 0);
  }
}

TEST(RunOnWorker, ExportThatReturnsWithoutAFinalCodeEndsAsFailure) {
  uint16_t cell = 0;
  HostMailbox mailbox;
  FakeHostQuestions ui;
  // The body returns with 55 left in the cell, which is not taken as a final code, so the runner
  // stores TVX_RESULT_FAIL in the cell and returns it.
  const uint16_t result = RunOnWorker([&] { Store(&cell, 55); }, &cell, {}, mailbox, ui);
  EXPECT_EQ(result, TVX_RESULT_FAIL);
  EXPECT_EQ(cell, TVX_RESULT_FAIL);
}

TEST(RunOnWorker, QuestionFromTheExportIsAnsweredOnTheCallingThread) {
  // For each answer, the export on the worker asks through the captured hooks, the question is
  // answered on the test thread, and the export then stores a code chosen by the answer.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    HostMailbox mailbox;
    FakeHostQuestions ui;
    ui.yes = yes;
    HostHookRouter router(mailbox, ui, {}, &CaptureHooks);
    uint16_t cell = 0;
    int exportSaw = -1;
    std::thread::id exportThread;

    const uint16_t result = RunOnWorker(
        [&] {
          exportThread = std::this_thread::get_id();
          Store(&cell, 10);
          exportSaw = g_captured.AskYesNo(g_captured.User, "Update the writer firmware?");
          Store(&cell, exportSaw != 0 ? TVX_RESULT_SUCCESS : TVX_RESULT_UPDATE_DECLINED);
        },
        &cell, {}, mailbox, ui);

    EXPECT_NE(exportThread, std::this_thread::get_id());
    EXPECT_EQ(exportSaw, yes ? 1 : 0);
    EXPECT_EQ(result, yes ? TVX_RESULT_SUCCESS : TVX_RESULT_UPDATE_DECLINED);
    ASSERT_EQ(ui.asked, std::vector<QString>{QStringLiteral("ask:Update the writer firmware?")});
    EXPECT_EQ(ui.threads.front(), std::this_thread::get_id());
  }
}

// A final code in the cell does not end the serving of the mailbox: the error shown afterwards
// still reaches the questions on this thread, and the code stored earlier is the one returned.
TEST(RunOnWorker, MessageShownAfterTheFinalCodeIsStillServed) {
  HostMailbox mailbox;
  FakeHostQuestions ui;
  HostHookRouter router(mailbox, ui, {}, &CaptureHooks);
  uint16_t cell = 0;
  // Misbehaving export: it stores its code first and then still shows a message.
  const uint16_t result = RunOnWorker(
      [&] {
        Store(&cell, TVX_RESULT_UPDATE_FAILED);
        g_captured.ShowError(g_captured.User, "Update failed");
      },
      &cell, {}, mailbox, ui);
  EXPECT_EQ(result, TVX_RESULT_UPDATE_FAILED);
  ASSERT_EQ(ui.asked, std::vector<QString>{QStringLiteral("error:Update failed")});
  EXPECT_EQ(ui.threads.front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace tolvarex::app
