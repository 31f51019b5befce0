/*
 * Fills a WriterContext from a part's BodyInfo row, so the window and the command line start from
 * the same record bytes.
 */
#include "front/part_record.h"

#include <algorithm>
#include <iterator>

#include "front/auto_steps.h"
#include "front/offline_settings.h"

namespace tolvarex::front {

void SetUpPartRecord(WriterContext& record, const BodyInfo& row) {
  record.ProjectPath[0] = '\0';
  record.ImageName[0] = '\0';
  record.IspName[0] = '\0';
  std::fill(std::begin(record.CustomerString), std::end(record.CustomerString), 0xFF);
  record.IspSource = 0xFF;
  record.SerialFlags = 0;
  record.SerialNumber = 0;
  // A 0x8000-byte flash puts the serial number at 0x7FF0.
  record.SerialAddress = row.FlashSize >= kSerialBytes ? row.FlashSize - kSerialBytes : 0;
  std::fill(std::begin(record.SerialString), std::end(record.SerialString), 0xFF);
  record.MaxCounter = 0;
  record.AutoSteps = kDefaultAutoSteps;
}

void SetDefaultOptions(WriterContext& record, const BodyInfo& row) {
  std::fill(std::begin(record.GroupValue), std::end(record.GroupValue), 0u);
  record.GroupValue[0] = row.Groups[0].DefaultValue;
  // Each OptionBit slot reads the row's Bits entry of the same index, so row.Bits needs at least
  // as many entries as OptionBit.
  for (size_t k = 0; k < std::size(record.OptionBit); ++k) {
    record.OptionBit[k] = static_cast<int32_t>(row.Bits[k].DefaultChecked);
  }
}

}  // namespace tolvarex::front
