#pragma once
// Settings files with the private-profile rules: case-insensitive section and key names,
// defaults for what is missing, and writes that change only the one key they set. Lines end
// with CRLF, LF or CR; a line without '=' is no key; only the first section of a name counts.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarex::app {

class IniFile {
 public:
  // Longest value a read returns; longer values are cut to this length.
  static constexpr size_t kMaxValueLength = 255;

  explicit IniFile(std::filesystem::path path);

  // The value (blanks around it and one pair of enclosing quotes removed), or fallback when
  // the file, the section or the key is missing. A key with an empty value gives "".
  // Trailing spaces of fallback are dropped.
  [[nodiscard]] std::string GetString(std::string_view section, std::string_view key,
                                      std::string_view fallback) const;

  // Leading blanks, an optional sign, then decimal digits up to the first other character;
  // no digits gives 0. A missing or empty value gives fallback. Overflow wraps at 32 bits.
  [[nodiscard]] int32_t GetInt(std::string_view section, std::string_view key,
                               int32_t fallback) const;

  // Replaces the key's line, adds it at the end of its section, or adds the section at the
  // end of the file; every other line stays byte for byte, whatever the file's size. New
  // lines take the file's line end; a new file gets CRLF. The file is replaced through a
  // temporary file in its folder, so a failed write leaves the old file. False when the file
  // cannot be written.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tolvarex::app
