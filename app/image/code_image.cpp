#include "code_image.h"

#include <QFile>
#include <QFileInfo>

#include "front/image_files.h"
#include "project/intel_hex.h"

namespace tolvarex::app {

bool IsHexFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("HEX"), Qt::CaseInsensitive) == 0;
}

bool IsProjectFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("AVJ"), Qt::CaseInsensitive) == 0;
}

namespace {

// Asked only of a HEX file that gave no bytes, so the file is read a second time only then.
bool HoldsHexRecord(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = file.readAll();
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.constData()),
                               static_cast<size_t>(text.size()));
  return tolvarex::ParseIntelHex(bytes, tolvarex::HexAddressRule::MapFlashAlias).records > 0;
}

}  // namespace

ImageRead ReadImageFile(const QString& path, uint32_t loadAddress, uint32_t flashSize) {
  const std::string name = QFile::encodeName(path).toStdString();
  front::ImageFormat format = front::FormatFromFileName(name);
  // A project reaching here is read as the raw bytes it is, as any unknown extension.
  if (format == front::ImageFormat::kProject) format = front::ImageFormat::kBinary;
  front::ImageRead read = front::ReadImageFile(name, format, loadAddress, flashSize);
  switch (read.status) {
    case front::ImageReadStatus::kLoaded:
      if (format == front::ImageFormat::kIntelHex && read.image.empty() && !HoldsHexRecord(path)) {
        return {ImageReadStatus::kNoRecords, {}};
      }
      return {ImageReadStatus::kLoaded, std::move(read.image)};
    case front::ImageReadStatus::kTooLarge:
      return {ImageReadStatus::kTooLarge, {}};
    case front::ImageReadStatus::kOpenError:
    case front::ImageReadStatus::kBadFormat:
      break;
  }
  return {};
}

uint32_t ParseAreaAddress(const QString& text) {
  uint64_t value = 0;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace tolvarex::app
