#pragma once
// The narrow HID interface the writer link talks through. Two implementations: the hidapi
// backend (real writer on USB) and the virtual writer (sim/).
//
// Report-ID rule, stated once: every report buffer starts with the report ID byte (0 for the
// writer), followed by the report's data; lengths include that byte.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tolvarex::link {

struct HidDeviceInfo {
  // A constructor rather than an aggregate, so that every {path, vendor, product} written
  // before the serial number existed still compiles warning-free.
  HidDeviceInfo() = default;
  HidDeviceInfo(std::string devicePath, uint16_t vendor, uint16_t product,
                std::string serialNumber = {})
      : path(std::move(devicePath)),
        vendorId(vendor),
        productId(product),
        serial(std::move(serialNumber)) {}

  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  // USB serial number string as UTF-8; empty when the device reports none.
  std::string serial;
};

class HidDevice {
 public:
  virtual ~HidDevice() = default;
  HidDevice() = default;
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  // Bytes written (report ID included), or -1 when the write was refused.
  virtual int SendFeatureReport(std::span<const uint8_t> report) = 0;
  // report[0] holds the report ID to ask for; returns bytes read (ID included) or -1.
  virtual int GetFeatureReport(std::span<uint8_t> report) = 0;
  // One input report; bytes read (ID included), 0 when nothing came within timeoutMs, -1 on error.
  virtual int ReadInputReport(std::span<uint8_t> buffer, uint32_t timeoutMs) = 0;
  // Input report length from the device's capabilities, report ID included.
  [[nodiscard]] virtual uint16_t InputReportLength() const = 0;
  // Why the last call that returned -1 failed ("Broken pipe", ...); empty when not known.
  [[nodiscard]] virtual std::string LastErrorText() const { return {}; }
};

class HidBus {
 public:
  virtual ~HidBus() = default;
  HidBus() = default;
  HidBus(const HidBus&) = delete;
  HidBus& operator=(const HidBus&) = delete;

  // Every HID interface present now with the given vendor number, in enumeration order.
  [[nodiscard]] virtual std::vector<HidDeviceInfo> Enumerate(uint16_t vendorId) = 0;
  // nullptr when the path does not open.
  [[nodiscard]] virtual std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) = 0;
  // Why the last Open returned nullptr ("permission denied", ...); empty when not known.
  [[nodiscard]] virtual std::string OpenErrorText() const { return {}; }
  // True only for a bus with no hardware behind it (the virtual writer). Anything else counts
  // as a real writer, which is never sent stand-in firmware.
  [[nodiscard]] virtual bool IsVirtual() const { return false; }
  // Why no writer may be looked for on this bus at all (a virtual writer whose set-up was
  // refused); empty when it may.
  [[nodiscard]] virtual std::string UnusableReason() const { return {}; }
  // What names this device for a claim of ownership (writer_claims.h), so that two processes
  // that open it, under whichever key, see each other: its path and, where it reports one, its
  // USB serial number. Empty: the device is this process's alone.
  [[nodiscard]] virtual std::vector<std::string> OwnershipKeys(const HidDeviceInfo& info) const {
    std::vector<std::string> keys{"path " + info.path};
    if (!info.serial.empty()) keys.push_back("serial " + info.serial);
    return keys;
  }
};

}  // namespace tolvarex::link
