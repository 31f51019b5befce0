#include "serial_counter.h"

#ifdef _WIN32
#include "base/win_files.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "base/wide_text.h"

namespace tolvarex::cli {
namespace {

constexpr uint64_t kExhausted = 0x100000000ull;
constexpr size_t kMaxCounterFile = 1u << 20;  // numbers lists beyond this mean a damaged file

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool ParseList(std::string_view text, std::vector<uint32_t>& out) {
  while (!text.empty()) {
    const size_t comma = std::min(text.find(','), text.size());
    const std::string_view item = text.substr(0, comma);
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value, 10);
    if (item.empty() || ec != std::errc{} || end != item.data() + item.size()) return false;
    out.push_back(value);
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string SerialCounter::Format(const CounterState& state) {
  std::ostringstream out;
  out << "next=" << state.next << "\nreturned=";
  for (size_t i = 0; i < state.returned.size(); ++i) out << (i ? "," : "") << state.returned[i];
  out << "\nspent=";
  for (size_t i = 0; i < state.spent.size(); ++i) out << (i ? "," : "") << state.spent[i];
  out << "\n";
  return out.str();
}

std::optional<CounterState> SerialCounter::Parse(const std::string& text) {
  CounterState state;
  bool haveNext = false, haveReturned = false, haveSpent = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    if (key == "next" && !haveNext) {
      const auto [end, ec] =
          std::from_chars(value.data(), value.data() + value.size(), state.next, 10);
      if (value.empty() || ec != std::errc{} || end != value.data() + value.size() ||
          state.next > kExhausted) {
        return std::nullopt;
      }
      haveNext = true;
    } else if (key == "returned" && !haveReturned) {
      if (!ParseList(value, state.returned)) return std::nullopt;
      haveReturned = true;
    } else if (key == "spent" && !haveSpent) {
      if (!ParseList(value, state.spent)) return std::nullopt;
      haveSpent = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveNext || !haveReturned || !haveSpent) return std::nullopt;
  // A returned number at or past next was never handed out: the file was tampered with.
  for (const uint32_t n : state.returned) {
    if (n >= state.next) return std::nullopt;
  }
  return state;
}

std::optional<CounterState> SerialCounter::Read(std::string* error) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(base::PathFromUtf8(path_), ec);
  if (ec) {
    SetError(error, path_ + ": " + ec.message());
    return std::nullopt;
  }
  if (size > kMaxCounterFile) {
    SetError(error, path_ + ": counter file is damaged (too large)");
    return std::nullopt;
  }
#ifdef _WIN32
  const HANDLE file = base::win::OpenRegularForReading(path_);
  Fd fd(file == INVALID_HANDLE_VALUE ? -1 : base::win::DescriptorOf(file, _O_RDONLY));
#else
  Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
#endif
  if (fd.get() < 0) {
    SetError(error, Errno(path_));
    return std::nullopt;
  }
  std::string text(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd.get(), text.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  auto state = Parse(text);
  if (!state) SetError(error, path_ + ": counter file is damaged; not guessing a number");
  return state;
}

template <typename Change>
bool SerialCounter::Update(Change change, std::string* error, bool createIfMissing,
                           uint32_t first) {
  const std::string lockPath = path_ + ".lock";
#ifdef _WIN32
  // The lock goes with the handle: closing it, or the process ending, releases it.
  const HANDLE lockFile = CreateFileW(base::WideFromUtf8(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  Fd lock(lockFile == INVALID_HANDLE_VALUE ? -1 : base::win::DescriptorOf(lockFile, _O_RDWR));
  OVERLAPPED whole{};
  if (lock.get() < 0 || !LockFileEx(lockFile, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    SetError(error,
             lockPath + ": cannot lock (Windows error " + std::to_string(GetLastError()) + ")");
    return false;
  }
#else
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock.get() < 0) {
    SetError(error, Errno(lockPath));
    return false;
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      SetError(error, Errno(lockPath));
      return false;
    }
  }
#endif
  CounterState state;
  std::error_code ec;
  if (std::filesystem::exists(base::PathFromUtf8(path_), ec)) {
    auto read = Read(error);
    if (!read) return false;
    state = std::move(*read);
  } else if (createIfMissing) {
    state.next = first;
  } else {
    SetError(error, path_ + ": counter file is missing");
    return false;
  }
  if (!change(state, error)) return false;

  const std::string temp = path_ + ".tmp";
#ifdef _WIN32
  {
    const HANDLE file = CreateFileW(base::WideFromUtf8(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Fd out(file == INVALID_HANDLE_VALUE ? -1 : base::win::DescriptorOf(file, _O_WRONLY));
    if (out.get() < 0 || !WriteAll(out.get(), Format(state)) || !base::win::Flush(out.get())) {
      SetError(error,
               temp + ": cannot write (Windows error " + std::to_string(GetLastError()) + ")");
      return false;
    }
  }
  if (!base::win::MoveOver(temp, path_)) {
    SetError(error,
             path_ + ": cannot replace (Windows error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  return true;
#else
  {
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0 || !WriteAll(out.get(), Format(state)) || ::fsync(out.get()) != 0) {
      SetError(error, Errno(temp));
      return false;
    }
  }
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    SetError(error, Errno(path_));
    return false;
  }
  // The rename itself is only durable once the folder is.
  const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
  Fd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return true;
#endif
}

std::optional<uint32_t> SerialCounter::Take(uint32_t first, std::string* error) {
  uint32_t taken = 0;
  const bool ok = Update(
      [&](CounterState& s, std::string* e) {
        if (!s.returned.empty()) {
          const auto lowest = std::min_element(s.returned.begin(), s.returned.end());
          taken = *lowest;
          s.returned.erase(lowest);
          return true;
        }
        if (s.next >= kExhausted) {
          SetError(e, path_ + ": every serial number has been used");
          return false;
        }
        taken = static_cast<uint32_t>(s.next++);
        return true;
      },
      error, true, first);
  if (!ok) return std::nullopt;
  return taken;
}

bool SerialCounter::Give(uint32_t number, std::string* error) {
  return Update(
      [&](CounterState& s, std::string* e) {
        if (number >= s.next ||
            std::find(s.returned.begin(), s.returned.end(), number) != s.returned.end() ||
            std::find(s.spent.begin(), s.spent.end(), number) != s.spent.end()) {
          SetError(e, "serial number " + std::to_string(number) + " was not handed out");
          return false;
        }
        s.returned.push_back(number);
        return true;
      },
      error, false, 0);
}

bool SerialCounter::Spend(uint32_t number, std::string* error) {
  return Update(
      [&](CounterState& s, std::string* e) {
        if (number >= s.next) {
          SetError(e, "serial number " + std::to_string(number) + " was not handed out");
          return false;
        }
        s.spent.push_back(number);
        return true;
      },
      error, false, 0);
}

}  // namespace tolvarex::cli
