#pragma once
// Conversion between two code pages named as iconv names them ("UTF-8", "CP936"): iconv, or
// Windows' MultiByteToWideChar and WideCharToMultiByte.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::base {

// What stands for input the system would not convert: the bytes it takes and their stand-in.
struct Replacement {
  size_t length;
  std::string text;
};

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

  // All of in, with replace(rest) standing for each piece the system refuses, rest being the
  // input from that piece on. Always moves forward, by at least one byte a replacement, and
  // never past the input, whatever length a replacement claims.
  [[nodiscard]] std::string ConvertReplacing(
      std::string_view in, const std::function<Replacement(std::string_view rest)>& replace);

 private:
  struct System;  // the platform's converter
  std::unique_ptr<System> system_;
};

}  // namespace tolvarex::base
