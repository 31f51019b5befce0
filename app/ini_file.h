#pragma once
// Settings files with the private-profile rules: case-insensitive section and key names,
// defaults for what is missing, and writes that change only the one key they set. Lines end
// with CRLF, LF or CR; a line without '=' is no key; only the first section of a name counts.
//
// The file comes from whoever could write the working folder, so it is read at most once per
// object, in time linear in its size, and not at all past kMaxFileBytes: such a file reads as
// missing, and Refusal() says why.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::app {

class IniFile {
 public:
  // Longest value a read returns; longer values are cut to this length.
  static constexpr size_t kMaxValueLength = 255;
  // Largest file read or rewritten. Real settings files are a few kilobytes; the bound keeps a
  // planted file from holding the window or its memory.
  static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 20;

  explicit IniFile(std::filesystem::path path);
  ~IniFile();
  IniFile(const IniFile& other);
  IniFile& operator=(const IniFile& other);
  IniFile(IniFile&& other) noexcept;
  IniFile& operator=(IniFile&& other) noexcept;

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
  // end of the file; every other line stays byte for byte. New lines take the file's line end;
  // a new file gets CRLF. The file is replaced through a temporary file in its folder, so a
  // failed write leaves the old file. False when the file cannot be written, or is larger than
  // kMaxFileBytes (it is then left as it is).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Why a file that is there was not read ("<path>: ..."): larger than kMaxFileBytes, not a
  // regular file, or a read error. nullopt when it was read or does not exist, which gives the
  // defaults quietly. Reads the file when no read has yet.
  [[nodiscard]] std::optional<std::string> Refusal() const;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  struct Contents;
  const Contents& Load() const;

  std::filesystem::path path_;
  // Filled by the first read, emptied by a write.
  mutable std::shared_ptr<const Contents> contents_;
};

}  // namespace tolvarex::app
