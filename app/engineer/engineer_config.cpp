/*
 * Reads the engineer pages' settings from an IniFile. Counts are clamped to 0 through
 * kEngineerSheets. Item counts are capped by the page kind's row limit, and each item's size by
 * its longest register. Keys are built as "Sheet<n>" sections with zero-padded "ItemNN_Field" and
 * "ItemNN_BitNN" names. The Address value is parsed as hexadecimal by ParseHexNumber.
 */
#include "engineer_config.h"

#include <algorithm>
#include <cstdio>

#include "ini_file.h"

namespace tolvarex::app {
namespace {

std::string SectionOf(int sheet) { return "Sheet" + std::to_string(sheet); }

std::string ItemKey(int item, const char* field) {
  char key[32];
  // Item and bit numbers here are below 100, so "Item07_AddrOffset" fits the 32-byte buffer with
  // room to spare.
  std::snprintf(key, sizeof key, "Item%02d_%s", item, field);
  return key;
}

std::string BitKey(int item, int bit) {
  char key[32];
  std::snprintf(key, sizeof key, "Item%02d_Bit%02d", item, bit);
  return key;
}

// Clamping keeps a negative value at 0 and a large one at the limit. For example, ItemCount 12 on
// a bit page reads as 8.
int32_t Bounded(int32_t value, int32_t limit) { return std::clamp<int32_t>(value, 0, limit); }

}  // namespace

SheetKind KindOfSheet(int sheet) {
  // Any sheet number other than 2 or 3, negative ones included, is treated as a bit page.
  if (sheet == 2) return SheetKind::kRegisters;
  if (sheet == 3) return SheetKind::kBlock;
  return SheetKind::kBits;
}

int MaxItems(int sheet) { return KindOfSheet(sheet) == SheetKind::kBlock ? 1 : 8; }

int32_t MaxItemSize(int sheet) {
  switch (KindOfSheet(sheet)) {
    case SheetKind::kBits:
      return 4;
    case SheetKind::kRegisters:
      return 16;
    case SheetKind::kBlock:
      break;
  }
  return kMaxBlockBytes;
}

int ReadSheetCount(const IniFile& ini) {
  return Bounded(ini.GetInt("Main", "SheetCount", 0), kEngineerSheets);
}

std::string ReadSheetName(const IniFile& ini, int sheet) {
  return ini.GetString(SectionOf(sheet), "Name", "");
}

uint32_t ParseHexNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) i += 2;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      // Parsing stops at the first non-hex character. For example, "  0x1A2g" gives 0x1A2, and
      // text with no digits gives 0.
      break;
    }
    // The shift drops the top digit once more than eight are read. For example, "123456789" keeps
    // only 0x23456789.
    value = (value << 4) | digit;
  }
  return value;
}

EngineerSheet ReadSheet(const IniFile& ini, int sheet) {
  const std::string section = SectionOf(sheet);
  EngineerSheet result;
  result.name = ini.GetString(section, "Name", "");
  // Area and each item's AddrOffset are kept as written, without bounds.
  result.area = ini.GetInt(section, "Area", 0);
  result.address = ParseHexNumber(ini.GetString(section, "Address", ""));
  result.writeOfBytes = Bounded(ini.GetInt(section, "WriteOfBytes", 0), kMaxBlockBytes);
  result.readOfBytes = Bounded(ini.GetInt(section, "ReadOfBytes", 0), kMaxBlockBytes);
  const int count = Bounded(ini.GetInt(section, "ItemCount", 0), MaxItems(sheet));
  result.items.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    EngineerItem& item = result.items[static_cast<size_t>(i)];
    item.name = ini.GetString(section, ItemKey(i, "Name"), "");
    item.addrOffset = ini.GetInt(section, ItemKey(i, "AddrOffset"), 0);
    item.size = Bounded(ini.GetInt(section, ItemKey(i, "Size"), 0), MaxItemSize(sheet));
    // All 32 bit names are read for every item, whatever the page kind or the item's size.
    for (int b = 0; b < kRegisterBits; ++b) {
      item.bitNames[static_cast<size_t>(b)] = ini.GetString(section, BitKey(i, b), "");
    }
  }
  return result;
}

}  // namespace tolvarex::app
