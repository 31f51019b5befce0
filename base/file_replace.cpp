/*
 * Builds and recognises the names of replace temporaries: a dot, the target's name, ".tmp", the
 * process number, '_' and a serial. For example, "log.txt" with process 4021 and serial 3 gives
 * ".log.txt.tmp4021_3". TemporaryOwner reverses this and returns the process number only when both
 * numbers parse in full.
 */
#include "base/file_replace.h"

#include <charconv>

namespace tolvarex::base {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp";

// Digits only, the whole text, and no more than fit.
std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string TemporaryName(std::string_view targetName, uint64_t process, uint32_t serial) {
  std::string name(1, '.');
  name.append(targetName).append(kTemporaryMark);
  name.append(std::to_string(process)).append(1, '_').append(std::to_string(serial));
  return name;
}

std::optional<uint64_t> TemporaryOwner(std::string_view entry, std::string_view targetName) {
  if (!entry.starts_with('.')) return std::nullopt;
  entry.remove_prefix(1);
  if (!entry.starts_with(targetName)) return std::nullopt;
  entry.remove_prefix(targetName.size());
  if (!entry.starts_with(kTemporaryMark)) return std::nullopt;
  entry.remove_prefix(kTemporaryMark.size());
  // After the prefix is stripped, "4021_3" is cut at its first '_'. The serial "3" must parse, and
  // the owner 4021 is returned.
  const size_t cut = entry.find('_');
  if (cut == std::string_view::npos || !Number(entry.substr(cut + 1))) return std::nullopt;
  return Number(entry.substr(0, cut));
}

}  // namespace tolvarex::base
