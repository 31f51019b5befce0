#include "ini_file.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <system_error>

#include "base/file_replace.h"
#include "base/wide_text.h"

namespace tolvarex::app {
namespace {

// Reads a file one line at a time, so files of any size are read in constant memory apart
// from the longest line. CR, LF and CRLF all end a line: engineers edit these files with
// whatever Windows editor is at hand.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : buf_(*in.rdbuf()) {}

  // The next line without its end, and the end ("\r\n", "\n", "\r" or "" at end of file).
  // A read error ends the file and sets Failed().
  bool Next(std::string& text, std::string& end) {
    try {
      return NextLine(text, end);
    } catch (const std::exception&) {  // libstdc++'s file buffer throws on a read error
      failed_ = true;
      return false;
    }
  }

  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  bool NextLine(std::string& text, std::string& end) {
    text.clear();
    end.clear();
    using Traits = std::streambuf::traits_type;
    for (;;) {
      const Traits::int_type c = buf_.sbumpc();
      if (Traits::eq_int_type(c, Traits::eof())) return !text.empty();
      if (c == '\n') {
        end = "\n";
        return true;
      }
      if (c == '\r') {
        if (buf_.sgetc() == '\n') {
          buf_.sbumpc();
          end = "\r\n";
        } else {
          end = "\r";
        }
        return true;
      }
      text.push_back(Traits::to_char_type(c));
    }
  }

  std::streambuf& buf_;
  bool failed_ = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct Entry {
  std::string_view key;
  std::optional<std::string_view> value;
};

// A line without '=' is a name without a value: a read gives the default for it, and a
// write gives it a value, as Windows does.
std::optional<Entry> EntryOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return Entry{line, std::nullopt};
  return Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// What a lookup or a write needs to know about the file. Only the first section with the
// name counts, as with Windows: a later copy is neither read nor written.
struct Location {
  std::optional<size_t> keyLine;
  std::string keyName;  // as the file spells it
  std::optional<std::string> value;
  // The section's last non-blank line (its header when it has no other line).
  std::optional<size_t> sectionLastLine;
  std::string firstEnd;  // the file's first line end, "" when it has none
  size_t lineCount = 0;
  bool failed = false;
};

Location Find(std::istream& in, std::string_view section, std::string_view key, bool whole) {
  Location where;
  LineReader reader(in);
  std::string text;
  std::string end;
  enum class State { kBefore, kInside, kAfter } state = State::kBefore;
  for (size_t i = 0; reader.Next(text, end); ++i) {
    where.lineCount = i + 1;
    if (where.firstEnd.empty()) where.firstEnd = end;
    if (state == State::kAfter) {
      if (!whole) break;
      continue;
    }
    if (auto name = SectionOf(text)) {
      if (state == State::kInside) {
        state = State::kAfter;
      } else if (SameName(*name, section)) {
        state = State::kInside;
        where.sectionLastLine = i;
      }
      continue;
    }
    if (state != State::kInside) continue;
    if (!Trim(text).empty()) where.sectionLastLine = i;
    if (where.keyLine) continue;
    if (auto entry = EntryOf(text); entry && SameName(entry->key, key)) {
      where.keyLine = i;
      where.keyName.assign(entry->key);
      if (entry->value) where.value.emplace(*entry->value);
    }
  }
  where.failed = reader.Failed();
  return where;
}

// Windows drops trailing spaces from the caller's default.
std::string_view TrimDefault(std::string_view fallback) {
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return fallback;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  std::string result(TrimDefault(fallback));
  std::error_code error;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path_, error)) in.open(path_, std::ios::binary);
  if (in) {
    if (const Location where = Find(in, section, key, false); where.value) {
      std::string_view value = *where.value;
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      result.assign(value);
    }
  }
  if (result.size() > kMaxValueLength) result.resize(kMaxValueLength);
  return result;
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
  const std::string text = GetString(section, key, "");
  if (text.empty()) return fallback;
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  uint32_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::error_code error;
  // Writing through a link changes the file it names, not the link.
  std::filesystem::path target = path_;
  if (std::filesystem::is_symlink(path_, error)) {
    target = std::filesystem::canonical(path_, error);
    if (error) return false;
  }
  const bool exists = std::filesystem::exists(target, error);
  if (error) return false;
  if (exists && !std::filesystem::is_regular_file(target, error)) return false;

  Location where;
  if (exists) {
    std::ifstream in(target, std::ios::binary);
    if (!in) return false;
    where = Find(in, section, key, true);
    if (where.failed) return false;
  }
  // New files get Windows line ends; an existing file keeps the one it uses.
  const std::string newline = where.firstEnd.empty() ? "\r\n" : where.firstEnd;

  std::string entry = where.keyLine ? where.keyName : std::string(key);
  entry.append(1, '=').append(value);

  std::string out;
  bool ok = true;
  auto put = [&](std::string_view bytes) { out.append(bytes); };

  if (exists) {
    std::ifstream in(target, std::ios::binary);
    ok = static_cast<bool>(in);
    LineReader reader(in);
    std::string text;
    std::string end;
    for (size_t i = 0; ok && reader.Next(text, end); ++i) {
      put(i == where.keyLine ? std::string_view(entry) : std::string_view(text));
      const bool last = i + 1 == where.lineCount;
      if (!where.keyLine && (i == where.sectionLastLine || (!where.sectionLastLine && last))) {
        put(end.empty() ? newline : end);
        if (!where.sectionLastLine) put("[" + std::string(section) + "]" + newline);
        put(entry);
        if (end.empty()) end = newline;
      }
      put(end);
    }
    if (reader.Failed()) ok = false;
  }
  if (!exists || (where.lineCount == 0 && !where.keyLine)) {
    put("[" + std::string(section) + "]" + newline + entry + newline);
  }

  // Replaced whole, keeping the file's permissions: a crash or a full disk leaves the settings
  // as they were.
  return ok && base::ReplaceFileContents(
                   base::Utf8FromPath(target),
                   std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
}

}  // namespace tolvarex::app
