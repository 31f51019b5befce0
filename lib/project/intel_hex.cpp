#include "project/intel_hex.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvarex {
namespace {

// Set in a digit's table entry for the characters that end a line or the text, so one OR over
// a record's digits tells whether the record ran into its line's end.
constexpr uint16_t kLineEnd = 0x100;

constexpr std::array<uint16_t, 256> MakeDigitTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    // Digits are not validated: any character has a value, which the line's sum then judges.
    table[c] = static_cast<uint16_t>((c & 0x0F) + ((c & 0x40) != 0 ? 9 : 0));
  }
  table['\r'] |= kLineEnd;
  table['\n'] |= kLineEnd;
  table[0] |= kLineEnd;
  return table;
}

constexpr std::array<uint16_t, 256> kDigit = MakeDigitTable();

constexpr size_t kHeaderBytes = 4;  // count, address high, address low, type
constexpr size_t kMaxRecordBytes = kHeaderBytes + 255 + 1;
// The vector decoder writes whole groups of 8 bytes.
constexpr size_t kRecordBufferBytes = kMaxRecordBytes + 8;

inline bool IsLineEnd(uint8_t c) { return (kDigit[c] & kLineEnd) != 0; }

// Decodes count + 5 bytes after the colon and their 8-bit sum. False when the line (or the
// text) ends first.
inline bool DecodeRecord(const uint8_t* p, const uint8_t* end, uint8_t* out, size_t& bytes,
                         uint8_t& sum) {
  if (end - p < 2) return false;
  const uint32_t countHi = kDigit[p[0]];
  const uint32_t countLo = kDigit[p[1]];
  if (((countHi | countLo) & kLineEnd) != 0) return false;
  bytes = kHeaderBytes + 1 + static_cast<uint8_t>((countHi << 4) + countLo);
  const size_t chars = 2 * bytes;
  const auto available = static_cast<size_t>(end - p);
  if (available < chars) return false;
#if defined(__SSE2__)
  // Sixteen digits at a time; the last group may look past the record (never past the text),
  // and what it finds there is masked off.
  if (available >= (chars + 15) / 16 * 16) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i letterBit = _mm_set1_epi8(0x40);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i evenBytes = _mm_set1_epi16(0x00FF);
    const __m128i pairIndex = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    __m128i total = zero;
    for (size_t at = 0; at < chars; at += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')),
                                                     _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
                                        _mm_cmpeq_epi8(c, zero));
      const size_t lanes = std::min<size_t>(16, chars - at);
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop)) & ((1u << lanes) - 1);
      if (mask != 0) return false;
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
  return (flags & kLineEnd) == 0;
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
  std::array<uint8_t, kRecordBufferBytes> record{};

  while (p < end) {
    const uint8_t first = *p;
    if (first == 0) break;
    if (first == '\r' || first == '\n') {
      ++p;
      continue;
    }
    if (first != ':') {
      while (p < end && !IsLineEnd(*p)) ++p;
      continue;
    }
    ++p;
    size_t bytes = 0;
    uint8_t sum = 0;
    // A line too short for its count is as broken as a bad sum: stop there as well.
    if (!DecodeRecord(p, end, record.data(), bytes, sum) || sum != 0) break;
    ++image.records;
    p += 2 * bytes;
    while (p < end && !IsLineEnd(*p)) ++p;

    const size_t count = record[0];
    const uint32_t address = (static_cast<uint32_t>(record[1]) << 8) | record[2];
    const uint8_t type = record[3];
    const uint8_t* data = record.data() + kHeaderBytes;
    if (type == 0) {
      const uint64_t at = base + address;
      image.extent = std::max(image.extent, at + count);
      image.Store(at, data, count);
    } else if (type == 2 || type == 4) {
      if (count != 2 || address != 0) continue;
      const uint32_t high =
          (rule == HexAddressRule::MapFlashAlias && data[0] == 0x08) ? 0u : data[0];
      const uint64_t value = (static_cast<uint64_t>(high) << 8) | data[1];
      base = type == 2 ? value * 16 : value * 65536;
    } else {
      break;
    }
  }
  return image;
}

}  // namespace tolvarex
