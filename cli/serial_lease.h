#pragma once
// A station's lease of serial numbers from the line server (--serial-lease N): a block drawn at
// once and kept in a file beside the production record, so that chips go on getting numbers
// while the server is briefly away. The file is read and rewritten under a lock, each change
// replacing it whole, so the writers of a gang never take one number twice and a crash leaves
// the old or the new lease. A number leaves the file before its chip is written: a crash after
// that leaves it leased on the server and never used again, as a killed run's drawn number.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "line_client.h"

namespace tolvarex::cli {

struct LeasedNumber {
  LineSeries series;  // as the server described it when the block was drawn
  uint32_t number = 0;
};

// A fresh block from the server: the series and its numbers, ascending; nullopt when it could
// not be had (why is the caller's to tell).
using LeaseRefill = std::function<std::optional<LeasedNumber>(std::vector<uint32_t>* rest)>;

class SerialLease {
 public:
  // The lease file that goes with a production record.
  explicit SerialLease(const std::string& recordPath) : path_(recordPath + ".serial-lease") {}

  [[nodiscard]] const std::string& Path() const { return path_; }

  // The lowest number station holds of series; when it holds none, refill is called under the
  // lock for a new block, whose first number is taken and the rest kept. nullopt with error when
  // the file is damaged or cannot be written, or refill had none (error empty then).
  std::optional<LeasedNumber> Take(const std::string& station, const std::string& series,
                                   const LeaseRefill& refill, std::string* error);

  // The numbers station holds of series, handed to giveBack under the lock and removed from the
  // file only when it succeeds. The count given back; nullopt with error otherwise.
  std::optional<size_t> Return(const std::string& station, const std::string& series,
                               const std::function<bool(const std::vector<uint32_t>&)>& giveBack,
                               std::string* error);

 private:
  std::string path_;
};

}  // namespace tolvarex::cli
