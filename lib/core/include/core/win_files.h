#pragma once
// The Windows file calls live in base/. Kept under this name for the callers on other floors
// that still include it (the command line, the virtual writer, the image files); new code uses
// base/regular_file.h and base/file_replace.h.
#include "base/win_files.h"
#include "core/wide_text.h"

namespace tolvarex::base::win {}
namespace tolvarex {
namespace win = base::win;
}  // namespace tolvarex
