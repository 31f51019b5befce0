#include "link/hidapi_bus.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "link/hid_descriptor.h"
#include "link/protocol.h"

namespace tolvarex::link {
namespace {

constexpr size_t kMaxDescriptorSize = 4096;
// Where the kernel publishes hidraw nodes; a test build of this file points it elsewhere.
#ifndef TOLVAREX_HIDRAW_SYSFS_ROOT
#define TOLVAREX_HIDRAW_SYSFS_ROOT "/sys/class/hidraw"
#endif

// hidapi 0.13 has no capability query, so the shape comes from the report descriptor the kernel
// publishes for the hidraw node (/dev/hidrawN -> /sys/class/hidraw/hidrawN/device/...). Other
// backends and platforms publish none: then the device is taken to have the unnumbered input
// reports its product number has.
InputReportShape ShapeOf(const HidDeviceInfo& info) {
  const InputReportShape figures{ReportLengthsOf(info.productId).input, false};
  const std::string node = std::filesystem::path(info.path).filename().string();
  if (!node.starts_with("hidraw")) return figures;
  std::ifstream in(TOLVAREX_HIDRAW_SYSFS_ROOT "/" + node + "/device/report_descriptor",
                   std::ios::binary);
  if (!in) return figures;
  std::vector<uint8_t> descriptor(kMaxDescriptorSize);
  in.read(reinterpret_cast<char*>(descriptor.data()),
          static_cast<std::streamsize>(descriptor.size()));
  descriptor.resize(static_cast<size_t>(in.gcount()));
  return InputReportShapeFromDescriptor(descriptor).value_or(figures);
}

uint32_t MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

// hidapi hands the USB string descriptor over as wide characters.
std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != L'\0'; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += '?';
    }
  }
  return out;
}

bool InitOnce() {
  static const bool ok = [] {
    if (hid_init() != 0) return false;
    std::atexit([] { hid_exit(); });
    return true;
  }();
  return ok;
}

class HidapiDevice final : public HidDevice {
 public:
  HidapiDevice(hid_device* handle, InputReportShape shape) : handle_(handle), shape_(shape) {}
  ~HidapiDevice() override { hid_close(handle_); }

  int SendFeatureReport(std::span<const uint8_t> report) override {
    if (report.empty()) return Failed("empty report");
    errno = 0;
    const int sent = hid_send_feature_report(handle_, report.data(), report.size());
    return sent < 0 ? Failed() : sent;
  }

  int GetFeatureReport(std::span<uint8_t> report) override {
    if (report.empty()) return Failed("empty report");
    errno = 0;
    const int got = hid_get_feature_report(handle_, report.data(), report.size());
    return got < 0 ? Failed() : got;
  }

  // A signal that lands in hidraw's poll or read (a child process ending, a profiler, a debugger)
  // fails the call with EINTR although the device is fine: the read starts again with what is
  // left of the limit, and only running out of time is a time-out.
  int ReadInputReport(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
    if (buffer.size() < 2) return Failed("buffer too short");
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const uint32_t spent = MsSince(start);
      const uint32_t left = spent >= timeoutMs ? 0 : timeoutMs - spent;
      errno = 0;
      const int got = ReadOnce(buffer, left);
      if (got >= 0) return got;
      if (errno != EINTR) return Failed();
      if (left == 0) return 0;
    }
  }

  [[nodiscard]] uint16_t InputReportLength() const override { return shape_.length; }
  [[nodiscard]] std::string LastErrorText() const override { return lastError_; }

 private:
  // Keeps the reason of a failed call: hidapi's text for the device where it has one, else
  // the system's for errno.
  int Failed(const char* why = nullptr) {
    const int error = errno;
    if (why != nullptr) {
      lastError_ = why;
    } else if (const wchar_t* text = hid_error(handle_); text != nullptr && *text != L'\0') {
      lastError_ = Utf8(text);
    } else {
      lastError_ = error != 0 ? std::strerror(error) : "refused";
    }
    return -1;
  }

  // hidraw delivers unnumbered input reports without the ID byte; put the ID 0 in front to keep
  // every buffer of the interface in one shape.
  int ReadOnce(std::span<uint8_t> buffer, uint32_t timeoutMs) {
    const int limit = static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
    if (shape_.numberedReports) {
      return hid_read_timeout(handle_, buffer.data(), buffer.size(), limit);
    }
    const int got = hid_read_timeout(handle_, buffer.data() + 1, buffer.size() - 1, limit);
    if (got <= 0) return got;
    buffer[0] = 0;
    return got + 1;
  }

  hid_device* handle_;
  InputReportShape shape_;
  std::string lastError_;
};

}  // namespace

HidapiBus::HidapiBus() { InitOnce(); }

std::vector<HidDeviceInfo> HidapiBus::Enumerate(uint16_t vendorId) {
  std::vector<HidDeviceInfo> found;
  if (!InitOnce()) return found;
  hid_device_info* list = hid_enumerate(vendorId, 0);
  for (const hid_device_info* d = list; d != nullptr; d = d->next) {
    if (d->path == nullptr) continue;
    found.push_back({d->path, d->vendor_id, d->product_id, Utf8(d->serial_number)});
  }
  hid_free_enumeration(list);
  return found;
}

std::unique_ptr<HidDevice> HidapiBus::Open(const HidDeviceInfo& info) {
  openError_.clear();
  if (!InitOnce()) {
    openError_ = "hidapi did not start";
    return nullptr;
  }
  errno = 0;
  hid_device* handle = hid_open_path(info.path.c_str());
  if (handle == nullptr) {
    const int error = errno;
    openError_ = error == EACCES || error == EPERM ? std::string("permission denied")
                 : error != 0                      ? std::string(std::strerror(error))
                                                   : std::string("not opened");
    return nullptr;
  }
  return std::make_unique<HidapiDevice>(handle, ShapeOf(info));
}

}  // namespace tolvarex::link
