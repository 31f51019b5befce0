#include "code_image.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "project/intel_hex.h"

namespace tolvarex::app {
namespace {

// A HEX file describing at most a 64 KB flash is a few hundred kilobytes; text beyond this
// bound cannot describe an image that fits and is refused unread.
constexpr qint64 kMaxHexTextBytes = 64ll << 20;

bool Fits(uint64_t address, uint64_t length, uint32_t flashSize) {
  return address + length <= flashSize;
}

}  // namespace

bool IsHexFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("HEX"), Qt::CaseInsensitive) == 0;
}

bool IsProjectFileName(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("AVJ"), Qt::CaseInsensitive) == 0;
}

ImageRead ReadImageFile(const QString& path, uint32_t loadAddress, uint32_t flashSize) {
  QFile file(path);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  if (size < 0) return {};

  if (!IsHexFileName(path)) {
    if (!Fits(loadAddress, static_cast<uint64_t>(size), flashSize)) {
      return {ImageReadStatus::kTooLarge, {}};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.read(reinterpret_cast<char*>(bytes.data()), size) != size) return {};
    return {ImageReadStatus::kLoaded, std::move(bytes)};
  }

  if (size > kMaxHexTextBytes) return {ImageReadStatus::kTooLarge, {}};
  const QByteArray text = file.readAll();
  if (text.size() != size) return {};
  const HexImage parsed =
      ParseIntelHex(std::span(reinterpret_cast<const uint8_t*>(text.constData()),
                              static_cast<size_t>(text.size())),
                    HexAddressRule::MapFlashAlias);
  if (!Fits(loadAddress, parsed.extent, flashSize)) return {ImageReadStatus::kTooLarge, {}};
  return {ImageReadStatus::kLoaded, parsed.Flatten()};
}

std::vector<uint8_t> ComposeBuffer(std::span<const uint8_t> current, std::span<const uint8_t> image,
                                   uint32_t address, bool clear) {
  const size_t end = static_cast<size_t>(address) + image.size();
  const size_t length = clear ? end : std::max(end, current.size());
  std::vector<uint8_t> buffer(length, 0xFF);
  if (!clear) std::copy(current.begin(), current.end(), buffer.begin());
  std::copy(image.begin(), image.end(), buffer.begin() + static_cast<std::ptrdiff_t>(address));
  return buffer;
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
