#pragma once
// Claims on writers held as file locks in the user's state folder, one lock file per key, so
// that they die with the process that holds them (no stale claim after a kill -9).
#include <map>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "link/writer_claims.h"

namespace tolvarex::backends {

class LockFileClaims final : public link::WriterClaims {
 public:
  // Lock files go into folder (made when missing). An empty folder claims nothing: where the
  // system names no folder for the user's state, the writer goes unguarded rather than unused.
  explicit LockFileClaims(std::string folder);
  [[nodiscard]] std::string Claim(const std::vector<std::string>& keys) override;
  void ReleaseAll() override;

  // The lock file of a key in folder: a name of its own for every key, readable in a listing.
  [[nodiscard]] static std::string LockFileName(const std::string& key);

 private:
  std::string folder_;
  std::map<std::string, base::FileLock> held_;
};

// The folder the process link's claims use: "<user state folder>/tolvarex/writer-locks"; empty
// when the system names no state folder.
[[nodiscard]] std::string WriterLockFolder();

}  // namespace tolvarex::backends
