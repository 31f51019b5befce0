/*
 * Holds the constant part table and turns its rows into the program's BodyInfo view. Every row
 * comes from MakeRow with one shared set of option groups and bits, so the rows differ only in
 * name and part code. Rows are looked up by table index through PartAt, or by the first matching
 * code through FindPartByCode. FillBodyInfo copies names, sizes and descriptions first. Then, for
 * the format option_words maps, it parses the row's default option string with DefaultOptionWords
 * and reads each group's and box's default out of those words.
 */
#include "core/catalogue.h"

#include <cctype>

#include "core/option_words.h"

namespace tolvarex {
namespace {

// Filler entries with a zero mask: option_words skips them, and FillBodyInfo leaves their defaults
// unset.
constexpr PartGroup kNoGroup{"NA", 0, 0, "NA"};
constexpr PartBit kNoBit{"NA", 0, 0, 0, "NA"};

// Only group 0 describes a real field: word 1 under mask 0x000FFFFF, so its value is the low 20
// bits of that word.
constexpr std::array<PartGroup, 4> kGroups{{
    {"IWDG_CNT", 1, 0x000FFFFF, "0xFFFFF,0xFFFFE"},
    kNoGroup,
    kNoGroup,
    kNoGroup,
}};

// SWDP lives in word 0 and the three IWDG bits in word 1; LinkedGroup is 0 for every entry here.
constexpr std::array<PartBit, 8> kBits{{
    {"SWDP", 0, 0x00000001, 0, "SWD protect bit\nChecked : Protected\nUnchecked : Unprotected"},
    {"IWDGMODE", 1, 0x10000000, 0,
     "IWDG Mode configuratin bit\nChecked : Reset method\nUnchecked : Interrupt method"},
    {"IWDGINTMASK", 1, 0x20000000, 0,
     "IWDG interrupt mask bit\nChecked : IWDG do not mask interrupt\nUnchecked : IWDG mask "
     "interrupt"},
    {"IWDGON", 1, 0x80000000, 0,
     "IWDGON configuration bit\nChecked : Hardware Non-automatic start IWDG\nUnchecked : Hardware "
     "automatic start IWDG"},
    kNoBit,
    kNoBit,
    kNoBit,
    kNoBit,
}};

// OptionWordCount 2 matches the two tokens of the shared default string, and OptionFormat 0x10 is
// the only format ComposesOptionWords accepts.
constexpr PartRow MakeRow(const char* name, uint16_t code) {
  return PartRow{name,
                 1,
                 0,
                 code,
                 {0x19, 0x8C, 0x00, 0x01},
                 0xFF,
                 kOptionFormat10,
                 65536,
                 256,
                 3010,
                 0,
                 2,
                 "0xFFFFFFFF,\t0xFFFFFFFF",
                 kGroups,
                 kBits};
}

constexpr std::array<PartRow, kPartCount> kRows{{
    MakeRow("TQ47R210B4E2", 0x002B),
    MakeRow("TQ47R210A4E2", 0x002C),
    MakeRow("TQ47R210B4D2", 0x002C),
    MakeRow("TQ47R210A4C2", 0x002C),
}};

// Returns -1 for any character that is not a hexadecimal digit, which ends a token in
// DefaultOptionWords.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::array<PartRow, kPartCount>& PartRows() { return kRows; }

const PartRow* PartAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= kRows.size()) return nullptr;
  return &kRows[static_cast<size_t>(index)];
}

std::optional<int32_t> FindPartByCode(uint16_t code) {
  for (size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].PartCode == code) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

std::vector<uint32_t> DefaultOptionWords(const PartRow& row) {
  std::vector<uint32_t> words(row.OptionWordCount, 0);
  const char* p = row.DefaultOptions;
  // Traced on "0xFFFFFFFF,\t0xFFFFFFFF": the first pass reads 0xFFFFFFFF and steps past the comma,
  // the second skips the tab and reads 0xFFFFFFFF again. A null or shorter string leaves the
  // remaining words at 0.
  for (uint32_t k = 0; k < row.OptionWordCount && p != nullptr && *p != '\0'; ++k) {
    while (*p == ' ' || *p == '\t') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint32_t value = 0;
    // Digits are shifted in four bits at a time, so a token longer than eight digits keeps only
    // its last eight.
    for (int d; (d = HexDigit(*p)) >= 0; ++p) value = (value << 4) | static_cast<uint32_t>(d);
    words[k] = value;
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  return words;
}

void FillBodyInfo(const PartRow& row, BodyInfo& out) {
  // Reset first, so fields this row does not set hold BodyInfo's own initial values.
  out = BodyInfo{};
  out.Name = row.Name;
  out.SeriesMask = row.SeriesMask;
  out.FlashSize = row.FlashSize;
  out.PageSize = row.PageSize;
  out.AskCustomerString = row.AskCustomerString;
  for (size_t g = 0; g < row.Groups.size(); ++g) {
    out.Groups[g].GroupName = row.Groups[g].Name;
    out.Groups[g].ItemList = row.Groups[g].ItemList;
  }
  for (size_t k = 0; k < row.Bits.size(); ++k) {
    out.Bits[k].BitName = row.Bits[k].Name;
    out.Bits[k].LinkedGroup = row.Bits[k].LinkedGroup;
    out.Bits[k].Tooltip = row.Bits[k].Tooltip;
  }
  // Outside format 0x10 the default group values and boxes stay as the reset left them.
  if (!ComposesOptionWords(row)) return;
  const std::vector<uint32_t> words = DefaultOptionWords(row);
  for (size_t g = 0; g < row.Groups.size(); ++g) {
    out.Groups[g].DefaultValue = GroupValueOf(row.Groups[g], words);
  }
  for (size_t k = 0; k < row.Bits.size(); ++k) {
    // Traced for SWDP: word 0 defaults to 0xFFFFFFFF, its mask bit is set, so the box starts
    // unchecked.
    if (row.Bits[k].Mask != 0) out.Bits[k].DefaultChecked = BoxChecked(row.Bits[k], words) ? 1 : 0;
  }
}

}  // namespace tolvarex
