#pragma once
// All-or-nothing conversion between two code pages named as iconv names them ("UTF-8",
// "CP936"): iconv, or Windows' MultiByteToWideChar and WideCharToMultiByte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex {

class CodePageConverter {
 public:
  CodePageConverter(const std::string& to, const std::string& from);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // False when the system knows one of the two code pages not.
  [[nodiscard]] bool ok() const;

  // All of in converted, or nullopt when any of it is invalid or has no code in the target
  // (never a best-fit look-alike or a default character).
  [[nodiscard]] std::optional<std::string> Convert(std::string_view in);

 private:
#ifdef _WIN32
  uint32_t to_ = 0;
  uint32_t from_ = 0;
#else
  void* cd_;  // iconv_t
#endif
};

}  // namespace tolvarex
