#pragma once
// A HID bus whose one device replays scripted replies and records what it was sent, for the
// transfer primitives' byte-level edge cases that a well-behaved writer never produces.
#include <deque>
#include <functional>

#include "link/hid.h"

namespace tolvarex::testing {

struct ScriptedState {
  uint16_t inputReportLength = 65;
  std::vector<std::vector<uint8_t>> sent;
  std::deque<std::vector<uint8_t>> featureReplies;  // each: the bytes returned, ID first
  std::deque<std::vector<uint8_t>> inputReplies;
  std::function<void()> onSend;  // runs after each recorded feature write
  int inputReads = 0;
};

class ScriptedDevice final : public link::HidDevice {
 public:
  explicit ScriptedDevice(ScriptedState& s) : s_(s) {}
  int SendFeatureReport(std::span<const uint8_t> report) override {
    s_.sent.emplace_back(report.begin(), report.end());
    if (s_.onSend) s_.onSend();
    return static_cast<int>(report.size());
  }
  int GetFeatureReport(std::span<uint8_t> report) override {
    if (s_.featureReplies.empty()) return -1;
    auto reply = std::move(s_.featureReplies.front());
    s_.featureReplies.pop_front();
    const size_t n = std::min(reply.size(), report.size());
    std::copy_n(reply.begin(), n, report.begin());
    return static_cast<int>(n);
  }
  int ReadInputReport(std::span<uint8_t> buffer, uint32_t) override {
    ++s_.inputReads;
    if (s_.inputReplies.empty()) return 0;
    auto reply = std::move(s_.inputReplies.front());
    s_.inputReplies.pop_front();
    const size_t n = std::min(reply.size(), buffer.size());
    std::copy_n(reply.begin(), n, buffer.begin());
    return static_cast<int>(n);
  }
  [[nodiscard]] uint16_t InputReportLength() const override { return s_.inputReportLength; }

 private:
  ScriptedState& s_;
};

class ScriptedBus final : public link::HidBus {
 public:
  static constexpr uint16_t kVendor = 0x1209;
  std::vector<link::HidDeviceInfo> Enumerate(uint16_t vendorId) override {
    if (vendorId != kVendor) return {};
    return {{"scripted", kVendor, 0x0326}};
  }
  std::unique_ptr<link::HidDevice> Open(const link::HidDeviceInfo&) override {
    return std::make_unique<ScriptedDevice>(state);
  }
  ScriptedState state;
};

}  // namespace tolvarex::testing
