#pragma once
// The operation record a command hands to the exports, with its Status cell and image beside it:
// what the window's record holds once the part is chosen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Record {
  WriterContext ctx{};
  uint16_t cell = 0;
  std::vector<uint8_t> image;
  // The image's SHA-256 as it was loaded, before any serial bytes went into it.
  std::string loadedSha256;
  // The serial text written into the image with its number, as the operator gave it.
  std::string serialText;
  // The line server's series the serial number was drawn from, "" for a counter file's.
  std::string serialSeries;
  // The released project the image came from, "" for a file of this PC.
  std::string releaseName;

  // The part's record with its default options; -1 (or any index outside the catalogue) for a
  // command that names no part.
  explicit Record(int32_t partIndex);
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  [[nodiscard]] const BodyInfo& Row() const;
  // Points the record at image, from address 0.
  void AttachImage();
};

// Into a fixed text field of the record, cut to fit and always terminated.
void CopyText(char* out, size_t size, const std::string& text);

}  // namespace tolvarex::cli
