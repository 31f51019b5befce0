#pragma once
// The serial-number pool that every writer of a gang run draws from: one small text file, read
// and rewritten under an exclusive lock on a companion ".lock" file, each change written to a
// temporary file, flushed and renamed over the old one, so a crash at any point leaves either
// the old or the new counter and never hands one number out twice.
//
// A number is taken before any byte of it goes to a chip. It goes back to the pool only when
// the chip failed before the image went out; a chip that failed later spends it for good. A
// process killed between Take and Give/Spend leaves its number taken: lost, never reused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvarex::cli {

struct CounterState {
  uint64_t next = 0;               // first number never handed out (2^32 = pool exhausted)
  std::vector<uint32_t> returned;  // handed back, handed out again lowest first
  std::vector<uint32_t> spent;     // written into a chip that then failed
};

class SerialCounter {
 public:
  explicit SerialCounter(std::string path) : path_(std::move(path)) {}

  // The lowest returned number, else the next; a counter file that does not exist yet starts at
  // first. nullopt (with error) when the file is damaged, cannot be written, or the pool is
  // exhausted.
  std::optional<uint32_t> Take(uint32_t first, std::string* error);
  bool Give(uint32_t number, std::string* error);
  // A counter file starting at first, unless one exists (then left as it is). False (with
  // error) when it cannot be made or the one there is damaged.
  bool Create(uint32_t first, std::string* error);
  bool Spend(uint32_t number, std::string* error);
  // The counter as the file holds it now; nullopt when missing or damaged.
  [[nodiscard]] std::optional<CounterState> Read(std::string* error) const;

  // The text form of a counter, and back (nullopt for anything malformed or contradictory).
  [[nodiscard]] static std::string Format(const CounterState& state);
  [[nodiscard]] static std::optional<CounterState> Parse(const std::string& text);
  // Why the lists cannot all be true (a number twice in a list, in both lists, or at or past
  // next); empty when they can.
  [[nodiscard]] static std::string Contradiction(const CounterState& state);

 private:
  [[nodiscard]] static std::optional<CounterState> ParseFields(const std::string& text);
  template <typename Change>
  bool Update(Change change, std::string* error, bool createIfMissing, uint32_t first);

  std::string path_;
};

}  // namespace tolvarex::cli
