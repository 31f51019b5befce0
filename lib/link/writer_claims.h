#pragma once
// One writer, one owner: what keeps a second process from driving a writer while a session of
// this one has it. The link claims each writer it opens, under the keys its bus names
// (HidBus::OwnershipKeys), for the whole session, a firmware update's restarts included, and
// gives the claims up when the session closes. The claims die with their process.
#include <string>
#include <vector>

namespace tolvarex::link {

class WriterClaims {
 public:
  virtual ~WriterClaims() = default;
  WriterClaims() = default;
  WriterClaims(const WriterClaims&) = delete;
  WriterClaims& operator=(const WriterClaims&) = delete;

  // Claims every key not claimed yet, at once and without waiting. When another process holds
  // one, claims nothing more and returns why, naming that process ("writer in use by process
  // 4711 (tolvarex)"); empty when every key is this process's now.
  [[nodiscard]] virtual std::string Claim(const std::vector<std::string>& keys) = 0;
  // Gives up every claim.
  virtual void ReleaseAll() = 0;
};

}  // namespace tolvarex::link
