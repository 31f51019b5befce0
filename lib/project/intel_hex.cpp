#include "project/intel_hex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvarex {
namespace {

// Set in a character's table entry when it is not a hexadecimal digit, so one OR over a
// record's digits tells whether any of them was something else.
constexpr uint16_t kNotDigit = 0x100;

constexpr std::array<uint16_t, 256> MakeDigitTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = kNotDigit;
  for (unsigned c = '0'; c <= '9'; ++c) table[c] = static_cast<uint16_t>(c - '0');
  for (unsigned c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint16_t>(c - 'A' + 10);
  for (unsigned c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint16_t>(c - 'a' + 10);
  return table;
}

constexpr std::array<uint16_t, 256> kDigit = MakeDigitTable();

constexpr size_t kHeaderBytes = 4;  // count, address high, address low, type
constexpr size_t kMaxRecordBytes = kHeaderBytes + 255 + 1;
// The vector decoder writes whole groups of 8 bytes.
constexpr size_t kRecordBufferBytes = kMaxRecordBytes + 8;

inline bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n' || c == 0; }

// Decodes the bytes digit pairs at p (the caller has bounded them to one line) and their 8-bit
// sum. False when a character among them is not a hexadecimal digit. The text may go on past
// the record up to end; the vector path reads ahead there and masks off what it finds.
inline bool DecodeRecord(const uint8_t* p, const uint8_t* end, size_t bytes, uint8_t* out,
                         uint8_t& sum) {
  const size_t chars = 2 * bytes;
#if defined(__SSE2__)
  if (static_cast<size_t>(end - p) >= (chars + 15) / 16 * 16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i letterBit = _mm_set1_epi8(0x40);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i evenBytes = _mm_set1_epi16(0x00FF);
    const __m128i pairIndex = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    __m128i total = zero;
    for (size_t at = 0; at < chars; at += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      // Signed compares: bytes from 0x80 up are negative and fall below '0'.
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
      const __m128i folded = _mm_or_si128(c, caseBit);
      const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                           _mm_cmplt_epi8(folded, _mm_set1_epi8('f' + 1)));
      const size_t lanes = std::min<size_t>(16, chars - at);
      const auto valid = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
      const unsigned wanted = (1u << lanes) - 1;
      if ((valid & wanted) != wanted) return false;
      const __m128i isLetter = _mm_cmpeq_epi8(_mm_and_si128(c, letterBit), letterBit);
      const __m128i value =
          _mm_add_epi8(_mm_and_si128(c, lowNibble), _mm_and_si128(isLetter, nine));
      const __m128i high = _mm_slli_epi16(_mm_and_si128(value, evenBytes), 4);
      const __m128i low = _mm_srli_epi16(value, 8);
      const __m128i keep =
          _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(lanes / 2)), pairIndex);
      const __m128i pairs = _mm_and_si128(_mm_and_si128(_mm_add_epi16(high, low), evenBytes), keep);
      const __m128i packed = _mm_packus_epi16(pairs, zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at / 2), packed);
      total = _mm_add_epi64(total, _mm_sad_epu8(packed, zero));
    }
    sum = static_cast<uint8_t>(_mm_cvtsi128_si32(total));
    return true;
  }
#else
  (void)end;
#endif
  uint32_t flags = 0;
  uint32_t total = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const uint32_t hi = kDigit[p[2 * i]];
    const uint32_t lo = kDigit[p[2 * i + 1]];
    flags |= hi | lo;
    out[i] = static_cast<uint8_t>((hi << 4) + lo);
    total += out[i];
  }
  sum = static_cast<uint8_t>(total);
  return (flags & kNotDigit) == 0;
}

}  // namespace

void HexImage::Store(uint64_t address, const uint8_t* data, size_t count) {
  if (count == 0) return;
  if (runs_.empty() || runs_.back().address + runs_.back().length != address) {
    runs_.push_back(Run{address, bytes_.size(), 0});
  }
  runs_.back().length += count;
  bytes_.insert(bytes_.end(), data, data + count);
}

std::vector<uint8_t> HexImage::Flatten() const {
  std::vector<uint8_t> flat(static_cast<size_t>(extent), 0xFF);
  for (const Run& run : runs_) {
    std::memcpy(flat.data() + run.address, bytes_.data() + run.offset, run.length);
  }
  return flat;
}

HexImage ParseIntelHex(std::span<const uint8_t> text, HexAddressRule rule) {
  HexImage image;
  // Two digits per data byte bound what the text can carry, so this never exceeds the input.
  image.bytes_.reserve(text.size() / 2);

  const uint8_t* p = text.data();
  const uint8_t* const end = p + text.size();
  uint64_t base = 0;
  uint64_t line = 1;
  uint64_t lastRecordLine = 0;
  bool ended = false;
  std::array<uint8_t, kRecordBufferBytes> record{};

  const auto refuse = [&image](uint64_t at, std::string why) {
    HexImage refused;
    refused.records = image.records;
    refused.error = std::move(why);
    refused.errorLine = at;
    return refused;
  };

  while (p < end && !ended) {
    const uint8_t first = *p;
    if (first == 0) break;
    if (first == '\n') {
      ++line;
      ++p;
      continue;
    }
    if (first == '\r') {
      ++p;
      if (p == end || *p != '\n') ++line;
      continue;
    }
    const uint8_t* const lineEnd = std::find_if(p, end, [](uint8_t c) { return IsLineEnd(c); });
    if (first != ':') {
      p = lineEnd;
      continue;
    }
    const uint8_t* const digits = p + 1;
    const uint8_t* last = lineEnd;
    while (last > digits && (last[-1] == ' ' || last[-1] == '\t')) --last;
    const auto chars = static_cast<size_t>(last - digits);
    p = lineEnd;

    if (chars % 2 != 0) return refuse(line, "odd number of hexadecimal digits");
    if (chars < 2 || ((kDigit[digits[0]] | kDigit[digits[1]]) & kNotDigit) != 0) {
      return refuse(line, chars < 2 ? "record too short for its count"
                                    : "a character that is not a hexadecimal digit");
    }
    const size_t count = (kDigit[digits[0]] << 4) | kDigit[digits[1]];
    const size_t bytes = kHeaderBytes + count + 1;
    if (chars != 2 * bytes) {
      return refuse(line, "count of " + std::to_string(count) +
                              " data bytes does not match the line's length");
    }
    uint8_t sum = 0;
    if (!DecodeRecord(digits, end, bytes, record.data(), sum)) {
      return refuse(line, "a character that is not a hexadecimal digit");
    }
    if (sum != 0) return refuse(line, "bad checksum");
    ++image.records;
    lastRecordLine = line;

    const uint32_t address = (static_cast<uint32_t>(record[1]) << 8) | record[2];
    const uint8_t type = record[3];
    const uint8_t* data = record.data() + kHeaderBytes;
    switch (type) {
      case 0: {
        const uint64_t at = base + address;
        image.extent = std::max(image.extent, at + count);
        image.Store(at, data, count);
        break;
      }
      case 1:
        if (count != 0) return refuse(line, "end-of-file record carrying data");
        ended = true;
        break;
      case 2:
      case 4: {
        // Ignoring a misshapen one would place every later record at the wrong address.
        if (count != 2 || address != 0) {
          return refuse(line, "extended-address record of the wrong length");
        }
        const uint32_t high =
            (rule == HexAddressRule::MapFlashAlias && data[0] == 0x08) ? 0u : data[0];
        const uint64_t value = (static_cast<uint64_t>(high) << 8) | data[1];
        base = type == 2 ? value * 16 : value * 65536;
        break;
      }
      case 3:
      case 5:
        // Where execution starts is the chip's reset vector's business, not the image's; the
        // records after one still belong to the image.
        if (count != 4 || address != 0) {
          return refuse(line, "start-address record of the wrong length");
        }
        break;
      default:
        return refuse(line,
                      "record type " + std::to_string(type) + ", which Intel HEX does not define");
    }
  }
  if (!ended) {
    if (image.records == 0) return refuse(0, "no Intel HEX record");
    return refuse(lastRecordLine,
                  "the file ends after this line without an end-of-file record (cut off)");
  }
  return image;
}

}  // namespace tolvarex
