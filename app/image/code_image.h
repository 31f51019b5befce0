#pragma once
// Reading an image file for the code buffer, with the outcomes the window tells apart, and the
// address text of the insert-area dialog. Placing it in the buffer is front::ComposeBuffer.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarex::app {

// kRefused: a HEX file that is damaged or holds no record; reason says which line and why.
enum class ImageReadStatus { kLoaded, kOpenError, kTooLarge, kRefused };

struct ImageRead {
  ImageReadStatus status = ImageReadStatus::kOpenError;
  std::vector<uint8_t> image;  // set only when loaded
  std::string reason;          // set only when refused
};

// True when the extension, compared without case, is "hex".
[[nodiscard]] bool IsHexFileName(const QString& path);
// True when the extension, compared without case, is "avj".
[[nodiscard]] bool IsProjectFileName(const QString& path);

// Reads a HEX, S-record or ELF file (by its extension) or a raw binary file through the shared
// reader (front/image_files.h). The image must end at or before flashSize when placed at
// loadAddress; that is checked before the image is built, so a file naming a far address
// allocates nothing big. A malformed S-record or ELF file reads as one that does not open.
[[nodiscard]] ImageRead ReadImageFile(const QString& path, uint32_t loadAddress,
                                      uint32_t flashSize);

// The area dialog's address text read as unsigned hexadecimal: digits up to the first other
// character, none gives 0, more than 32 bits gives 0xFFFFFFFF.
[[nodiscard]] uint32_t ParseAreaAddress(const QString& text);

}  // namespace tolvarex::app
