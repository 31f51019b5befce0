#include "ini_file.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace tolvarex::app {
namespace {

// Settings files are a few hundred bytes; anything past this is not read.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

struct Line {
  std::string text;     // without its line break
  std::string newline;  // "\r\n", "\n" or "" for the last line
};

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::string data(static_cast<size_t>(std::min<std::streamoff>(size, kMaxFileBytes)), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

std::vector<Line> SplitLines(const std::string& data) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < data.size()) {
    const size_t lf = data.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back({data.substr(start), ""});
      break;
    }
    const bool crlf = lf > start && data[lf - 1] == '\r';
    lines.push_back({data.substr(start, lf - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
    start = lf + 1;
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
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
  std::string_view value;
};

std::optional<Entry> EntryOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return Entry{line, {}};
  return Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Index of the key's line inside the section, the section's last non-blank line, and whether
// the section exists at all.
struct Location {
  std::optional<size_t> keyLine;
  std::optional<size_t> sectionLastLine;
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location where;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i].text)) {
      inSection = SameName(*name, section);
      if (inSection && !where.sectionLastLine) where.sectionLastLine = i;
      continue;
    }
    if (!inSection) continue;
    if (!Trim(lines[i].text).empty()) where.sectionLastLine = i;
    if (auto entry = EntryOf(lines[i].text); entry && SameName(entry->key, key) && !where.keyLine) {
      where.keyLine = i;
    }
  }
  return where;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  std::string result(fallback);
  if (const auto data = ReadFileBytes(path_)) {
    const std::vector<Line> lines = SplitLines(*data);
    if (const Location where = Find(lines, section, key); where.keyLine) {
      std::string_view value = EntryOf(lines[*where.keyLine].text)->value;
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
  const std::string data = ReadFileBytes(path_).value_or(std::string());
  std::vector<Line> lines = SplitLines(data);
  const std::string newline = data.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string entry(key);
  entry.append(1, '=').append(value);

  const Location where = Find(lines, section, key);
  if (where.keyLine) {
    lines[*where.keyLine].text = entry;
  } else {
    if (!lines.empty() && lines.back().newline.empty()) lines.back().newline = newline;
    if (where.sectionLastLine) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*where.sectionLastLine + 1),
                   Line{entry, newline});
    } else {
      std::string header(1, '[');
      header.append(section).push_back(']');
      lines.push_back({header, newline});
      lines.push_back({entry, newline});
    }
  }

  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const Line& line : lines) out << line.text << line.newline;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace tolvarex::app
