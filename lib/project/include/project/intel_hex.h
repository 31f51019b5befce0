#pragma once
// Intel HEX text to a flat image that starts at address 0. Shared by the program (loading image
// files) and the library (user ISP loader files); the two differ only in the address rule.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvarex {

enum class HexAddressRule {
  // Program: an extended address whose first data byte is 0x08 counts as 0x00, so the flash
  // alias 0x0800xxxx lands at 0x0000xxxx.
  MapFlashAlias,
  // Library: extended address values as they stand.
  AsStored,
};

// What a HEX text holds, kept sparse so that a file naming an address near 4 GiB costs only
// the bytes it carries. The caller checks extent first and flattens only what it accepts.
struct HexImage {
  // One past the highest data byte (data records only); up to 0x1000000FE, never wraps.
  uint64_t extent = 0;
  // Lines taken as records, of any type (the end-of-file record too); 0 for a text that holds
  // no record at all, which an empty extent alone cannot tell from an end-of-file record.
  uint64_t records = 0;
  // Why the text was refused, empty when it was read whole up to its end-of-file record. A
  // refused text keeps no bytes and no extent, so a caller that forgets to look programs
  // nothing rather than the part of a file before its damage.
  std::string error;
  // The line (from 1, CR LF counting once) where the damage was found; for a text that ends
  // before its end-of-file record, the line of its last record. 0 for a text without any.
  uint64_t errorLine = 0;

  // The first extent bytes of the image, 0xFF where no record wrote. Later records overwrite
  // earlier ones. Allocates extent bytes: call only after accepting extent.
  [[nodiscard]] std::vector<uint8_t> Flatten() const;

 private:
  struct Run {
    uint64_t address;  // image address of the run's first byte
    size_t offset;     // where the run starts in bytes_
    size_t length;
  };
  // Runs in file order; a record that continues the previous one extends it.
  std::vector<Run> runs_;
  std::vector<uint8_t> bytes_;

  void Store(uint64_t address, const uint8_t* data, size_t count);

  friend HexImage ParseIntelHex(std::span<const uint8_t> text, HexAddressRule rule);
};

// Lines split at CR and LF; a line not starting with ':' is skipped; a zero byte ends the text;
// spaces and tabs after a record's last digit are ignored. A record is read whole or the text
// is refused: a character that is not a hexadecimal digit (either case), an odd number of
// digits, a count that does not match the line's length, a bad checksum, an extended-address
// (2, 4) or start-address (3, 5) record of the wrong shape, an end-of-file record carrying data
// or a record type Intel HEX does not define. Start addresses are checked and passed over; the
// end-of-file record ends reading and whatever follows it is ignored. A text that ends before
// its end-of-file record is refused as cut off, one without any record as not Intel HEX.
[[nodiscard]] HexImage ParseIntelHex(std::span<const uint8_t> text, HexAddressRule rule);

}  // namespace tolvarex
