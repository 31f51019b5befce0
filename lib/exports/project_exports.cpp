// The project exports: SaveAVJ, LoadAVJFooter, LoadAVJBuffer and InsertISPcode.
#include "exports/project_exports.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "base/wide_text.h"
#include "core/catalogue.h"
#include "core/status_cell.h"
#include "host/embedded_data.h"
#include "host/export_guard.h"
#include "host/host_hooks.h"
#include "project/avj_file.h"
#include "project/isp_insertion.h"
#include "project/record_text.h"
#include "tolvarex/tolvarex.h"

namespace {

using tolvarex::FinishExport;

namespace base = tolvarex::base;

std::atomic<const base::FileWriteOps*> saveWriteOps{nullptr};

const base::FileWriteOps* SaveWriteOps() { return saveWriteOps.load(); }

int32_t SaveProject(WriterContext& ctx) {
  const tolvarex::PartRow* row = tolvarex::PartAt(ctx.PartIndex);
  if (row == nullptr || (ctx.ImageData == nullptr && ctx.ImageLength > 0)) {
    return TVX_RESULT_FAIL;
  }
  auto chosen = tolvarex::host::ChooseSavePath("Ardvelt Project File (*.avj)", "*.avj", "avj");
  // A dialog that hands back no name has chosen nothing.
  if (!chosen.has_value() || chosen->empty()) return TVX_RESULT_CANCEL;
  std::filesystem::path path = base::PathFromUtf8(*chosen);
  if (!path.has_extension()) path += ".avj";

  const auto stamp = tolvarex::MakeProjectStamp(std::time(nullptr));
  const std::vector<uint8_t> footer = tolvarex::BuildAvjFooter(*row, ctx, stamp);
  std::vector<uint8_t> contents;
  contents.reserve(ctx.ImageLength + footer.size());
  if (ctx.ImageLength > 0) contents.assign(ctx.ImageData, ctx.ImageData + ctx.ImageLength);
  contents.insert(contents.end(), footer.begin(), footer.end());
  // The old project stays in place until the new one is whole on disk.
  if (!base::ReplaceFileContents(base::Utf8FromPath(path), contents, SaveWriteOps())) {
    return TVX_RESULT_OPEN_FILE_ERROR;
  }
  tolvarex::SetRecordText(ctx.ProjectPath, base::Utf8FromPath(path.filename()));
  return TVX_RESULT_SUCCESS;
}

int32_t LoadFooter(WriterContext& ctx) {
  const base::FileContents file = base::ReadRegularFile(
      std::string(tolvarex::RecordText(ctx.ProjectPath)), tolvarex::kMaxAvjFileBytes);
  if (file.status != base::FileStatus::kOk) return TVX_RESULT_OPEN_FILE_ERROR;
  return tolvarex::ReadAvjFooter(file.bytes, ctx);
}

int32_t LoadBuffer(WriterContext& ctx) {
  base::RegularFile file =
      base::RegularFile::Open(std::string(tolvarex::RecordText(ctx.ProjectPath)));
  if (!file.is_open()) return TVX_RESULT_OPEN_FILE_ERROR;
  if (ctx.ImageLength == 0) return TVX_RESULT_SUCCESS;
  if (ctx.ImageData == nullptr) return TVX_RESULT_FAIL;
  // A file that shrank since its footer was read cannot fill the block.
  if (!file.ReadExactly(std::span(ctx.ImageData, ctx.ImageLength))) {
    return TVX_RESULT_OPEN_FILE_ERROR;
  }
  return TVX_RESULT_SUCCESS;
}

// Nothing may cross the C boundary as an exception; an allocation that fails on a huge file
// ends the call with the given code, anything else thrown with 102 and its text kept.
template <typename Body>
int32_t Guarded(WriterContext* ctx, int32_t onNoMemory, Body body) {
  if (ctx == nullptr) return TVX_RESULT_FAIL;
  return tolvarex::host::CatchAll(ctx, [&] {
    tolvarex::host::ClearLastErrorText();
    int32_t code = TVX_RESULT_FAIL;
    try {
      code = body(*ctx);
    } catch (const std::bad_alloc&) {
      code = onNoMemory;
    }
    return FinishExport(ctx, code);
  });
}

}  // namespace

namespace tolvarex {

void SetProjectSaveWriteOps(const base::FileWriteOps* ops) { saveWriteOps.store(ops); }

}  // namespace tolvarex

extern "C" {

TOLVAREX_API int32_t SaveAVJ(WriterContext* context) {
  return Guarded(context, TVX_RESULT_FAIL, SaveProject);
}

TOLVAREX_API int32_t LoadAVJFooter(WriterContext* context) {
  return Guarded(context, TVX_RESULT_OPEN_FILE_ERROR, LoadFooter);
}

TOLVAREX_API int32_t LoadAVJBuffer(WriterContext* context) {
  return Guarded(context, TVX_RESULT_OPEN_FILE_ERROR, LoadBuffer);
}

TOLVAREX_API int32_t InsertISPcode(WriterContext* context) {
  return Guarded(context, TVX_RESULT_FAIL, [](WriterContext& ctx) {
    const tolvarex::PartRow* row = tolvarex::PartAt(ctx.PartIndex);
    if (row == nullptr) return static_cast<int32_t>(TVX_RESULT_FAIL);
    return tolvarex::InsertIspLoader(*row, ctx, tolvarex::host::FindResource);
  });
}

}  // extern "C"
