#pragma once
// The code page conversions live in base/. Kept under this name for the off-line settings
// until they move to their own floor; new code includes "base/code_page_converter.h".
#include "base/code_page_converter.h"

namespace tolvarex {
using base::CodePageConverter;
}  // namespace tolvarex
