#pragma once
// What the project exports (SaveAVJ, LoadAVJFooter, LoadAVJBuffer, InsertISPcode) offer besides
// the C header: a seam for tests that fail a save part way.
#include "base/file_replace.h"

namespace tolvarex {

// The writes SaveAVJ makes; null restores the system's.
void SetProjectSaveWriteOps(const base::FileWriteOps* ops);

}  // namespace tolvarex
