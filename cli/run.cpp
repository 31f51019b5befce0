#include "run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "chip_record.h"
#include "exit_status.h"
#include "front/worker_run.h"
#include "operations.h"
#include "production_rows.h"

namespace tolvarex::cli {

int32_t RunExport(Run& run, int32_t (*exportFn)(WriterContext*), Record& record, bool longRunning) {
  record.cell = 0;
  int32_t code = 0;
  if (longRunning && run.log->WantsProgress()) {
    code = front::RunOnWorker([&] { exportFn(&record.ctx); }, &record.cell,
                              [&run](uint16_t percent) { run.log->Progress(percent); },
                              [](front::WorkerWait wait) {
                                // Nothing to serve here: the progress is all this thread shows.
                                if (wait == front::WorkerWait::kRunning) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                } else {
                                  std::this_thread::yield();
                                }
                              });
  } else {
    code = exportFn(&record.ctx);
  }
  run.lastCode = code;
  return code;
}

int32_t Perform(Run& run, const Operation& op, Record& record, bool autoStep,
                std::optional<uint32_t> serialNumber) {
  NoteRow(run, op, record, serialNumber);
  run.log->Start(op.op, op.name, autoStep);
  const int32_t code = RunExport(run, op.fn, record, op.longRunning);
  run.log->Result(code);
  return code;
}

int32_t PerformShowing(Run& run, const Operation& op, Record& record,
                       nlohmann::ordered_json (*shown)(const WriterContext& ctx)) {
  NoteRow(run, op, record);
  run.log->Start(op.op, op.name);
  const int32_t code = RunExport(run, op.fn, record, op.longRunning);
  run.log->Result(code, code == TVX_RESULT_SUCCESS ? shown(record.ctx) : nullptr);
  return code;
}

int Finish(Run& run, int32_t code) {
  int status = ExitStatusFor(code);
  // A Program the writer never answered keeps its 102, but the chip is not what failed.
  if (status == kExitChipFailed && GetLastFailureKind() == TVX_FAILURE_WRITER_LINK) {
    status = kExitWriterLink;
  }
  if (status == kExitSuccess && run.rowLost) status = kExitRecordLost;
  // The library's reason, when it kept one (e.g. the writer's node could not be opened).
  if (code != TVX_RESULT_SUCCESS) {
    std::string reason(static_cast<size_t>(std::max<int32_t>(GetLastErrorText(nullptr, 0), 0)),
                       '\0');
    GetLastErrorText(reason.data(), static_cast<uint32_t>(reason.size() + 1));
    // An event as well: a gang's writers have no stderr anyone reads.
    if (!reason.empty()) run.log->Error(reason);
  }
  run.log->Summary(code, status);
  return status;
}

int FileNotWritten(Run& run) {
  run.log->Summary(TVX_RESULT_OPEN_FILE_ERROR, kExitProjectFile, "Save file error");
  return kExitProjectFile;
}

}  // namespace tolvarex::cli
