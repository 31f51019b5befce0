#pragma once
// Image files for the code buffer, shared by the window and the command line: Intel HEX, raw
// binary, Motorola S-record and ELF in, raw binary and Intel HEX out. Plain C++; AVJ projects
// are not read here (they go through the library's exports).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvarex::front {

enum class ImageFormat { kIntelHex, kBinary, kSRecord, kElf, kProject };

// By extension, compared without case: "hex"; "srec", "s19", "s28", "s37", "mot"; "elf", "axf";
// "avj". Anything else, no extension included, is raw binary.
[[nodiscard]] ImageFormat FormatFromFileName(std::string_view path);

enum class ImageReadStatus { kLoaded, kOpenError, kTooLarge, kBadFormat };

struct ImageRead {
  ImageReadStatus status = ImageReadStatus::kOpenError;
  std::vector<uint8_t> image;  // byte i belongs at loadAddress + i; set only when loaded
  std::string detail;          // what was wrong, for a command-line message; empty when loaded
};

// Addresses 0x08xxxxxx of S-record and ELF files are the flash alias and count from 0, as the
// HEX reader's extended-address rule maps them.
inline constexpr uint32_t kFlashAliasBase = 0x08000000;

// Reads an image file of the given format (not kProject). The image must end at or before
// flashSize when placed at loadAddress; that is checked against the file size, the HEX extent
// or the highest S-record / ELF address before any image is built, so a file naming a far
// address allocates nothing big. Text files above 64 MiB are refused unread.
// Every format is strict: a malformed line or header, or a HEX or S-record text cut off before
// its end record, is kBadFormat with detail saying where; no part of such a file is loaded.
[[nodiscard]] ImageRead ReadImageFile(const std::string& path, ImageFormat format,
                                      uint32_t loadAddress, uint32_t flashSize);

// False in a build without libelf (Windows): ELF files then fail as kBadFormat and say why.
[[nodiscard]] bool CanReadElf();

// The same readers over bytes already in memory (HEX, binary, S-record; ELF needs a file).
[[nodiscard]] ImageRead ReadImageBytes(std::span<const uint8_t> bytes, ImageFormat format,
                                       uint32_t loadAddress, uint32_t flashSize);

// New buffer: the image at address over 0xFF fill, on top of the current bytes unless clear.
// Length: address + image size, or the larger of that and the current length when merging.
[[nodiscard]] std::vector<uint8_t> ComposeBuffer(std::span<const uint8_t> current,
                                                 std::span<const uint8_t> image, uint32_t address,
                                                 bool clear);

// One image file and where its first byte goes in the buffer.
struct ImagePlacement {
  std::string file;
  uint32_t address = 0;
};

struct BufferRead {
  ImageReadStatus status = ImageReadStatus::kOpenError;
  std::vector<uint8_t> buffer;                // set only when every file loaded
  std::string file;                           // the file that failed; empty when loaded
  ImageFormat format = ImageFormat::kBinary;  // the failed file's, by its extension
  std::string detail;                         // what was wrong with it
};

// The code buffer from image files read by their extensions, built as the window's Load File
// builds it: the first file on a cleared buffer, each further one merged over what is there.
// Each must end at or before flashSize where it is placed. The first file that fails ends the
// read; a project file fails as kBadFormat, since projects are loaded through the library.
[[nodiscard]] BufferRead ReadImageBuffer(std::span<const ImagePlacement> files, uint32_t flashSize);

// Intel HEX text of bytes placed from address 0: 16 data bytes a line, an extended linear
// address record whenever the upper 16 address bits change (none below 64 KiB), then the
// end-of-file record. Lines end with CR LF.
[[nodiscard]] std::string IntelHexText(std::span<const uint8_t> bytes);

// Motorola S-record text of bytes placed from address 0: 16 data bytes a line. S1/S9 (16-bit
// addresses) while the bytes fit in 64 KiB, else S2/S8 or S3/S7; addressBytes 3 or 4 forces
// that width (.s28, .s37). Lines end with CR LF.
[[nodiscard]] std::string SRecordText(std::span<const uint8_t> bytes, int addressBytes = 0);

// How a file the programs write is laid out, by its extension without case: "hex" Intel HEX;
// "s19", "srec", "mot" S-record of the narrowest address that holds the bytes, "s28" and "s37"
// of 24 and 32 bits; "bin" raw.
enum class OutputFormat { kIntelHex, kSRecord, kSRecord24, kSRecord32, kBinary };
// nullopt for any other extension (none included): the command line refuses those rather than
// write raw bytes under a name that promises a text format, or none.
[[nodiscard]] std::optional<OutputFormat> OutputFormatFromFileName(std::string_view path);

// Writes the bytes in the format of the name's extension, raw for an extension that names
// none, by replacing the file whole. False, with any file that was there untouched and *error
// saying why, when it cannot.
[[nodiscard]] bool WriteImageFile(const std::string& path, std::span<const uint8_t> bytes,
                                  std::error_code* error = nullptr);

}  // namespace tolvarex::front
