/*
 * Wraps another HidBus so each device it opens is a TracingDevice, which forwards every call to
 * the real device and writes one line per transfer through TracingBus::Line. Enumeration and the
 * other queries pass straight through and write nothing; only Open, the three report transfers and
 * a device's destruction produce lines. Line stamps each line with milliseconds since the bus was
 * built, takes a mutex so devices on several threads do not mix their text, flushes each line, and
 * after the first failed write stays silent for good. Each device keeps a reference to its bus, so
 * the bus has to outlive it.
 */
#include "link/tracing_bus.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tolvarex::link {
namespace {

// Upper-case digit pairs with one space between them and none at the end, so {0x0A, 0xF3} gives
// "0A F3" and an empty span gives "". Three characters per byte covers each pair and its
// separator.
std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::string Hex4(uint16_t value) {
  char text[8];
  // Eight characters hold "0x", four hex digits and the terminator; a uint16_t never needs more
  // than four digits.
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// A refusal line always carries some reason, even when the device gives no error text.
std::string Why(const HidDevice& device) {
  const std::string why = device.LastErrorText();
  return why.empty() ? "no reason given" : why;
}

class TracingDevice final : public HidDevice {
 public:
  TracingDevice(TracingBus& bus, std::unique_ptr<HidDevice> inner, std::string path)
      : bus_(bus), inner_(std::move(inner)), path_(std::move(path)) {}
  // The destructor body runs before inner_ is destroyed, so the close line is written before the
  // real device is closed.
  ~TracingDevice() override { bus_.Line("close " + path_); }

  int SendFeatureReport(std::span<const uint8_t> report) override {
    // The call comes first, so the line records its outcome; the hex shown is what was asked to go
    // out, refused or not.
    const int sent = inner_->SendFeatureReport(report);
    std::string line = "out feature ID " + Id(report) + " len " + std::to_string(report.size());
    if (sent < 0) line += " refused (" + Why(*inner_) + ")";
    bus_.Line(line + ": " + Hex(report));
    return sent;
  }

  int GetFeatureReport(std::span<uint8_t> report) override {
    // The ID is taken before the call, because the device fills the whole buffer, byte 0 included.
    const std::string id = Id(report);
    const int got = inner_->GetFeatureReport(report);
    if (got < 0) {
      bus_.Line("in feature ID " + id + " refused (" + Why(*inner_) + ")");
    } else {
      // Clamped to the buffer so an inner device that reports more than it could have written
      // never makes Hex read past the span; the len field still shows the count as returned.
      const auto returned = report.first(std::min<size_t>(static_cast<size_t>(got), report.size()));
      bus_.Line("in feature ID " + id + " len " + std::to_string(got) + ": " + Hex(returned));
    }
    return got;
  }

  int ReadInputReport(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
    const int got = inner_->ReadInputReport(buffer, timeoutMs);
    if (got < 0) {
      bus_.Line("in input failed (" + Why(*inner_) + ")");
    } else if (got == 0) {
      // A look into the queue without a wait finds nothing every time; only waits are news.
      if (timeoutMs > 0) bus_.Line("in input none within " + std::to_string(timeoutMs) + " ms");
    } else {
      const auto returned = buffer.first(std::min<size_t>(static_cast<size_t>(got), buffer.size()));
      bus_.Line("in input ID " + Id(returned) + " len " + std::to_string(got) + ": " +
                Hex(returned));
    }
    return got;
  }

  [[nodiscard]] uint16_t InputReportLength() const override { return inner_->InputReportLength(); }
  [[nodiscard]] std::string LastErrorText() const override { return inner_->LastErrorText(); }

 private:
  // An empty report has no ID byte, so "-" stands in the ID field.
  static std::string Id(std::span<const uint8_t> report) {
    return report.empty() ? std::string("-") : std::to_string(report[0]);
  }

  TracingBus& bus_;
  std::unique_ptr<HidDevice> inner_;
  std::string path_;
};

}  // namespace

TracingBus::TracingBus(HidBus& inner, Clock& clock, std::ostream& out,
                       std::function<void()> onWriteFailure)
    : inner_(inner),
      clock_(clock),
      out_(out),
      start_(clock.NowMs()),
      onWriteFailure_(std::move(onWriteFailure)) {}

std::vector<HidDeviceInfo> TracingBus::Enumerate(uint16_t vendorId) {
  return inner_.Enumerate(vendorId);
}

std::unique_ptr<HidDevice> TracingBus::Open(const HidDeviceInfo& info) {
  std::unique_ptr<HidDevice> device = inner_.Open(info);
  if (device == nullptr) {
    const std::string why = inner_.OpenErrorText();
    Line("open " + info.path + " failed: " + (why.empty() ? std::string("not opened") : why));
    return nullptr;
  }
  Line("open " + info.path + " vendor " + Hex4(info.vendorId) + " product " + Hex4(info.productId) +
       " input " + std::to_string(device->InputReportLength()));
  return std::make_unique<TracingDevice>(*this, std::move(device), info.path);
}

void TracingBus::Line(std::string_view text) {
  // The time is read before the lock, so it is the event's time; a thread that waits on the lock
  // can therefore write a line whose stamp is earlier than the one above it.
  const uint64_t now = clock_.NowMs() - start_;
  std::lock_guard lock(mutex_);
  if (writeFailed_) return;
  out_ << now << ' ' << text << '\n' << std::flush;
  if (out_) return;
  // A trace with holes would mislead whoever reads it; one notice, then no more lines.
  writeFailed_ = true;
  // The callback runs with the mutex held, and std::mutex is not recursive, so it must not call
  // Line.
  if (onWriteFailure_) onWriteFailure_();
}

}  // namespace tolvarex::link
