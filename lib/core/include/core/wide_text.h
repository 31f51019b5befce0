#pragma once
// The UTF-8 and wide text conversions live in base/. Kept under this name for the callers on
// other floors that still include it (the command line, the Windows HID backend); new code
// includes "base/wide_text.h".
#include "base/wide_text.h"

namespace tolvarex {
using base::PathFromUtf8;
using base::Utf8FromPath;
using base::Utf8FromWide;
using base::WideFromUtf8;
}  // namespace tolvarex
