#pragma once
// AVJ projects through the library's exports, as the window's Load File reads them.
#include <nlohmann/json.hpp>
#include <string>

#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Record;
struct Run;

// Loads file into record (part, options, steps and, withImage, the image) and logs it as the
// window's Load File does; false when the library refused it, with the code in run.lastCode.
// shown: what the log calls the project, when not file (a released project's name).
bool LoadProject(Run& run, const std::string& file, Record& record, bool withImage = true,
                 const std::string& shown = "");

// What a project holds, for project save and show.
[[nodiscard]] nlohmann::ordered_json ProjectData(const WriterContext& ctx);

}  // namespace tolvarex::cli
