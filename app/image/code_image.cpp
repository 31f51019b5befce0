/*
 * Bridges the shared image reader to the window's outcomes: the path becomes a local file name,
 * the format comes from its extension, and the reader's status is narrowed to loaded, too large,
 * refused, or the default open error for everything else. Beside it sit case-insensitive extension
 * checks and the hex parser for the area dialog's address text.
 */
#include "code_image.h"

#include <QFile>
#include <QFileInfo>

#include "front/image_files.h"

namespace tolvarex::app {

bool IsHexFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("HEX"), Qt::CaseInsensitive) == 0;
}

bool IsProjectFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("AVJ"), Qt::CaseInsensitive) == 0;
}

ImageRead ReadImageFile(const QString& path, uint32_t loadAddress, uint32_t flashSize) {
  const std::string name = QFile::encodeName(path).toStdString();
  front::ImageFormat format = front::FormatFromFileName(name);
  // A project reaching here is read as the raw bytes it is, as any unknown extension.
  if (format == front::ImageFormat::kProject) format = front::ImageFormat::kBinary;
  front::ImageRead read = front::ReadImageFile(name, format, loadAddress, flashSize);
  switch (read.status) {
    case front::ImageReadStatus::kLoaded:
      return {ImageReadStatus::kLoaded, std::move(read.image), {}};
    case front::ImageReadStatus::kTooLarge:
      return {ImageReadStatus::kTooLarge, {}, {}};
    case front::ImageReadStatus::kBadFormat:
      // A damaged HEX file is refused whole with its line, never loaded up to the damage.
      if (format == front::ImageFormat::kIntelHex) {
        return {ImageReadStatus::kRefused, {}, std::move(read.detail)};
      }
      break;
    case front::ImageReadStatus::kOpenError:
      break;
  }
  // Open errors and bad S-record, ELF or binary reads all reach the default ImageRead, whose
  // status is kOpenError.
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
    // Parsing stops at the first non-hex character, so "1F zz" reads as 0x1F and empty text as 0.
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so nine digits such as 100000000 give 0xFFFFFFFF at once, and
    // value stays below 2^36 so the 64-bit sum never overflows.
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace tolvarex::app
