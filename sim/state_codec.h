#pragma once
// The virtual writer's state as a block of bytes and as a file. A block or file that fails any
// check is no state: the writer starts fresh.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/writer_state.h"

namespace tolvarex::sim {

[[nodiscard]] std::vector<uint8_t> EncodeState(const WriterState& state);
// nullopt for anything EncodeState did not make: another magic, a hash that does not match, a
// block longer than its bound, a flag other than 0 or 1, a page size of 0, bytes left over.
[[nodiscard]] std::optional<WriterState> DecodeState(std::span<const uint8_t> bytes);

// Replaces the file whole, or leaves the previous one as it was.
[[nodiscard]] bool SaveStateFile(const std::string& path, const WriterState& state);
// nullopt for a missing, empty or not regular file, and for one that holds no state; such a
// file that is not empty is renamed aside ("<path>.corrupt", "<path>.corrupt-N") and said so
// on stderr. A file that is there but cannot be read (no permission, a loop of links) is left
// alone: nullopt with *unreadable saying why (cleared otherwise), so that nothing replaces it.
[[nodiscard]] std::optional<WriterState> LoadStateFile(const std::string& path,
                                                       std::string* unreadable = nullptr);
// A FIFO, device or folder stands at the path: it is never replaced by a save.
[[nodiscard]] bool IsSpecialFile(const std::string& path);

}  // namespace tolvarex::sim
