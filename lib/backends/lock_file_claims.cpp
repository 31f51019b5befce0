/*
 * Claims a writer for this process by holding one file lock per key in a folder, each file named
 * by a hash of the key so that any key gives a plain file name. Claim tries the keys in order and
 * keeps each lock it takes in held_ until ReleaseAll. It returns an empty string when nothing is
 * busy, or a message naming the holder, read back from the note each holder writes into its lock
 * file.
 */
#include "backends/lock_file_claims.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/process_identity.h"
#include "base/regular_file.h"
#include "base/user_folders.h"
#include "base/wide_text.h"

namespace tolvarex::backends {
namespace {

// 64-bit FNV-1a over the key's bytes; LockFileName prints it as 16 lower-case hexadecimal digits,
// so every name is "writer-", those 16 digits and ".lock".
uint64_t Fnv1a64(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// "<pid> <program>" as the holder wrote it; the program may hold spaces.
std::string HolderOf(const std::string& lockPath) {
  base::RegularFile file = base::RegularFile::Open(lockPath);
  const auto bytes = file.is_open() ? file.ReadRest(4096) : std::nullopt;
  std::string note = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  note = note.substr(0, note.find('\n'));
  const size_t space = note.find(' ');
  // A note of "123 prog x" gives process 123 (prog x), a note of "123" alone gives process 123,
  // and an empty note or one starting with a space names no process.
  if (note.empty() || space == 0) return "writer in use by another process";
  if (space == std::string::npos) return "writer in use by process " + note;
  return "writer in use by process " + note.substr(0, space) + " (" + note.substr(space + 1) + ")";
}

}  // namespace

LockFileClaims::LockFileClaims(std::string folder) : folder_(std::move(folder)) {}

std::string LockFileClaims::LockFileName(const std::string& key) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(key)));
  return std::string("writer-") + hex + ".lock";
}

std::string LockFileClaims::Claim(const std::vector<std::string>& keys) {
  if (folder_.empty()) return {};
  std::error_code made;
  std::filesystem::create_directories(base::PathFromUtf8(folder_), made);
  for (const std::string& key : keys) {
    // A key already held is not locked twice. When a later key is busy, the keys locked earlier in
    // this call stay in held_ until ReleaseAll.
    if (held_.contains(key)) continue;
    const std::string path = base::Utf8FromPath(base::PathFromUtf8(folder_) / LockFileName(key));
    bool busy = false;
    std::error_code error;
    base::FileLock lock = base::FileLock::TryAcquire(path, &busy, &error);
    if (busy) {
      return HolderOf(path) + "; it is free again when that process ends (" + key + ")";
    }
    // A lock that cannot be taken for another reason (a read-only folder) guards nothing but
    // must not stop production: the writer goes on unclaimed under this key.
    if (!lock.held()) continue;
    lock.WriteNote(std::to_string(base::CurrentProcessId()) + " " + base::CurrentProgramName() +
                   "\n" + key + "\n");
    held_.emplace(key, std::move(lock));
  }
  return {};
}

void LockFileClaims::ReleaseAll() { held_.clear(); }

std::string WriterLockFolder() {
  const auto state = base::UserStateFolder();
  if (!state) return {};
  return base::Utf8FromPath(*state / "tolvarex" / "writer-locks");
}

}  // namespace tolvarex::backends
