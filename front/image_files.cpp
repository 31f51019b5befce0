/*
 * Turns image files into flat byte vectors and back. Reading picks a parser by extension (Intel
 * HEX, S-record, ELF or raw), fills gaps with 0xFF and refuses an image whose load address plus
 * extent passes the flash size, checking before it allocates the flat image. S-record and ELF
 * addresses in the flash alias block are mapped down by Unalias. ReadImageBuffer reads placed
 * files in order and overlays them with ComposeBuffer, stopping at the first failure. Writing
 * picks HEX, an S-record width or raw by extension and replaces the target through
 * base::ReplaceFileContents.
 */
#include "front/image_files.h"

#if TOLVAREX_WITH_ELF
#include <gelf.h>
#include <libelf.h>
#endif

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "project/intel_hex.h"

namespace tolvarex::front {
namespace {

// A HEX or S-record file describing at most a 64 KiB flash is a few hundred kilobytes; text
// beyond this bound cannot describe an image that fits and is refused unread.
constexpr uint64_t kMaxTextBytes = 64ull << 20;

// Computed in 64 bits, so a 32-bit address plus a length cannot wrap. An image ending exactly at
// flashSize fits, e.g. 0xF000 bytes at 0x1000 in a 0x10000 flash.
bool Fits(uint64_t address, uint64_t length, uint32_t flashSize) {
  return address + length <= flashSize;
}

ImageRead Failed(ImageReadStatus status, std::string detail) {
  return {status, {}, std::move(detail)};
}

// 96 characters hold the message with a 16-digit end and an 8-digit flash size.
ImageRead TooLarge(uint64_t end, uint32_t flashSize) {
  char text[96];
  std::snprintf(text, sizeof text, "image ends at 0x%llX, beyond the flash of 0x%X bytes",
                static_cast<unsigned long long>(end), flashSize);
  return Failed(ImageReadStatus::kTooLarge, text);
}

// ASCII-only lowering, independent of the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Only '/' separates directories, and the extension follows the name's last dot: 'fw.v2.hex' gives
// 'hex'. 'build.d/fw', or a name ending in '.', gives an empty extension, which FormatFromFileName
// reads as raw.
std::string_view Extension(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// An address whose top byte matches kFlashAliasBase's is cut to its low 24 bits, its offset within
// that 16 MiB block. Any other address is kept as it is.
uint32_t Unalias(uint32_t address) {
  return (address >> 24) == (kFlashAliasBase >> 24) ? address & 0x00FFFFFFu : address;
}

// Address-ordered pieces; later pieces overwrite earlier ones where they overlap. Holds only
// bytes the file carried, so its size is bounded by the file's.
class SparseImage {
 public:
  void Store(uint64_t address, std::span<const uint8_t> data) {
    // Empty data is ignored, so it cannot push extent_ up to an address without bytes.
    if (data.empty()) return;
    pieces_.push_back({address, {data.begin(), data.end()}});
    extent_ = std::max(extent_, address + data.size());
  }
  [[nodiscard]] uint64_t extent() const { return extent_; }
  // Allocates extent bytes: call only after accepting extent.
  [[nodiscard]] std::vector<uint8_t> Flatten() const {
    // Gaps between pieces stay 0xFF. Copying in insertion order makes the later of two overlapping
    // pieces win.
    std::vector<uint8_t> image(static_cast<size_t>(extent_), 0xFF);
    for (const auto& [address, bytes] : pieces_) {
      std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<ptrdiff_t>(address));
    }
    return image;
  }

 private:
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pieces_;
  uint64_t extent_ = 0;
};

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string LineError(uint64_t line, const char* what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Motorola S-records: S0 header and S5/S6 counts are skipped, S1/S2/S3 carry data with 2, 3
// or 4 address bytes, S7/S8/S9 end the file. Every line is checked: its digits, its count
// against its length and its one's-complement checksum.
ImageRead ParseSRecord(std::span<const uint8_t> text, uint32_t loadAddress, uint32_t flashSize) {
  SparseImage image;
  size_t lineNumber = 0;
  size_t at = 0;
  bool ended = false;
  // Lines end at LF, CR or CRLF, with the pair counted as one line so error line numbers match an
  // editor's. Blank lines are skipped but still counted.
  while (at < text.size() && !ended) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const std::span<const uint8_t> line = text.subspan(at, end - at);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    at = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    // Four characters at least guarantee one byte after the type, so bytes[0] below exists.
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9') {
      return Failed(ImageReadStatus::kBadFormat, LineError(lineNumber, "not an S-record"));
    }
    const int type = line[1] - '0';
    if ((line.size() - 2) % 2 != 0) {
      return Failed(ImageReadStatus::kBadFormat, LineError(lineNumber, "odd number of digits"));
    }
    std::vector<uint8_t> bytes;
    bytes.reserve((line.size() - 2) / 2);
    for (size_t i = 2; i + 1 < line.size(); i += 2) {
      const int high = HexValue(line[i]);
      const int low = HexValue(line[i + 1]);
      if (high < 0 || low < 0) {
        return Failed(ImageReadStatus::kBadFormat, LineError(lineNumber, "not a hex digit"));
      }
      bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    // The count byte covers address, data and checksum. Worked line S1040000AA51: its bytes are 04
    // 00 00 AA 51, five for a count of 4. The sum of all but the last is 0x04+0xAA = 0xAE, whose
    // complement 0x51 matches the checksum.
    if (bytes[0] + 1u != bytes.size()) {
      return Failed(ImageReadStatus::kBadFormat,
                    LineError(lineNumber, "count does not match the line"));
    }
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    if (static_cast<uint8_t>(~sum) != bytes.back()) {
      return Failed(ImageReadStatus::kBadFormat, LineError(lineNumber, "checksum error"));
    }
    size_t addressBytes = 0;
    // Types 0, 5 and 6 are skipped only after their checksum passed; continue moves to the next
    // line. Each end type takes the address width of its data type: S9 that of S1, S8 that of S2,
    // S7 that of S3.
    switch (type) {
      case 0:
      case 5:
      case 6:
        continue;
      case 1:
      case 9:
        addressBytes = 2;
        break;
      case 2:
      case 8:
        addressBytes = 3;
        break;
      case 3:
      case 7:
        addressBytes = 4;
        break;
      default:
        return Failed(ImageReadStatus::kBadFormat, LineError(lineNumber, "unknown record type"));
    }
    // Count, address and checksum must all be present, even with no data.
    if (bytes.size() < 2 + addressBytes) {
      return Failed(ImageReadStatus::kBadFormat, LineError(lineNumber, "record too short"));
    }
    // An end record stops reading: later lines are never looked at, and its address is not used.
    if (type >= 7) {
      ended = true;
      continue;
    }
    uint32_t address = 0;
    // Addresses are big-endian. The data is the bytes between the address and the checksum.
    for (size_t i = 0; i < addressBytes; ++i) address = (address << 8) | bytes[1 + i];
    image.Store(Unalias(address),
                std::span(bytes).subspan(1 + addressBytes, bytes.size() - 2 - addressBytes));
  }
  if (!ended) {
    // A file cut off in transfer or on a full disk still parses line by line; only the
    // missing end record tells it from a whole one.
    return Failed(ImageReadStatus::kBadFormat,
                  LineError(lineNumber, "the file ends before its end record (S7, S8 or S9)"));
  }
  // The extent reaches the highest stored byte, and loadAddress is added to it before the flash
  // comparison, so Flatten allocates only what passed.
  if (!Fits(loadAddress, image.extent(), flashSize)) {
    return TooLarge(loadAddress + image.extent(), flashSize);
  }
  return {ImageReadStatus::kLoaded, image.Flatten(), {}};
}

ImageRead ParseHex(std::span<const uint8_t> text, uint32_t loadAddress, uint32_t flashSize) {
  // Intel HEX goes to ParseIntelHex under the MapFlashAlias rule. An errorLine of 0 means the
  // error belongs to no single line and is reported as it is.
  const HexImage parsed = ParseIntelHex(text, HexAddressRule::MapFlashAlias);
  if (!parsed.error.empty()) {
    return Failed(
        ImageReadStatus::kBadFormat,
        parsed.errorLine == 0 ? parsed.error : LineError(parsed.errorLine, parsed.error.c_str()));
  }
  if (!Fits(loadAddress, parsed.extent, flashSize)) {
    return TooLarge(loadAddress + parsed.extent, flashSize);
  }
  return {ImageReadStatus::kLoaded, parsed.Flatten(), {}};
}

#if TOLVAREX_WITH_ELF
// Ends the libelf handle on every return of ReadElf, failed ones included; a null handle is left
// alone.
struct ElfCloser {
  Elf* elf;
  ~ElfCloser() {
    if (elf != nullptr) elf_end(elf);
  }
};

// Loadable segments by their physical (load) address; only the bytes the file holds count,
// so a segment's zero-filled tail (.bss) is not programmed. libelf checks every header and
// every segment's place in the file against the file's size.
ImageRead ReadElf(int fd, uint32_t loadAddress, uint32_t flashSize) {
  // libelf needs elf_version set before elf_begin; EV_NONE means the library cannot work with the
  // current version.
  if (elf_version(EV_CURRENT) == EV_NONE) return Failed(ImageReadStatus::kBadFormat, "libelf");
  ElfCloser elf{elf_begin(fd, ELF_C_READ_MMAP, nullptr)};
  if (elf.elf == nullptr || elf_kind(elf.elf) != ELF_K_ELF) {
    return Failed(ImageReadStatus::kBadFormat, "not an ELF file");
  }
  size_t count = 0;
  if (elf_getphdrnum(elf.elf, &count) != 0) {
    return Failed(ImageReadStatus::kBadFormat, "unreadable program headers");
  }
  struct Segment {
    uint64_t offset;
    uint64_t size;
    uint32_t address;
  };
  std::vector<Segment> segments;
  uint64_t extent = 0;
  for (size_t i = 0; i < count; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf.elf, static_cast<int>(i), &header) == nullptr) {
      return Failed(ImageReadStatus::kBadFormat, "unreadable program header");
    }
    // Only PT_LOAD segments with bytes in the file count; a segment made only of .bss adds
    // nothing.
    if (header.p_type != PT_LOAD || header.p_filesz == 0) continue;
    // A load address or file size beyond 32 bits is refused as too large, with the size clamped to
    // 32 bits for the message.
    if (header.p_paddr > 0xFFFFFFFFull || header.p_filesz > 0xFFFFFFFFull) {
      return TooLarge(header.p_paddr + std::min<uint64_t>(header.p_filesz, 0xFFFFFFFFull),
                      flashSize);
    }
    const uint32_t address = Unalias(static_cast<uint32_t>(header.p_paddr));
    segments.push_back({header.p_offset, header.p_filesz, address});
    // A 32-bit address plus a 64-bit size cannot wrap. extent is the end of the highest segment,
    // so Fits runs before the image is allocated.
    extent = std::max(extent, address + header.p_filesz);
  }
  if (segments.empty()) return Failed(ImageReadStatus::kBadFormat, "no loadable segment");
  if (!Fits(loadAddress, extent, flashSize)) return TooLarge(loadAddress + extent, flashSize);

  std::vector<uint8_t> image(static_cast<size_t>(extent), 0xFF);
  // Overlapping segments are copied in header order, so the later one wins; gaps stay 0xFF.
  for (const Segment& s : segments) {
    Elf_Data* data = elf_getdata_rawchunk(elf.elf, static_cast<int64_t>(s.offset),
                                          static_cast<size_t>(s.size), ELF_T_BYTE);
    // A missing or short chunk means the segment's bytes are not all inside the file.
    if (data == nullptr || data->d_buf == nullptr || data->d_size != s.size) {
      return Failed(ImageReadStatus::kBadFormat, "segment lies outside the file");
    }
    const auto* bytes = static_cast<const uint8_t*>(data->d_buf);
    std::copy(bytes, bytes + s.size, image.begin() + static_cast<ptrdiff_t>(s.address));
  }
  return {ImageReadStatus::kLoaded, std::move(image), {}};
}
#else
// Without libelf, every ELF image is refused with this detail; CanReadElf lets callers know
// beforehand.
ImageRead ReadElf(int, uint32_t, uint32_t) {
  return Failed(ImageReadStatus::kBadFormat,
                "this build reads no ELF images (built without libelf)");
}
#endif

// The size bytes of an open regular file; nullopt when it ends early or cannot be read.
}  // namespace

// True only in builds where TOLVAREX_WITH_ELF is nonzero, that is, where ReadElf is the libelf
// reader.
bool CanReadElf() { return TOLVAREX_WITH_ELF != 0; }

ImageFormat FormatFromFileName(std::string_view path) {
  // Extensions compare without regard to case. 'avj' is a project, and an unknown or missing
  // extension means a raw binary.
  const std::string_view ext = Extension(path);
  if (EqualsNoCase(ext, "hex")) return ImageFormat::kIntelHex;
  for (const char* s : {"srec", "s19", "s28", "s37", "mot"}) {
    if (EqualsNoCase(ext, s)) return ImageFormat::kSRecord;
  }
  if (EqualsNoCase(ext, "elf") || EqualsNoCase(ext, "axf")) return ImageFormat::kElf;
  if (EqualsNoCase(ext, "avj")) return ImageFormat::kProject;
  return ImageFormat::kBinary;
}

ImageRead ReadImageBytes(std::span<const uint8_t> bytes, ImageFormat format, uint32_t loadAddress,
                         uint32_t flashSize) {
  // Works on bytes already in memory. ELF needs a file descriptor for libelf and a project needs
  // the library, so both fall through to the refusal after the switch.
  switch (format) {
    case ImageFormat::kIntelHex:
      return ParseHex(bytes, loadAddress, flashSize);
    case ImageFormat::kSRecord:
      return ParseSRecord(bytes, loadAddress, flashSize);
    case ImageFormat::kBinary:
      // A raw image is taken as it is; only its size against the flash is checked.
      if (!Fits(loadAddress, bytes.size(), flashSize)) {
        return TooLarge(loadAddress + bytes.size(), flashSize);
      }
      return {ImageReadStatus::kLoaded, {bytes.begin(), bytes.end()}, {}};
    case ImageFormat::kElf:
    case ImageFormat::kProject:
      break;
  }
  return Failed(ImageReadStatus::kBadFormat, "not readable from memory");
}

ImageRead ReadImageFile(const std::string& path, ImageFormat format, uint32_t loadAddress,
                        uint32_t flashSize) {
  if (format == ImageFormat::kProject) {
    return Failed(ImageReadStatus::kBadFormat, "a project file is loaded through the library");
  }
  // Opened without waiting: a FIFO or device named as an image fails here at once.
  base::RegularFile file = base::RegularFile::Open(path);
  // A file that does not open, or whose Size gives no value, is an open error before anything is
  // read.
  const std::optional<uint64_t> regularSize = file.is_open() ? file.Size() : std::nullopt;
  if (!regularSize) return Failed(ImageReadStatus::kOpenError, "cannot open the file");
  const uint64_t size = *regularSize;
  // ELF goes through the descriptor to libelf, so kMaxTextBytes does not bound it; ReadElf checks
  // its extent against the flash.
  if (format == ImageFormat::kElf) return ReadElf(file.descriptor(), loadAddress, flashSize);
  // A raw file is the image: its size alone decides, before anything is read.
  if (format == ImageFormat::kBinary && !Fits(loadAddress, size, flashSize)) {
    return TooLarge(loadAddress + size, flashSize);
  }
  // Text formats are bounded before ReadRest allocates size bytes; the message gives the file's
  // end as if it were loaded raw.
  if (size > kMaxTextBytes) return TooLarge(loadAddress + size, flashSize);
  const auto bytes = file.ReadRest(size);
  if (!bytes) return Failed(ImageReadStatus::kOpenError, "cannot read the file");
  return ReadImageBytes(*bytes, format, loadAddress, flashSize);
}

std::vector<uint8_t> ComposeBuffer(std::span<const uint8_t> current, std::span<const uint8_t> image,
                                   uint32_t address, bool clear) {
  // end is computed in size_t. With clear, the buffer reaches only the end of this image;
  // otherwise it also keeps all of current. Example: current of 0x100 bytes, 0x20 bytes at 0x200,
  // not clearing: length 0x220, with 0x100-0x1FF left 0xFF.
  const size_t end = static_cast<size_t>(address) + image.size();
  const size_t length = clear ? end : std::max(end, current.size());
  std::vector<uint8_t> buffer(length, 0xFF);
  if (!clear) std::copy(current.begin(), current.end(), buffer.begin());
  std::copy(image.begin(), image.end(), buffer.begin() + static_cast<std::ptrdiff_t>(address));
  return buffer;
}

BufferRead ReadImageBuffer(std::span<const ImagePlacement> files, uint32_t flashSize) {
  // An empty list gives kLoaded with an empty buffer. The first failure returns at once with its
  // status, file, format and detail, and no buffer.
  BufferRead result{ImageReadStatus::kLoaded, {}, {}, ImageFormat::kBinary, {}};
  bool first = true;
  for (const ImagePlacement& placed : files) {
    const ImageFormat format = FormatFromFileName(placed.file);
    ImageRead read = ReadImageFile(placed.file, format, placed.address, flashSize);
    if (read.status != ImageReadStatus::kLoaded) {
      return {read.status, {}, placed.file, format, std::move(read.detail)};
    }
    // Each file overlays the buffer so far, so a later file wins where two overlap. For the first
    // file, result.buffer is still empty, so clearing gives the same length.
    result.buffer = ComposeBuffer(result.buffer, read.image, placed.address, first);
    first = false;
  }
  return result;
}

std::string IntelHexText(std::span<const uint8_t> bytes) {
  std::string text;
  // The reserve assumes 45 characters per full 16-byte line.
  text.reserve(bytes.size() / 16 * 45 + 32);
  const auto record = [&text](uint8_t type, uint16_t address, std::span<const uint8_t> data) {
    char digits[3];
    // The checksum is the two's complement of the byte sum. One byte 0xAA at 0x0010 sums
    // 0x01+0x00+0x10+0x00+0xAA = 0xBB, giving :01001000AA45. The end record sums to 0x01 and
    // closes with FF.
    uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(data.size()));
    text += ':';
    text += digits;
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(address >> 8));
    text += digits;
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(address & 0xFF));
    text += digits;
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(type));
    text += digits;
    for (const uint8_t b : data) {
      std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(b));
      text += digits;
      sum = static_cast<uint8_t>(sum + b);
    }
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<uint8_t>(-sum)));
    text += digits;
    text += "\r\n";
  };
  uint32_t upper = 0;
  // Data records hold 16 bytes each, addressed by buffer index from 0.
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const auto address = static_cast<uint32_t>(at);
    // upper starts at 0, so a buffer under 64 KiB gets no type 04 record. At index 0x10000, one
    // carrying 0001 is written before the data.
    if ((address >> 16) != upper) {
      upper = address >> 16;
      const uint8_t value[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      record(4, 0, value);
    }
    record(0, static_cast<uint16_t>(address),
           bytes.subspan(at, std::min<size_t>(16, bytes.size() - at)));
  }
  record(1, 0, {});
  return text;
}

std::string SRecordText(std::span<const uint8_t> bytes, int addressBytes) {
  // A width of 0 takes the smallest that holds the buffer: up to 64 KiB two address bytes (S1, end
  // S9), up to 16 MiB three (S2, S8), else four (S3, S7).
  if (addressBytes == 0) {
    addressBytes = bytes.size() <= 0x10000 ? 2 : bytes.size() <= 0x1000000 ? 3 : 4;
  }
  // Data types rise from '1' and end types fall from '9' as the width grows, pairing S1/S9, S2/S8
  // and S3/S7.
  const char dataType = static_cast<char>('1' + (addressBytes - 2));
  const char endType = static_cast<char>('9' - (addressBytes - 2));
  std::string text;
  text.reserve(bytes.size() / 16 * 46 + 32);
  const auto record = [&text, addressBytes](char type, uint32_t address,
                                            std::span<const uint8_t> data) {
    char digits[3];
    const auto put = [&](uint8_t b) {
      std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(b));
      text += digits;
    };
    // The count covers address, data and checksum. The checksum is the complement of the sum of
    // count, address and data, so one byte 0xAA at 0 in two-byte form gives S1040000AA51.
    const auto count = static_cast<uint8_t>(addressBytes + data.size() + 1);
    uint8_t sum = count;
    text += 'S';
    text += type;
    put(count);
    for (int i = addressBytes - 1; i >= 0; --i) {
      const auto b = static_cast<uint8_t>(address >> (8 * i));
      put(b);
      sum = static_cast<uint8_t>(sum + b);
    }
    for (const uint8_t b : data) {
      put(b);
      sum = static_cast<uint8_t>(sum + b);
    }
    put(static_cast<uint8_t>(~sum));
    text += "\r\n";
  };
  for (size_t at = 0; at < bytes.size(); at += 16) {
    record(dataType, static_cast<uint32_t>(at),
           bytes.subspan(at, std::min<size_t>(16, bytes.size() - at)));
  }
  // The end record has address 0 and no data.
  record(endType, 0, {});
  return text;
}

std::optional<OutputFormat> OutputFormatFromFileName(std::string_view path) {
  // Compared without case: s19, srec and mot give S-records sized from the buffer, while s28 and
  // s37 fix three and four address bytes. Anything else but bin is nullopt.
  const std::string_view ext = Extension(path);
  if (EqualsNoCase(ext, "hex")) return OutputFormat::kIntelHex;
  for (const char* s : {"s19", "srec", "mot"}) {
    if (EqualsNoCase(ext, s)) return OutputFormat::kSRecord;
  }
  if (EqualsNoCase(ext, "s28")) return OutputFormat::kSRecord24;
  if (EqualsNoCase(ext, "s37")) return OutputFormat::kSRecord32;
  if (EqualsNoCase(ext, "bin")) return OutputFormat::kBinary;
  return std::nullopt;
}

bool WriteImageFile(const std::string& path, std::span<const uint8_t> bytes,
                    std::error_code* error) {
  std::string text;
  // A name with none of the known extensions is written raw.
  switch (OutputFormatFromFileName(path).value_or(OutputFormat::kBinary)) {
    case OutputFormat::kIntelHex:
      text = IntelHexText(bytes);
      break;
    case OutputFormat::kSRecord:
      text = SRecordText(bytes);
      break;
    case OutputFormat::kSRecord24:
      text = SRecordText(bytes, 3);
      break;
    case OutputFormat::kSRecord32:
      text = SRecordText(bytes, 4);
      break;
    case OutputFormat::kBinary:
      // Replaced whole: a full disk or a crash leaves the file that was there, never part of
      // a dump.
      return base::ReplaceFileContents(path, bytes, nullptr, error);
  }
  // Text formats are built whole in memory, then replace the file the same way.
  return base::ReplaceFileContents(
      path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr, error);
}

}  // namespace tolvarex::front
