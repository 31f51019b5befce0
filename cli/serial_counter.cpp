/*
 * Keeps a serial-number pool in a three-line text file (next=, returned=, spent=) and changes it
 * only through Update. Update takes the companion lock, reads and checks the current file, applies
 * one change and replaces the whole file. Take hands out the lowest returned number before
 * advancing next, Give puts a handed-out number back, and Spend records one as used for good.
 * Read, Parse and Update all refuse a file whose fields are malformed or contradict each other, so
 * a damaged counter stops the run instead of guessing a number.
 */
#include "serial_counter.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <span>
#include <sstream>

#include "base/file_lock.h"
#include "base/file_replace.h"
#include "base/regular_file.h"
#include "base/wide_text.h"

namespace tolvarex::cli {
namespace {

// next is 64-bit so it can hold 2^32, one past the largest uint32_t, which means every number has
// been handed out.
constexpr uint64_t kExhausted = 0x100000000ull;
constexpr size_t kMaxCounterFile = 1u << 20;  // numbers lists beyond this mean a damaged file

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Parses comma-separated decimal uint32_t values; an empty text is an empty list, while an empty
// item between commas, as in "3,,4", a non-digit or a value too large for uint32_t fails the whole
// list.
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

}  // namespace

std::string SerialCounter::Format(const CounterState& state) {
  std::ostringstream out;
  // Example: next=7, returned {3,5} and no spent numbers give "next=7\nreturned=3,5\nspent=\n";
  // the empty spent line is still written because ParseFields requires all three keys.
  out << "next=" << state.next << "\nreturned=";
  for (size_t i = 0; i < state.returned.size(); ++i) out << (i ? "," : "") << state.returned[i];
  out << "\nspent=";
  for (size_t i = 0; i < state.spent.size(); ++i) out << (i ? "," : "") << state.spent[i];
  out << "\n";
  return out.str();
}

// Sorting copies leaves the state as it is and puts equal numbers next to each other for
// adjacent_find; after sorting, only the largest of each list, at back(), needs checking against
// next.
std::string SerialCounter::Contradiction(const CounterState& state) {
  std::vector<uint32_t> returned = state.returned;
  std::vector<uint32_t> spent = state.spent;
  std::sort(returned.begin(), returned.end());
  std::sort(spent.begin(), spent.end());
  // Each of these would hand one number to two chips, or one never handed out to a chip.
  if (std::adjacent_find(returned.begin(), returned.end()) != returned.end()) {
    return "a number is twice in returned";
  }
  if (std::adjacent_find(spent.begin(), spent.end()) != spent.end()) {
    return "a number is twice in spent";
  }
  if (!returned.empty() && returned.back() >= state.next) {
    return "returned number " + std::to_string(returned.back()) +
           " was never handed out (next=" + std::to_string(state.next) + ")";
  }
  if (!spent.empty() && spent.back() >= state.next) {
    return "spent number " + std::to_string(spent.back()) +
           " was never handed out (next=" + std::to_string(state.next) + ")";
  }
  std::vector<uint32_t> both;
  std::set_intersection(returned.begin(), returned.end(), spent.begin(), spent.end(),
                        std::back_inserter(both));
  if (!both.empty()) {
    return "number " + std::to_string(both.front()) + " is both returned and spent";
  }
  return {};
}

std::optional<CounterState> SerialCounter::Parse(const std::string& text) {
  auto state = ParseFields(text);
  // Parse gives no reason; Read runs the same two checks one after the other so that it can word
  // its error.
  if (!state || !Contradiction(*state).empty()) return std::nullopt;
  return state;
}

std::optional<CounterState> SerialCounter::ParseFields(const std::string& text) {
  CounterState state;
  bool haveNext = false, haveReturned = false, haveSpent = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    // Every line must be key=value, so a blank line fails the parse as well.
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    // Each key may appear only once; a repeated or unknown key fails the whole parse, as does a
    // next above 2^32.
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
  return state;
}

std::optional<CounterState> SerialCounter::Read(std::string* error) const {
  const base::FileContents file = base::ReadRegularFile(path_, kMaxCounterFile);
  switch (file.status) {
    case base::FileStatus::kOk:
      break;
    case base::FileStatus::kTooLarge:
      SetError(error, path_ + ": counter file is damaged (too large)");
      return std::nullopt;
    case base::FileStatus::kNotRegular:
      SetError(error, path_ + ": not a regular file");
      return std::nullopt;
    case base::FileStatus::kCannotOpen:
    case base::FileStatus::kReadError:
      SetError(error, path_ + ": " + file.error.message());
      return std::nullopt;
  }
  auto state = ParseFields(std::string(file.bytes.begin(), file.bytes.end()));
  if (!state) {
    SetError(error, path_ + ": counter file is damaged; not guessing a number");
    return std::nullopt;
  }
  if (const std::string why = Contradiction(*state); !why.empty()) {
    SetError(error, path_ + ": counter file is damaged (" + why + "); not guessing a number");
    return std::nullopt;
  }
  return state;
}

template <typename Change>
bool SerialCounter::Update(Change change, std::string* error, bool createIfMissing,
                           uint32_t first) {
  const std::string lockPath = path_ + ".lock";
  std::error_code lockError;
  // The lock is held until Update returns, across the read, the change and the replace, so another
  // process taking the same lock cannot act on the state between this read and this write.
  const base::FileLock lock = base::FileLock::Acquire(lockPath, &lockError);
  if (!lock.held()) {
    SetError(error, lockPath + ": cannot lock: " + lockError.message());
    return false;
  }
  CounterState state;
  std::error_code ec;
  // When there is no file, Take and Create start a new counter at first, while Give and Spend fail
  // because no number from it can have been handed out.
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
  // A change that refuses leaves the file unwritten.
  if (!change(state, error)) return false;

  const std::string text = Format(state);
  std::error_code writeError;
  if (!base::ReplaceFileContents(
          path_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr,
          &writeError)) {
    SetError(error, path_ + ": cannot replace: " + writeError.message());
    return false;
  }
  return true;
}

std::optional<uint32_t> SerialCounter::Take(uint32_t first, std::string* error) {
  uint32_t taken = 0;
  const bool ok = Update(
      [&](CounterState& s, std::string* e) {
        // Example: returned {9,4} with next=12 gives 4 and leaves returned {9}; with returned
        // empty it gives 12 and next becomes 13.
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

bool SerialCounter::Create(uint32_t first, std::string* error) {
  // The change does nothing: an existing file is read, checked and rewritten as Format prints it,
  // and a missing one is written with next=first and empty lists.
  return Update([](CounterState&, std::string*) { return true; }, error, true, first);
}

bool SerialCounter::Give(uint32_t number, std::string* error) {
  return Update(
      [&](CounterState& s, std::string* e) {
        // Only a number below next that is in neither list can come back; accepting it a second
        // time would let two chips receive it.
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
        // Unlike Give, Spend checks only that the number is below next.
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
