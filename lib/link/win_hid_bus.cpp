/*
 * Gives the link HID access on Windows. Enumerate walks SetupAPI's list of present HID interfaces,
 * opens each with no read or write access only to read its vendor and product numbers and serial,
 * and keeps those of the asked vendor. Open reopens one path for shared, overlapped reading and
 * writing, reads its report lengths from the HID capabilities, and hands the handle to a
 * WinHidDevice that owns it from then on. The device pads feature reports to the driver's feature
 * length and reads input reports with one overlapped read and a bounded wait. The reason for the
 * last failed Open is kept in openError_ until the next Open.
 */
#include "link/win_hid_bus.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "link/win_hid_api.h"

namespace tolvarex::link {
namespace {

// A USB string descriptor holds at most 126 UTF-16 units.
constexpr size_t kSerialUnits = 127;
// INFINITE is 0xFFFFFFFF: no time limit of the protocol may become an endless wait.
constexpr DWORD kLongestWaitMs = 0xFFFFFFFE;

// Closes its handle when it goes out of scope. Both INVALID_HANDLE_VALUE and null count as no
// handle, since CreateFileW fails with the first and CreateEventW with the second.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  [[nodiscard]] HANDLE get() const { return h_; }
  // Hands the handle on and leaves this object holding none, so the destructor will not close it.
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE h_;
};

// Destroys the SetupAPI list on scope exit; INVALID_HANDLE_VALUE is what SetupDiGetClassDevsW
// returns on failure, and that is never destroyed.
class DeviceList {
 public:
  explicit DeviceList(HDEVINFO set) : set_(set) {}
  ~DeviceList() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  [[nodiscard]] HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

struct ReportLengths {
  uint16_t input = 0;
  uint16_t output = 0;  // kept as the capabilities give it; no transfer here uses it
  uint16_t feature = 0;
};

// The preparsed data is freed before the result is checked, so it is freed on both paths; either
// call failing gives nullopt.
std::optional<ReportLengths> LengthsOf(HANDLE device) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(device, &preparsed)) return std::nullopt;
  HIDP_CAPS caps{};
  const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(preparsed);
  if (!ok) return std::nullopt;
  return ReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength,
                       caps.FeatureReportByteLength};
}

// The driver is told the buffer holds 127 units while the array holds 128, so the last unit stays
// a terminator, and the next line forces it even if the driver filled everything. A failed query
// gives an empty string, the same as a device without a serial.
std::string SerialOf(HANDLE device) {
  WCHAR text[kSerialUnits + 1] = {};
  if (!HidD_GetSerialNumberString(device, text, static_cast<ULONG>(kSerialUnits * sizeof(WCHAR)))) {
    return {};
  }
  text[kSerialUnits] = L'\0';
  return base::Utf8FromWide(text);
}

// Names the usual CreateFileW failures in words; any other code is reported as its number.
std::string OpenError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_SHARING_VIOLATION:
      return "in use by another program";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
      return "no longer attached";
    default:
      return "Windows error " + std::to_string(error);
  }
}

class WinHidDevice final : public HidDevice {
 public:
  WinHidDevice(HANDLE owned, ReportLengths lengths) : handle_(owned), lengths_(lengths) {}

  // The class driver refuses a buffer shorter than the device's feature report and cuts a
  // longer one; a shorter report goes out zero-padded to that length.
  int SendFeatureReport(std::span<const uint8_t> report) override {
    // An empty report has no ID byte and is refused. E.g. a 129-byte report with a feature length
    // of 1025 goes out as 1025 bytes, the last 896 zero, and 129 is returned: the caller's length,
    // not the padded one.
    if (report.empty()) return -1;
    std::vector<uint8_t> buffer(std::max<size_t>(report.size(), lengths_.feature), 0);
    std::copy(report.begin(), report.end(), buffer.begin());
    if (!HidD_SetFeature(handle_.get(), buffer.data(), static_cast<ULONG>(buffer.size()))) {
      return -1;
    }
    return static_cast<int>(report.size());
  }

  // HidD_GetFeature does not say how many bytes the device returned: a read that succeeds
  // counts as whole.
  int GetFeatureReport(std::span<uint8_t> report) override {
    if (report.empty()) return -1;
    std::vector<uint8_t> buffer(std::max<size_t>(report.size(), lengths_.feature), 0);
    // Byte 0 is the report ID, which tells the driver which feature report to fetch; the rest of
    // the buffer starts zeroed.
    buffer[0] = report[0];
    if (!HidD_GetFeature(handle_.get(), buffer.data(), static_cast<ULONG>(buffer.size()))) {
      return -1;
    }
    // Only the caller's length is copied back; any bytes past it in a longer driver buffer are
    // dropped.
    std::copy_n(buffer.begin(), report.size(), report.begin());
    return static_cast<int>(report.size());
  }

  // One overlapped read with its own event. A read still pending at the limit is cancelled and
  // its end awaited before the buffer goes; a report that completed in that moment is kept.
  int ReadInputReport(std::span<uint8_t> out, uint32_t timeoutMs) override {
    if (out.empty()) return -1;
    std::vector<uint8_t> buffer(std::max<size_t>(out.size(), lengths_.input), 0);
    // An unnamed auto-reset event used only for this read; it is closed when the call returns.
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event.valid()) return -1;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD got = 0;
    bool done = false;
    // For an overlapped handle the byte count must come from GetOverlappedResult, so the fourth
    // argument is null; TRUE here means the read finished at once.
    if (ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                 &overlapped)) {
      done = GetOverlappedResult(handle_.get(), &overlapped, &got, TRUE) != FALSE;
      if (!done) return -1;
    } else if (GetLastError() != ERROR_IO_PENDING) {
      return -1;
    } else if (WaitForSingleObject(event.get(), std::min<DWORD>(timeoutMs, kLongestWaitMs)) ==
               WAIT_OBJECT_0) {
      done = GetOverlappedResult(handle_.get(), &overlapped, &got, TRUE) != FALSE;
      if (!done) return -1;
    } else {
      // The read is cancelled and then awaited with bWait TRUE, so the driver has let go of buffer
      // and overlapped, both on this stack frame, before they are destroyed. A read the cancel
      // came too late for still returns its bytes; a cancelled read gives 0, the same as a
      // time-out.
      CancelIo(handle_.get());
      done = GetOverlappedResult(handle_.get(), &overlapped, &got, TRUE) != FALSE;
      if (!done || got == 0) return 0;
    }
    // An input length longer than out is cut to out's size, and the count returned is what was
    // copied.
    const size_t kept = std::min<size_t>(got, out.size());
    std::copy_n(buffer.begin(), kept, out.begin());
    return static_cast<int>(kept);
  }

  [[nodiscard]] uint16_t InputReportLength() const override { return lengths_.input; }

 private:
  Handle handle_;
  ReportLengths lengths_;
};

}  // namespace

std::vector<HidDeviceInfo> WinHidBus::Enumerate(uint16_t vendorId) {
  std::vector<HidDeviceInfo> found;
  GUID hidClass{};
  // If the list cannot be built, the result is empty, the same as when nothing is attached.
  HidD_GetHidGuid(&hidClass);
  const DeviceList list(
      SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (list.get() == INVALID_HANDLE_VALUE) return found;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    // The loop ends at the first index the enumeration refuses, which is how the end of the list
    // shows.
    if (!SetupDiEnumDeviceInterfaces(list.get(), nullptr, &hidClass, index, &interfaceData)) break;
    DWORD required = 0;
    // This first call only learns the size of the detail record and fails by design.
    SetupDiGetDeviceInterfaceDetailW(list.get(), &interfaceData, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    // DWORD-aligned storage for the variable-length detail record.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // cbSize must be the size of the fixed record, not the required length, or the call rejects
    // it.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(list.get(), &interfaceData, detail, required, nullptr,
                                          nullptr)) {
      continue;
    }
    const Handle probe(CreateFileW(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!probe.valid()) continue;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // Devices whose attributes cannot be read are skipped like those of other vendors.
    if (!HidD_GetAttributes(probe.get(), &attributes) || attributes.VendorID != vendorId) continue;
    // The serial is read on the same no-access handle, which is closed at the end of the
    // iteration.
    found.emplace_back(base::Utf8FromWide(detail->DevicePath), attributes.VendorID,
                       attributes.ProductID, SerialOf(probe.get()));
  }
  return found;
}

std::unique_ptr<HidDevice> WinHidBus::Open(const HidDeviceInfo& info) {
  // Cleared first, so a successful Open leaves no stale reason behind.
  openError_.clear();
  const std::wstring path = base::WideFromUtf8(info.path);
  Handle device(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr));
  if (!device.valid()) {
    // GetLastError is read right after CreateFileW, before another call can overwrite it.
    openError_ = OpenError(GetLastError());
    return nullptr;
  }
  const std::optional<ReportLengths> lengths = LengthsOf(device.get());
  if (!lengths) {
    // Returning here closes the handle through Handle's destructor.
    openError_ = "no HID capabilities";
    return nullptr;
  }
  return std::make_unique<WinHidDevice>(device.release(), *lengths);
}

}  // namespace tolvarex::link
