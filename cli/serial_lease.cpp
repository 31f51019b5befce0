/*
 * Keeps blocks of leased serial numbers, one per station and series, in a JSON file of the form
 * {"leases": [...]}, read and rewritten under a companion lock file. Take hands out the lowest
 * number left in the matching lease. When that lease is empty or missing, Take asks the refill
 * callback for a fresh number and stores the rest of its block as the new lease. Return passes a
 * lease's remaining numbers to giveBack and drops the lease only once giveBack accepts them.
 */
#include "serial_lease.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

#include "base/file_lock.h"
#include "base/file_replace.h"
#include "base/regular_file.h"
#include "base/wide_text.h"

namespace tolvarex::cli {
namespace {

constexpr uint64_t kMaxLeaseFileBytes = 4u << 20;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The file's leases, one per station and series; an empty array for a file not made yet.
std::optional<nlohmann::json> ReadLeases(const std::string& path, std::string* error) {
  std::error_code ec;
  // A missing file counts as an empty lease list, so the first Take goes straight to refill.
  if (!std::filesystem::exists(base::PathFromUtf8(path), ec)) return nlohmann::json::array();
  const base::FileContents file = base::ReadRegularFile(path, kMaxLeaseFileBytes);
  if (file.status != base::FileStatus::kOk) {
    SetError(error, path + ": cannot read the serial lease: " + file.error.message());
    return std::nullopt;
  }
  // With exceptions off, bad JSON parses to a discarded value, which the is_object check below
  // refuses.
  auto leases = nlohmann::json::parse(file.bytes.begin(), file.bytes.end(), nullptr, false);
  const auto valid = [](const nlohmann::json& l) {
    // Every entry needs all seven fields with the right types, and numbers that fit uint32_t; a
    // single bad entry refuses the whole file instead of being dropped.
    return l.is_object() && l["station"].is_string() && l["serial_series"].is_string() &&
           l["first"].is_number_unsigned() && l["last"].is_number_unsigned() &&
           l["step"].is_number_unsigned() && l["serial_text"].is_string() &&
           l["numbers"].is_array() &&
           std::all_of(l["numbers"].begin(), l["numbers"].end(), [](const nlohmann::json& n) {
             return n.is_number_unsigned() && n.get<uint64_t>() <= UINT32_MAX;
           });
  };
  if (!leases.is_object() || !leases["leases"].is_array() ||
      !std::all_of(leases["leases"].begin(), leases["leases"].end(), valid)) {
    SetError(error, path + ": the serial lease file is damaged; not guessing a number");
    return std::nullopt;
  }
  return leases["leases"];
}

bool WriteLeases(const std::string& path, const nlohmann::json& leases, std::string* error) {
  const std::string text = nlohmann::json{{"leases", leases}}.dump(1) + "\n";
  std::error_code ec;
  if (!base::ReplaceFileContents(
          path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr,
          &ec)) {
    SetError(error, path + ": cannot write the serial lease: " + ec.message());
    return false;
  }
  return true;
}

nlohmann::json* Find(nlohmann::json& leases, const std::string& station,
                     const std::string& series) {
  for (auto& l : leases) {
    if (l["station"] == station && l["serial_series"] == series) return &l;
  }
  return nullptr;
}

}  // namespace

std::optional<LeasedNumber> SerialLease::Take(const std::string& station, const std::string& series,
                                              const LeaseRefill& refill, std::string* error) {
  std::error_code lockError;
  const base::FileLock lock = base::FileLock::Acquire(path_ + ".lock", &lockError);
  if (!lock.held()) {
    SetError(error, path_ + ".lock: cannot lock: " + lockError.message());
    return std::nullopt;
  }
  auto leases = ReadLeases(path_, error);
  if (!leases) return std::nullopt;
  nlohmann::json* lease = Find(*leases, station, series);
  // A lease that still has numbers answers without calling refill.
  if (lease != nullptr && !(*lease)["numbers"].empty()) {
    auto& numbers = (*lease)["numbers"];
    // Example: numbers [107,103,105] hand out 103 and keep [107,105], along with the lease's
    // series fields.
    const auto lowest = std::min_element(numbers.begin(), numbers.end());
    LeasedNumber taken;
    taken.number = lowest->get<uint32_t>();
    taken.series.name = series;
    taken.series.first = (*lease)["first"];
    taken.series.last = (*lease)["last"];
    taken.series.step = (*lease)["step"];
    taken.series.text = (*lease)["serial_text"];
    numbers.erase(lowest);
    // The number counts as taken only once the shortened list is written; if the write fails, the
    // caller gets nullopt.
    if (!WriteLeases(path_, *leases, error)) return std::nullopt;
    return taken;
  }
  std::vector<uint32_t> rest;
  // The number refill returns is handed out at once, and what it leaves in rest becomes the
  // lease's numbers.
  auto fresh = refill(&rest);
  if (!fresh) {
    SetError(error, "");
    return std::nullopt;
  }
  nlohmann::json entry = {{"station", station},
                          {"serial_series", series},
                          {"first", fresh->series.first},
                          {"last", fresh->series.last},
                          {"step", fresh->series.step},
                          {"serial_text", fresh->series.text},
                          {"numbers", rest}};
  // An empty lease for the same station and series is replaced in place instead of gaining a
  // second entry.
  if (lease != nullptr) {
    *lease = std::move(entry);
  } else {
    leases->push_back(std::move(entry));
  }
  if (!WriteLeases(path_, *leases, error)) return std::nullopt;
  return fresh;
}

std::optional<size_t> SerialLease::Return(
    const std::string& station, const std::string& series,
    const std::function<bool(const std::vector<uint32_t>&)>& giveBack, std::string* error) {
  std::error_code lockError;
  const base::FileLock lock = base::FileLock::Acquire(path_ + ".lock", &lockError);
  if (!lock.held()) {
    SetError(error, path_ + ".lock: cannot lock: " + lockError.message());
    return std::nullopt;
  }
  auto leases = ReadLeases(path_, error);
  if (!leases) return std::nullopt;
  nlohmann::json* lease = Find(*leases, station, series);
  // A missing or empty lease is a success with zero numbers given back.
  if (lease == nullptr || (*lease)["numbers"].empty()) return 0;
  const auto numbers = (*lease)["numbers"].get<std::vector<uint32_t>>();
  // When giveBack refuses, the lease stays in the file, so its numbers are not lost.
  if (!giveBack(numbers)) {
    SetError(error, "");
    return std::nullopt;
  }
  // The lease is located again by its address, because the JSON array is erased by index.
  for (size_t i = 0; i < leases->size(); ++i) {
    if (&(*leases)[i] == lease) {
      leases->erase(i);
      break;
    }
  }
  if (!WriteLeases(path_, *leases, error)) return std::nullopt;
  return numbers.size();
}

}  // namespace tolvarex::cli
