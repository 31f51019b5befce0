/*
 * Keeps the virtual writer's state as a checked byte block and as a file. EncodeState writes a
 * magic, then the fields little-endian with length-prefixed blocks through Writer, then an FNV-1a
 * hash of all the bytes before it. DecodeState checks the magic and the hash first. It then reads
 * the same fields in the same order through Reader, whose every read is bounds-checked, and it
 * refuses leftover bytes. LoadStateFile reads through ReadStateFile and renames aside any
 * non-empty file that does not decode. If the field order of the encoder and decoder ever differ,
 * every saved file fails to decode and is set aside.
 */
#include "sim/state_codec.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "base/wide_text.h"
#include "core/bytes.h"
#include "link/offline_record_layout.h"

namespace tolvarex::sim {

namespace {

// kMissing and kNotRegular start fresh quietly. kUnreadable leaves the file alone. Only kRead
// hands bytes on to be decoded.
enum class StateFileRead { kMissing, kNotRegular, kUnreadable, kRead };

// Reads a regular file of at most limit bytes (a larger one reads as one zero byte: damaged, not
// empty). A folder, pipe or device named as the state file is refused without waiting on it.
StateFileRead ReadStateFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                            std::string& why) {
  // Cleared first so that every path other than kRead leaves bytes empty.
  bytes.clear();
  base::RegularFile file = base::RegularFile::Open(path);
  if (file.status() == base::FileStatus::kNotRegular) {
    std::fprintf(stderr, "virtual writer: %s is not a regular file; starting fresh\n",
                 path.c_str());
    return StateFileRead::kNotRegular;
  }
  if (!file.is_open()) {
    // A missing file is an ordinary first start. Only other open errors are reported through why.
    if (file.error() == std::errc::no_such_file_or_directory) return StateFileRead::kMissing;
    why = file.error().message();
    return StateFileRead::kUnreadable;
  }
  const std::optional<uint64_t> size = file.Size();
  if (!size) {
    why = "its size cannot be read";
    return StateFileRead::kUnreadable;
  }
  // A single zero byte is not empty, so DecodeState fails on it and LoadStateFile sets the file
  // aside. An empty file would instead be ignored with no rename.
  if (*size > limit) {
    bytes.assign(1, 0);
    return StateFileRead::kRead;
  }
  // A read error or a file cut short meanwhile reads as what it is: not a whole state.
  std::optional<std::vector<uint8_t>> read = file.ReadRest(limit);
  bytes = read ? std::move(*read) : std::vector<uint8_t>(1, 0);
  return StateFileRead::kRead;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling link count as taken. On error, the returned status reads as
  // not existing.
  return std::filesystem::exists(std::filesystem::symlink_status(base::PathFromUtf8(path), ec));
}

// "<path>.corrupt", or "<path>.corrupt-N" for the first N not taken.
std::string SetAsideName(const std::string& path) {
  std::string name = path + ".corrupt";
  // Tries ".corrupt", then ".corrupt-1" and onward. The loop stops at n = 999 and returns that
  // name whether it is taken or not.
  for (int n = 1; Exists(name) && n < 1000; ++n) {
    name = path + ".corrupt-" + std::to_string(n);
  }
  return name;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(base::PathFromUtf8(from), base::PathFromUtf8(to), ec);
  return !ec;
}

// State file layout: magic, then fields little-endian, every variable part with a bounded
// length, then an FNV-1a hash of everything before it.
constexpr std::array<uint8_t, 8> kMagic{'T', 'V', 'X', 'S', 'I', 'M', 1, 0};
// 16 MiB is the bound for the flash and off-line image blocks.
constexpr uint32_t kMaxStateBlock = 16u << 20;
constexpr uint32_t kMaxSmallBlock = 4096;
constexpr uint32_t kMaxRecordBlock = link::offline_record::kReadSize;

// 32-bit FNV-1a with its standard offset basis and prime. It catches damaged or truncated files.
// The hash of no bytes is the basis itself.
uint32_t Fnv1a(std::span<const uint8_t> bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

class Writer {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  // resize makes room first, so StoreLe16 writes into the last two bytes. U32 does the same with
  // four.
  void U16(uint16_t v) {
    out.resize(out.size() + 2);
    StoreLe16(out, out.size() - 2, v);
  }
  void U32(uint32_t v) {
    out.resize(out.size() + 4);
    StoreLe32(out, out.size() - 4, v);
  }
  // A block is its size as a 4-byte length followed by the bytes themselves.
  void Block(std::span<const uint8_t> b) {
    U32(static_cast<uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> out;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = in_[at_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (!Has(2)) return false;
    v = LoadLe16(in_, at_);
    at_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = LoadLe32(in_, at_);
    at_ += 4;
    return true;
  }
  bool Block(std::vector<uint8_t>& v, uint32_t maxLength) {
    uint32_t n = 0;
    // The length is checked against maxLength before anything is copied, so a damaged length
    // cannot ask for a huge allocation.
    if (!U32(n) || n > maxLength || !Has(n)) return false;
    v.assign(in_.begin() + static_cast<ptrdiff_t>(at_),
             in_.begin() + static_cast<ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  [[nodiscard]] bool AtEnd() const { return at_ == in_.size(); }

 private:
  // Written as a subtraction so that at_ + n cannot overflow. at_ never passes the size because
  // each read checks first.
  [[nodiscard]] bool Has(size_t n) const { return n <= in_.size() - at_; }
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeState(const WriterState& state) {
  Writer w;
  w.out.assign(kMagic.begin(), kMagic.end());
  w.U32(state.firmware.version);
  w.U16(state.firmware.subVersion);
  w.U8(state.firmware.coreSupport);
  w.U8(state.chip.locked ? 1 : 0);
  w.U32(state.chip.idValue);
  w.U32(state.chip.pageSize);
  w.Block(state.chip.flash);
  w.Block(state.chip.options);
  w.U32(state.offLineImageAddress);
  w.Block(state.offLineImage);
  w.U8(state.offLineRecord ? 1 : 0);
  // An absent record still writes flag 0 and an empty block, so the layout never changes shape.
  w.Block(state.offLineRecord ? *state.offLineRecord : std::vector<uint8_t>{});
  w.U32(Fnv1a(w.out));
  return std::move(w.out);
}

std::optional<WriterState> DecodeState(std::span<const uint8_t> bytes) {
  // The file needs at least the 8-byte magic and the 4-byte hash, which is 12 bytes.
  if (bytes.size() < kMagic.size() + 4 ||
      !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    return std::nullopt;
  }
  const auto body = bytes.first(bytes.size() - 4);
  // The hash covers the magic as well, matching EncodeState, which hashed w.out after placing the
  // magic.
  if (Fnv1a(body) != LoadLe32(bytes, bytes.size() - 4)) return std::nullopt;
  Reader r(body.subspan(kMagic.size()));
  WriterState state;
  uint8_t locked = 0;
  uint8_t hasRecord = 0;
  std::vector<uint8_t> record;
  // These reads must mirror the order of EncodeState. && stops at the first short or oversized
  // read, and AtEnd refuses trailing bytes.
  const bool ok = r.U32(state.firmware.version) && r.U16(state.firmware.subVersion) &&
                  r.U8(state.firmware.coreSupport) && r.U8(locked) && r.U32(state.chip.idValue) &&
                  r.U32(state.chip.pageSize) && r.Block(state.chip.flash, kMaxStateBlock) &&
                  r.Block(state.chip.options, kMaxSmallBlock) && r.U32(state.offLineImageAddress) &&
                  r.Block(state.offLineImage, kMaxStateBlock) && r.U8(hasRecord) &&
                  r.Block(record, kMaxRecordBlock) && r.AtEnd();
  // The flags must be exactly 0 or 1, and a page size of 0 is refused.
  if (!ok || locked > 1 || hasRecord > 1 || state.chip.pageSize == 0) return std::nullopt;
  state.chip.locked = locked == 1;
  // When hasRecord is 0, the record block that was read is discarded. EncodeState writes it empty
  // in that case.
  if (hasRecord == 1) state.offLineRecord = std::move(record);
  return state;
}

bool SaveStateFile(const std::string& path, const WriterState& state) {
  return base::ReplaceFileContents(path, EncodeState(state));
}

std::optional<WriterState> LoadStateFile(const std::string& path, std::string* unreadable) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (unreadable != nullptr) unreadable->clear();
  // The limit is 48 MiB. Two full 16 MiB blocks plus the small fields stay below it, so no valid
  // state is cut short.
  switch (ReadStateFile(path, 3 * kMaxStateBlock, bytes, why)) {
    case StateFileRead::kMissing:
    case StateFileRead::kNotRegular:
      return std::nullopt;
    case StateFileRead::kUnreadable:
      if (unreadable != nullptr) *unreadable = why;
      return std::nullopt;
    case StateFileRead::kRead:
      break;
  }
  // An empty file holds nothing to lose; anything else that is not a state is kept for a look.
  std::optional<WriterState> state = DecodeState(bytes);
  // An empty file returns nullopt without a rename.
  if (state || bytes.empty()) return state;
  const std::string aside = SetAsideName(path);
  if (RenameFile(path, aside)) {
    std::fprintf(stderr, "virtual writer: %s is not a state file; kept as %s, starting fresh\n",
                 path.c_str(), aside.c_str());
  } else {
    // The rename failed, so the file is still at its path. Only the message differs.
    std::fprintf(stderr, "virtual writer: %s is not a state file; starting fresh\n", path.c_str());
  }
  return std::nullopt;
}

bool IsSpecialFile(const std::string& path) {
  // A missing path opens as not found, not as kNotRegular, so it is not special.
  return base::RegularFile::Open(path).status() == base::FileStatus::kNotRegular;
}

}  // namespace tolvarex::sim
