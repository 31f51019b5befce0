#pragma once
// Every report between the library and the writer, written down as it goes, so that a failure on
// a production desk can be sent in as a file and read without the desk. Wraps any bus.
//
// One line per event, the time first: milliseconds on the link's clock since the trace began.
//   <ms> open <path> vendor 0x<vid> product 0x<pid> input <length>
//   <ms> open <path> failed: <why>
//   <ms> out feature ID <id> len <n>: <hex bytes>
//   <ms> out feature ID <id> len <n> refused (<why>): <hex bytes>
//   <ms> in feature ID <id> len <n>: <hex bytes>     (the bytes the device returned)
//   <ms> in feature ID <id> refused (<why>)
//   <ms> in input ID <id> len <n>: <hex bytes>
//   <ms> in input none within <limit> ms           (only where a wait was asked)
//   <ms> in input failed (<why>)
//   <ms> close <path>
#include <functional>
#include <mutex>
#include <ostream>
#include <string_view>

#include "link/clock.h"
#include "link/hid.h"

namespace tolvarex::link {

class TracingBus final : public HidBus {
 public:
  // Lines go to out, flushed after each; out must outlive the bus and every device it opened.
  // When a line cannot be written (a full disk), onWriteFailure, when given, is called once;
  // the link goes on untraced from then on.
  TracingBus(HidBus& inner, Clock& clock, std::ostream& out,
             std::function<void()> onWriteFailure = {});

  [[nodiscard]] std::vector<HidDeviceInfo> Enumerate(uint16_t vendorId) override;
  [[nodiscard]] std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) override;
  [[nodiscard]] std::string OpenErrorText() const override { return inner_.OpenErrorText(); }
  [[nodiscard]] bool IsVirtual() const override { return inner_.IsVirtual(); }
  [[nodiscard]] std::string UnusableReason() const override { return inner_.UnusableReason(); }
  [[nodiscard]] std::vector<std::string> OwnershipKeys(const HidDeviceInfo& info) const override {
    return inner_.OwnershipKeys(info);
  }

  // One line: the time, then the text.
  void Line(std::string_view text);

 private:
  HidBus& inner_;
  Clock& clock_;
  std::ostream& out_;
  uint64_t start_;
  std::function<void()> onWriteFailure_;
  bool writeFailed_ = false;
  std::mutex mutex_;
};

}  // namespace tolvarex::link
