#include "ini_file.h"

#include <cerrno>
#include <span>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "base/wide_text.h"

namespace tolvarex::app {
namespace {

// Walks the lines of a file held in memory. CR, LF and CRLF all end a line: engineers edit
// these files with whatever Windows editor is at hand.
class LineCursor {
 public:
  explicit LineCursor(std::string_view bytes) : rest_(bytes) {}

  // The next line without its end, and the end ("\r\n", "\n", "\r" or "" at end of file).
  bool Next(std::string_view& text, std::string_view& end) {
    if (rest_.empty()) return false;
    const size_t stop = rest_.find_first_of("\r\n");
    if (stop == std::string_view::npos) {
      text = rest_;
      end = {};
      rest_ = {};
      return true;
    }
    const size_t endLength =
        rest_[stop] == '\r' && stop + 1 < rest_.size() && rest_[stop + 1] == '\n' ? 2 : 1;
    text = rest_.substr(0, stop);
    end = rest_.substr(stop, endLength);
    rest_.remove_prefix(stop + endLength);
    return true;
  }

 private:
  std::string_view rest_;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string Lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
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
};

Location Find(std::string_view bytes, std::string_view section, std::string_view key) {
  Location where;
  LineCursor lines(bytes);
  std::string_view text;
  std::string_view end;
  enum class State { kBefore, kInside, kAfter } state = State::kBefore;
  for (size_t i = 0; lines.Next(text, end); ++i) {
    where.lineCount = i + 1;
    if (where.firstEnd.empty()) where.firstEnd = end;
    if (state == State::kAfter) continue;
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
  return where;
}

// Windows drops trailing spaces from the caller's default.
std::string_view TrimDefault(std::string_view fallback) {
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return fallback;
}

}  // namespace

// What one read of the file found: its bytes, and for the first section of each name the first
// line of each key, looked up by their lower-case names, so that a reader asking for a thousand
// keys scans the file once.
struct IniFile::Contents {
  std::string bytes;
  // nullopt for a name without '=': a read gives the default for it, as Windows does.
  using Keys = std::unordered_map<std::string, std::optional<std::string_view>>;
  std::unordered_map<std::string, Keys> sections;
  std::optional<std::string> refusal;
};

namespace {

std::string RefusalText(const std::filesystem::path& path, const base::FileContents& read) {
  std::string why;
  switch (read.status) {
    case base::FileStatus::kTooLarge:
      why = "larger than " + std::to_string(IniFile::kMaxFileBytes) + " bytes";
      break;
    case base::FileStatus::kNotRegular:
      why = "not a regular file";
      break;
    case base::FileStatus::kOk:
    case base::FileStatus::kCannotOpen:
    case base::FileStatus::kReadError:
      why = read.error ? read.error.message() : std::string("read error");
      break;
  }
  return path.string() + ": " + why + "; not read, defaults used";
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}
IniFile::~IniFile() = default;
IniFile::IniFile(const IniFile& other) = default;
IniFile& IniFile::operator=(const IniFile& other) = default;
IniFile::IniFile(IniFile&& other) noexcept = default;
IniFile& IniFile::operator=(IniFile&& other) noexcept = default;

const IniFile::Contents& IniFile::Load() const {
  if (contents_) return *contents_;
  auto contents = std::make_shared<Contents>();
  base::FileContents read = base::ReadRegularFile(base::Utf8FromPath(path_), kMaxFileBytes);
  const bool missing = read.status == base::FileStatus::kCannotOpen &&
                       (read.error == std::errc::no_such_file_or_directory ||
                        read.error == std::errc::not_a_directory);
  if (read.status == base::FileStatus::kOk) {
    contents->bytes.assign(read.bytes.begin(), read.bytes.end());
  } else if (!missing) {
    contents->refusal = RefusalText(path_, read);
  }
  read.bytes = {};

  Contents::Keys* current = nullptr;
  LineCursor lines(contents->bytes);
  std::string_view text;
  std::string_view end;
  while (lines.Next(text, end)) {
    if (const auto name = SectionOf(text)) {
      // A later section of a name already seen is neither read nor written.
      auto [where, fresh] = contents->sections.try_emplace(Lower(*name));
      current = fresh ? &where->second : nullptr;
      continue;
    }
    if (current == nullptr) continue;
    if (const auto entry = EntryOf(text)) current->try_emplace(Lower(entry->key), entry->value);
  }
  contents_ = std::move(contents);
  return *contents_;
}

std::optional<std::string> IniFile::Refusal() const { return Load().refusal; }

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  std::string result(TrimDefault(fallback));
  const Contents& contents = Load();
  if (const auto keys = contents.sections.find(Lower(section)); keys != contents.sections.end()) {
    if (const auto found = keys->second.find(Lower(key));
        found != keys->second.end() && found->second) {
      std::string_view value = *found->second;
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      result.assign(value.substr(0, kMaxValueLength));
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
  contents_.reset();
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

  std::string old;
  if (exists) {
    base::FileContents read = base::ReadRegularFile(base::Utf8FromPath(target), kMaxFileBytes);
    if (read.status != base::FileStatus::kOk) return false;
    old.assign(read.bytes.begin(), read.bytes.end());
  }
  const Location where = Find(old, section, key);
  // New files get Windows line ends; an existing file keeps the one it uses.
  const std::string newline = where.firstEnd.empty() ? "\r\n" : where.firstEnd;

  std::string entry = where.keyLine ? where.keyName : std::string(key);
  entry.append(1, '=').append(value);

  std::string out;
  out.reserve(old.size() + entry.size() + section.size() + 8);
  auto put = [&out](std::string_view bytes) { out.append(bytes); };

  LineCursor lines(old);
  std::string_view text;
  std::string_view end;
  for (size_t i = 0; lines.Next(text, end); ++i) {
    put(i == where.keyLine ? std::string_view(entry) : text);
    const bool last = i + 1 == where.lineCount;
    if (!where.keyLine && (i == where.sectionLastLine || (!where.sectionLastLine && last))) {
      put(end.empty() ? std::string_view(newline) : end);
      if (!where.sectionLastLine) put("[" + std::string(section) + "]" + newline);
      put(entry);
      if (end.empty()) end = newline;
    }
    put(end);
  }
  if (!exists || (where.lineCount == 0 && !where.keyLine)) {
    put("[" + std::string(section) + "]" + newline + entry + newline);
  }

  // Replaced whole, keeping the file's permissions: a crash or a full disk leaves the settings
  // as they were.
  return base::ReplaceFileContents(
      base::Utf8FromPath(target),
      std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
}

}  // namespace tolvarex::app
