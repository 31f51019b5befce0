/*
 * Implements the hidapi C functions over a virtual writer kept in one process-wide State, so code
 * that calls hid_enumerate, hid_open_path and the report calls talks to the simulator without
 * hardware. Tests shape that State through Attach, RenumberOnRestart, RefuseOpens and
 * InterruptReads. hid_enumerate rebuilds the node list, naming each device by platform and index
 * and, on hidraw, writing its report descriptor under SysfsRoot. hid_open_path looks the path up
 * in that list, so an open needs an enumeration before it. Each opened handle wraps the writer's
 * device and keeps that device's error text after a failed call.
 */
#include "hidapi_double.h"

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvarex::testing::hidapi_double {
namespace {

// Vendor page, 64-byte input reports, no report IDs: the writer's interface.
// clang-format off
constexpr uint8_t kWriterDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,
    0x96, 0x80, 0x00, 0x09, 0x01, 0xB1, 0x02,
    0xC0};
// clang-format on

struct State {
  // Guards the fields that are not atomic; the report and read calls never take it and touch only
  // the atomics.
  std::mutex mutex;
  // Not owned; while it is null, hid_enumerate returns nullptr and hid_open_path fails with
  // ENOENT.
  sim::VirtualWriter* writer = nullptr;
  Platform platform = Platform::Hidraw;
  bool refuseOpens = false;
  // Atomic because the feature-report and read calls bump it without the mutex.
  std::atomic<uint32_t> calls{0};
  // Counts down by one for each read failed with EINTR; interrupted counts those reads up.
  std::atomic<uint32_t> interruptsLeft{0};
  std::atomic<uint32_t> interrupted{0};
  // Node names handed out, and the virtual writer's path behind each.
  std::vector<std::pair<std::string, link::HidDeviceInfo>> nodes;
  bool renumber = false;
  // With renumber: each path's product when last seen, and how many nodes were handed out.
  std::vector<std::pair<std::string, uint16_t>> lastProduct;
  // Appended together with lastProduct, so a path found in one list is always in the other.
  std::vector<std::pair<std::string, size_t>> nodeOfPath;
  // Next fresh node index; only Attach resets it, so an index is never handed out twice.
  size_t nodesMade = 0;
};

// Function-local static: built on first use and shared by every caller.
State& Shared() {
  static State state;
  return state;
}

// Example: hidraw index 0 gives "/dev/hidraw3", index 2 gives "/dev/hidraw5"; libusb index 0 gives
// "1-2:1.0".
std::string NodeName(Platform platform, size_t index) {
  if (platform == Platform::Hidraw) return "/dev/hidraw" + std::to_string(3 + index);
  return "1-" + std::to_string(2 + index) + ":1.0";
}

// "/dev/hidraw3" becomes <root>/hidraw3/device/report_descriptor; trunc rewrites it on every
// enumeration.
void Publish(const std::string& node) {
  const auto dir =
      std::filesystem::path(SysfsRoot()) / std::filesystem::path(node).filename() / "device";
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / "report_descriptor", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(kWriterDescriptor), sizeof kWriterDescriptor);
}

// An empty wide string from calloc, so hid_free_enumeration can free it like the rest.
wchar_t* NoText() { return static_cast<wchar_t*>(std::calloc(1, sizeof(wchar_t))); }

// ASCII is all a test's serial numbers use.
wchar_t* WideText(const std::string& text) {
  // Each byte widens as it stands, and calloc's zeros end the string.
  auto* out = static_cast<wchar_t*>(std::calloc(text.size() + 1, sizeof(wchar_t)));
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<wchar_t>(text[i]);
  return out;
}

// The node index of a device: by enumeration order, or (renumbering) a new one whenever the
// device behind a path changed its product number since it was last seen.
size_t NodeIndex(State& s, const link::HidDeviceInfo& info, size_t order) {
  if (!s.renumber) return order;
  auto last = std::find_if(s.lastProduct.begin(), s.lastProduct.end(),
                           [&](const auto& p) { return p.first == info.path; });
  auto node = std::find_if(s.nodeOfPath.begin(), s.nodeOfPath.end(),
                           [&](const auto& p) { return p.first == info.path; });
  // First sighting of this path: record its product and give it a fresh index.
  if (last == s.lastProduct.end()) {
    s.lastProduct.emplace_back(info.path, info.productId);
    s.nodeOfPath.emplace_back(info.path, s.nodesMade++);
    return s.nodeOfPath.back().second;
  }
  // Example: a path seen as product A gets 0, seen next as B gets 1, then back as A gets 2.
  if (last->second != info.productId) {
    last->second = info.productId;
    node->second = s.nodesMade++;
  }
  return node->second;
}

}  // namespace

// Resets every field, so one test's counters, nodes and renumber memory never reach the next.
void Attach(sim::VirtualWriter& writer, Platform platform) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  s.writer = &writer;
  s.platform = platform;
  s.refuseOpens = false;
  s.calls = 0;
  s.interruptsLeft = 0;
  s.interrupted = 0;
  s.nodes.clear();
  s.renumber = false;
  s.lastProduct.clear();
  s.nodeOfPath.clear();
  s.nodesMade = 0;
}

void RenumberOnRestart(bool on) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  s.renumber = on;
}

// Counters and renumber memory stay until the next Attach.
void Detach() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  s.writer = nullptr;
  s.nodes.clear();
}

void RefuseOpens(bool refuse) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  s.refuseOpens = refuse;
}

// An atomic store with no lock; it replaces any count still left.
void InterruptReads(uint32_t count) { Shared().interruptsLeft = count; }

uint32_t InterruptedReads() { return Shared().interrupted.load(); }

std::string SysfsRoot() { return TVX_DOUBLE_SYSFS_ROOT; }

uint32_t Calls() {
  State& s = Shared();
  return s.calls.load();
}

}  // namespace tolvarex::testing::hidapi_double

using tolvarex::testing::hidapi_double::Platform;
using tolvarex::testing::hidapi_double::Shared;

// hidapi's opaque handle: owns the writer's device until hid_close deletes it.
struct hid_device_ {
  std::unique_ptr<tolvarex::link::HidDevice> device;
  std::wstring lastError;
  // What each platform's hidapi does after a failed call: the device's reason as wide text.
  int Result(int result) {
    if (result < 0) {
      const std::string why = device->LastErrorText();
      lastError.assign(why.begin(), why.end());
    }
    return result;
  }
};

extern "C" {

int hid_init(void) { return 0; }

int hid_exit(void) { return 0; }

// A product_id of 0 matches every product. nodes is cleared first, so paths from an earlier
// enumeration no longer open.
struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  auto& s = Shared();
  std::lock_guard lock(s.mutex);
  ++s.calls;
  if (s.writer == nullptr) return nullptr;
  hid_device_info* head = nullptr;
  hid_device_info** tail = &head;
  s.nodes.clear();
  for (const auto& info : s.writer->Enumerate(vendor_id)) {
    if (product_id != 0 && info.productId != product_id) continue;
    namespace hd = tolvarex::testing::hidapi_double;
    // With renumber off, the index is the device's position among those matched so far.
    const std::string node = hd::NodeName(s.platform, hd::NodeIndex(s, info, s.nodes.size()));
    s.nodes.emplace_back(node, info);
    if (s.platform == Platform::Hidraw) tolvarex::testing::hidapi_double::Publish(node);
    // calloc leaves next null, so the last element ends the list that the tail pointer builds in
    // order.
    auto* d = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    d->path = strdup(node.c_str());
    d->vendor_id = info.vendorId;
    d->product_id = info.productId;
    d->serial_number = hd::WideText(info.serial);
    d->manufacturer_string = tolvarex::testing::hidapi_double::NoText();
    d->product_string = tolvarex::testing::hidapi_double::NoText();
    d->interface_number = 0;
    *tail = d;
    tail = &d->next;
  }
  return head;
}

void hid_free_enumeration(struct hid_device_info* devs) {
  while (devs != nullptr) {
    hid_device_info* next = devs->next;
    std::free(devs->path);
    std::free(devs->serial_number);
    std::free(devs->manufacturer_string);
    std::free(devs->product_string);
    std::free(devs);
    devs = next;
  }
}

hid_device* hid_open_path(const char* path) {
  auto& s = Shared();
  std::unique_lock lock(s.mutex);
  ++s.calls;
  if (s.writer == nullptr || path == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  if (s.refuseOpens) {
    errno = EACCES;
    return nullptr;
  }
  for (const auto& [node, info] : s.nodes) {
    if (node != path) continue;
    // Copies are taken before unlocking, so writer->Open runs without the mutex held and target
    // stays valid even if a new enumeration clears nodes.
    tolvarex::sim::VirtualWriter* writer = s.writer;
    const tolvarex::link::HidDeviceInfo target = info;
    lock.unlock();
    auto device = writer->Open(target);
    if (device == nullptr) {
      errno = ENOENT;
      return nullptr;
    }
    return new hid_device_{std::move(device), {}};
  }
  errno = ENOENT;
  return nullptr;
}

void hid_close(hid_device* dev) { delete dev; }

// A null handle gives an empty wide string.
const wchar_t* hid_error(hid_device* dev) { return dev != nullptr ? dev->lastError.c_str() : L""; }

// hidraw, libusb and Windows all take the report ID in data[0] and count it in the result.
int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length) {
  ++Shared().calls;
  // Fails before reaching the device, so lastError is left as it was.
  if (dev == nullptr || data == nullptr || length == 0) return -1;
  return dev->Result(dev->device->SendFeatureReport({data, length}));
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length) {
  ++Shared().calls;
  if (dev == nullptr || data == nullptr || length == 0) return -1;
  return dev->Result(dev->device->GetFeatureReport({data, length}));
}

// Unnumbered input reports come without an ID byte on every platform; the device side always
// has one, so it is taken off here.
int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
  auto& s = Shared();
  ++s.calls;
  if (dev == nullptr || data == nullptr || length == 0) return -1;
  // compare_exchange_weak reloads left when it fails, so each read takes at most one interrupt and
  // never reaches the writer when it does.
  for (uint32_t left = s.interruptsLeft.load(); left > 0;) {
    if (s.interruptsLeft.compare_exchange_weak(left, left - 1)) {
      ++s.interrupted;
      errno = EINTR;
      return -1;
    }
  }
  // One byte longer than the caller's buffer, so the device's leading ID byte and length payload
  // bytes both fit.
  std::vector<uint8_t> report(length + 1, 0);
  // A negative timeout becomes the largest int32 value in milliseconds.
  const auto limit = static_cast<uint32_t>(milliseconds < 0 ? 0x7FFFFFFF : milliseconds);
  const int got = dev->Result(dev->device->ReadInputReport(report, limit));
  if (got <= 0) return got;
  // Example: the device returns 65 bytes; 64 are copied from report[1], and 64 is returned.
  std::memcpy(data, report.data() + 1, static_cast<size_t>(got) - 1);
  return got - 1;
}

}  // extern "C"
