#pragma once
// The operation record as both front ends start it when a part is chosen, so the window and the
// command line send and save the same bytes for the same part.
#include "tolvarex/tolvarex.h"

namespace tolvarex::front {

// Everything but the part index, the Status cell, the image and the options: no project, image
// or ISP loader named, no ISP source; the customer string empty, all 0xFF, because the customer
// dialog takes the first 0xFF as the text's end; the serial number off, its text empty (0xFF)
// and its address on the flash's last 16 bytes, or 0 on a flash smaller than that; no
// production limit; the default Auto steps.
void SetUpPartRecord(WriterContext& record, const BodyInfo& row);

// The part's default boxes and watchdog counter (group 0), the other groups at their first item:
// the options a front end without the window's option panel starts from.
void SetDefaultOptions(WriterContext& record, const BodyInfo& row);

}  // namespace tolvarex::front
