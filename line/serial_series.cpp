/*
 * Checks serial series and renders their serial text. Expand walks a format once, copying plain
 * characters, turning "{{" and "}}" into single braces and replacing each {n} placeholder,
 * optionally zero-padded to a width and in hexadecimal with x or X, by the number.
 * CheckSerialFormat runs the walk with no output and SerialText with no error text, so a format
 * that passes the check always renders. CheckSeries tests name, range and step before the format.
 */
#include "line/serial_series.h"

namespace tolvarex::line {
namespace {

constexpr size_t kMaxWidth = 32;
constexpr size_t kMaxFormatLength = 128;

// Expands format into out (when given); false with error at the first malformed brace. One
// walk serves both checking and rendering, so they cannot disagree about a format.
bool Expand(std::string_view format, uint32_t number, std::string* out, std::string* error) {
  // Positions count from 1 and point at the opening brace of a bad placeholder: "a{x}" reports
  // character 2.
  auto fail = [&](size_t at, const char* what) {
    if (error)
      *error =
          "serial text format: " + std::string(what) + " at character " + std::to_string(at + 1);
    return false;
  };
  // The message's 128 must follow kMaxFormatLength.
  if (format.size() > kMaxFormatLength) {
    if (error) *error = "serial text format: longer than 128 characters";
    return false;
  }
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '}') {
      if (i + 1 < format.size() && format[i + 1] == '}') {
        if (out) out->push_back('}');
        ++i;
        continue;
      }
      return fail(i, "a lone '}' (write '}}' for a brace)");
    }
    if (c != '{') {
      if (out) out->push_back(c);
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '{') {
      if (out) out->push_back('{');
      ++i;
      continue;
    }
    const size_t close = format.find('}', i);
    if (close == std::string_view::npos) return fail(i, "a '{' without its '}'");
    const std::string_view inside = format.substr(i + 1, close - i - 1);
    if (inside.empty() || inside[0] != 'n') {
      return fail(i, "an unknown placeholder (only {n} is known)");
    }
    size_t width = 0;
    char base = 'd';
    if (inside.size() > 1) {
      if (inside[1] != ':') return fail(i, "an unknown placeholder (only {n} is known)");
      std::string_view spec = inside.substr(2);
      if (!spec.empty() && (spec.back() == 'X' || spec.back() == 'x')) {
        base = spec.back();
        spec.remove_suffix(1);
      }
      // "{n:}" fails here, while "{n:x}" passes with no padding.
      if (spec.empty() && base == 'd') return fail(i, "an empty {n:} placeholder");
      for (char digit : spec) {
        if (digit < '0' || digit > '9') return fail(i, "a width that is not a number");
        width = width * 10 + static_cast<size_t>(digit - '0');
        // Tested after each digit, so a long run of digits cannot overflow width; "{n:032}" is
        // allowed, "{n:33}" fails.
        if (width > kMaxWidth) return fail(i, "a width above 32");
      }
      // Zeros alone, as in "{n:0}" or "{n:00x}", give no width and are refused.
      if (!spec.empty() && width == 0) return fail(i, "a width of 0");
    }
    // Example: "SN-{n:6X}" with 300, which is 0x12C, renders as "SN-00012C".
    if (out) {
      std::string digits;
      if (base == 'd') {
        digits = std::to_string(number);
      } else {
        const char* hex = base == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        uint32_t rest = number;
        // A do-while, so 0 still yields the digit "0".
        do {
          digits.insert(digits.begin(), hex[rest & 0xF]);
          rest >>= 4;
        } while (rest != 0);
      }
      // Width is a minimum: 70000 under {n:4} stays "70000".
      if (digits.size() < width) out->append(width - digits.size(), '0');
      out->append(digits);
    }
    // Jumps to the closing brace; the loop's ++i steps past it.
    i = close;
  }
  return true;
}

}  // namespace

bool IsSeriesName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // The first character must be a letter or digit, later ones may also be '_', '.' or '-': "A-1"
    // passes, "-A1" fails.
    if (!alnum && (i == 0 || (c != '_' && c != '.' && c != '-'))) return false;
  }
  return true;
}

bool CheckSeries(const SerialSeries& series, std::string* error) {
  if (!IsSeriesName(series.name)) {
    *error =
        "a serial series name is 1 to 64 letters, digits, '_', '.' or '-', starting with a "
        "letter or digit";
    return false;
  }
  // Equal first and last numbers make a one-number series.
  if (series.last < series.first) {
    *error = "serial series " + series.name + ": its last number is below its first";
    return false;
  }
  if (series.step == 0) {
    *error = "serial series " + series.name + ": its step is 0";
    return false;
  }
  return CheckSerialFormat(series.text, error);
}

bool CheckSerialFormat(std::string_view format, std::string* error) {
  return Expand(format, 0, nullptr, error);
}

std::optional<std::string> SerialText(const SerialSeries& series, uint32_t number) {
  std::string text;
  if (!Expand(series.text.empty() ? std::string_view("{n}") : std::string_view(series.text), number,
              &text, nullptr)) {
    return std::nullopt;
  }
  return text;
}

}  // namespace tolvarex::line
