#include "insert_isp_command.h"

#include <algorithm>

#include "record_text_field.h"

namespace tolvarex::app {

IspInsertResult InsertIspCode(WriterContext& record, uint32_t flashSize,
                              std::span<const uint8_t> buffer, const IspInserter& insert) {
  IspInsertResult result;
  const bool wasEmpty = buffer.empty();
  // The library grows the image in place up to the flash size; a buffer already longer than
  // the flash (a project may carry one) still fits the block, and the library refuses it.
  std::vector<uint8_t> block(std::max<size_t>(flashSize, buffer.size()), 0xFF);
  std::copy(buffer.begin(), buffer.end(), block.begin());
  record.ImageData = block.data();
  record.ImageLength = static_cast<uint32_t>(buffer.size());
  record.ImageStart = 0;

  result.code = insert(&record);
  const uint32_t newLength = record.ImageLength;
  record.ImageData = nullptr;
  if (result.code != TVX_RESULT_SUCCESS || newLength > block.size()) {
    if (result.code == TVX_RESULT_SUCCESS) result.code = TVX_RESULT_FAIL;
    record.ImageLength = static_cast<uint32_t>(buffer.size());
    result.buffer.assign(buffer.begin(), buffer.end());
    return result;
  }
  block.resize(newLength);
  result.buffer = std::move(block);

  QString name = FieldText(record.IspName);
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (cut >= 0) {
    name = name.mid(cut + 1);
    SetFieldText(record.IspName, name);
  }
  result.filePath = wasEmpty ? name : QStringLiteral("Mixed file");
  return result;
}

}  // namespace tolvarex::app
