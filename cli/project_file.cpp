/*
 * Loads AVJ projects into a Record through the library's LoadAVJFooter and LoadAVJBuffer exports
 * and logs each one, and turns a loaded context into the JSON that project save and show print.
 * The footer is read first, so the image length is known before the buffer is allocated and
 * filled.
 */
#include "project_file.h"

#include <cstdio>

#include "chip_record.h"
#include "option_fields.h"
#include "parts.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

std::string SaveTimeText(const WriterContext& ctx) {
  char text[32];
  // SaveTime holds the year as an offset from 2000, so {24,3,5,9,7,1} prints as 2024-03-05
  // 09:07:01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + ctx.SaveTime[0],
                ctx.SaveTime[1], ctx.SaveTime[2], ctx.SaveTime[3], ctx.SaveTime[4],
                ctx.SaveTime[5]);
  return text;
}

}  // namespace

bool LoadProject(Run& run, const std::string& file, Record& record, bool withImage,
                 const std::string& shown) {
  CopyText(record.ctx.ProjectPath, sizeof record.ctx.ProjectPath, file);
  run.log->Start("load", "Load File");
  int32_t code = LoadAVJFooter(&record.ctx);
  if (code == TVX_RESULT_SUCCESS && withImage) {
    // The buffer is sized from the footer's length and pre-filled with 0xFF; an empty image passes
    // null rather than the data() of an empty vector.
    record.image.assign(record.ctx.ImageLength, 0xFF);
    record.ctx.ImageData = record.image.empty() ? nullptr : record.image.data();
    code = LoadAVJBuffer(&record.ctx);
  }
  record.ctx.Status = &record.cell;
  run.lastCode = code;
  if (code != TVX_RESULT_SUCCESS) {
    run.log->Result(code);
    return false;
  }
  nlohmann::ordered_json data{{"file", shown.empty() ? file : shown},
                              {"part", record.Row().Name},
                              {"image_name", record.ctx.ImageName},
                              {"image_length", record.ctx.ImageLength},
                              {"image_checksum", HexValue(record.ctx.ImageChecksum, 4)}};
  run.log->Result(code, data);
  return true;
}

nlohmann::ordered_json ProjectData(const WriterContext& ctx) {
  nlohmann::ordered_json data{{"part", Parts().rows[ctx.PartIndex].Name},
                              {"image_name", ctx.ImageName},
                              {"image_length", ctx.ImageLength},
                              {"image_checksum", HexValue(ctx.ImageChecksum, 4)},
                              {"auto_steps", HexValue(ctx.AutoSteps, 2)},
                              {"saved", SaveTimeText(ctx)},
                              {"isp", ctx.IspName}};
  // The option fields are merged in after the project's own keys, so they follow them in the
  // ordered output.
  data.update(OptionData(ctx));
  return data;
}

}  // namespace tolvarex::cli
