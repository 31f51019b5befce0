#pragma once
// What "Engineer.ini" says about the engineer window and its four pages, cut to what the pages
// can show: a file cannot make a page allocate more than kMaxBlockBytes or index past its rows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarex::app {

class IniFile;

inline constexpr const char* kEngineerIniPath = ".//Engineer.ini";
inline constexpr int kEngineerSheets = 4;
inline constexpr int kRegisterBits = 32;
// Largest read or write block, and largest register of the block page.
inline constexpr int32_t kMaxBlockBytes = 1 << 20;

// Pages 0 and 1 show registers bit by bit, page 2 as bytes with a chip ID, page 3 one block.
enum class SheetKind { kBits, kRegisters, kBlock };

[[nodiscard]] SheetKind KindOfSheet(int sheet);
// Rows of the page: 8, or 1 on the block page.
[[nodiscard]] int MaxItems(int sheet);
// Longest register: 4 bytes on the bit pages, 16 on page 2, kMaxBlockBytes on the block page.
[[nodiscard]] int32_t MaxItemSize(int sheet);

struct EngineerItem {
  std::string name;
  int32_t addrOffset = 0;  // as written; the block layout checks where it lands
  int32_t size = 0;        // 0 to MaxItemSize
  std::array<std::string, kRegisterBits> bitNames;  // "" = bit not in use
};

struct EngineerSheet {
  std::string name;
  int32_t area = 0;
  uint32_t address = 0;
  int32_t writeOfBytes = 0;         // 0 to kMaxBlockBytes
  int32_t readOfBytes = 0;          // 0 to kMaxBlockBytes
  std::vector<EngineerItem> items;  // at most MaxItems
};

// "SheetCount" of "Main", 0 to 4.
[[nodiscard]] int ReadSheetCount(const IniFile& ini);
// "Name" of "Sheet<n>", at most 255 characters.
[[nodiscard]] std::string ReadSheetName(const IniFile& ini, int sheet);
// Everything of "Sheet<n>"; negative counts and sizes read as 0, larger ones as the limit.
[[nodiscard]] EngineerSheet ReadSheet(const IniFile& ini, int sheet);

// Hexadecimal digits after blanks and an optional "0x", up to the first other character;
// wraps at 32 bits.
[[nodiscard]] uint32_t ParseHexNumber(const std::string& text);

}  // namespace tolvarex::app
