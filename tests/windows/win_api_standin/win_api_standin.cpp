/*
 * Implements the Windows calls declared in win_api_standin.h over one static State reached through
 * S(), and forwards device traffic to the attached sim::VirtualWriter. Device lists, files, events
 * and preparsed data are kept under made-up handle values until their release call erases them,
 * and those four maps are what LiveObjects counts. A caller walks SetupDiGetClassDevsW,
 * SetupDiEnumDeviceInterfaces and SetupDiGetDeviceInterfaceDetailW to get paths, opens one with
 * CreateFileW, reads its attributes and capabilities, then exchanges feature reports and
 * overlapped input reads. Each call raises the call count, and a use the real stack would refuse
 * is added to the misuse list, often while the call still goes on.
 */
#include "win_api_standin.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "link/protocol.h"
#include "win_api_control.h"

// The stand-in runs on one thread, as the link does: one operation at a time.
namespace tolvarex::testing::win_api {
namespace {

// Interfaces with this product number get 65-byte input, output and feature reports from CapsOf.
constexpr uint16_t kBootLoaderProduct = link::kBootLoaderProductId;

// One HID interface as it was enumerated at one moment; Present builds a fresh set on each call,
// so a copy held in a list or a File keeps the values from when it was made.
struct Interface {
  std::wstring path;
  uint16_t vendorId;
  uint16_t productId;
  // Empty for other vendors' devices, which makes HidD_GetSerialNumberString fail for them.
  std::string serial;
  bool other;                // another vendor's device
  // Handed back to VirtualWriter::Open on a read-write open; left empty for other vendors'
  // devices, which never get that far.
  link::HidDeviceInfo info;  // what the virtual writer enumerated
};

// Report lengths in bytes that HidP_GetCaps hands out; a zero means the interface has no report of
// that kind.
struct Caps {
  uint16_t input;
  uint16_t output;
  uint16_t feature;
};

// Record of one open handle; readWrite and overlapped keep the CreateFileW flags, so ReadFile can
// insist on an overlapped handle.
struct File {
  Interface interface;
  bool readWrite;
  bool overlapped;
  Caps caps;
  std::unique_ptr<link::HidDevice> device;  // null for an attribute-only handle
};

// One input read, kept in State::reads under its OVERLAPPED. The buffer and length are kept so a
// later wait or cancel can fill the caller's buffer, which must therefore stay alive until
// GetOverlappedResult removes the record.
struct Read {
  HANDLE file;
  HANDLE event;
  uint8_t* buffer;
  DWORD length;
  // Pending until a report arrives, the writer reports an error, or CancelIo ends it; Done keeps
  // the byte count in got, and Failed keeps its code in error.
  enum class State { Pending, Done, Failed } state;
  DWORD got = 0;
  DWORD error = 0;
};

// Settings (others, refuseOpens, writerFeature, cancelWindowMs) and records (opens, misuses,
// featureWrites, calls) live together, so the fresh State that Detach assigns clears both.
struct State {
  sim::VirtualWriter* writer = nullptr;
  std::vector<std::pair<uint16_t, uint16_t>> others;
  DWORD refuseOpens = 0;
  uint16_t writerFeature = 129;
  uint32_t cancelWindowMs = 0;
  DWORD lastError = 0;
  // Each new handle adds 0x10 first, so the first is 0x110, none is null, and a value never names
  // two kinds of object, because lists, files, events and preparsed data share this one counter.
  uintptr_t nextHandle = 0x100;
  std::map<uintptr_t, std::vector<Interface>> lists;
  std::map<uintptr_t, File> files;
  // True while signalled; events are auto-reset, so a successful WaitForSingleObject clears them
  // again.
  std::map<uintptr_t, bool> events;
  std::map<uintptr_t, Caps> preparsed;
  // Keyed by the OVERLAPPED address, so a new ReadFile with the same record replaces the entry
  // that was there.
  std::map<OVERLAPPED*, Read> reads;
  std::vector<OpenCall> opens;
  std::vector<std::string> misuses;
  std::vector<size_t> featureWrites;
  uint32_t calls = 0;
};

// Built on first use; one instance serves the whole test process.
State& S() {
  static State state;
  return state;
}

uintptr_t Key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

HANDLE NewHandle() { return reinterpret_cast<HANDLE>(S().nextHandle += 0x10); }

void Misuse(std::string what) { S().misuses.push_back(std::move(what)); }

// Sets what GetLastError will return and yields FALSE, which also serves the BOOLEAN-returning HID
// calls.
BOOL Fail(DWORD error) {
  S().lastError = error;
  return FALSE;
}

// Builds a path in the shape of a Windows HID interface path, with vendor and product as four
// lowercase hex digits; the index keeps two interfaces of the same device apart. Vendor 0x1209 and
// product 0x0400 give a path starting hid#vid_1209&pid_0400, the prefix the backend test compares.
std::wstring PathOf(uint16_t vendor, uint16_t product, size_t index) {
  wchar_t text[160];
  std::swprintf(text, 160,
                L"\\\\?\\hid#vid_%04x&pid_%04x#7&2f0e%04x&0&0000#"
                L"{4d1e55b2-f16f-11cf-88cb-001111000030}",
                vendor, product, static_cast<unsigned>(index));
  return text;
}

// Other vendors get small input and output reports and no feature report; the writer's input
// length comes from the virtual writer and its feature length from SetWriterFeatureLength, and it
// has no output report.
Caps CapsOf(const Interface& i) {
  if (i.other) return {9, 2, 0};
  if (i.productId == kBootLoaderProduct) return {65, 65, 65};
  return {sim::VirtualWriter::kInputReportLength, 0, S().writerFeature};
}

// The interfaces present now: other vendors' devices first, as a keyboard and a mouse usually
// come, then what the virtual writer enumerates.
std::vector<Interface> Present() {
  std::vector<Interface> present;
  for (const auto& [vendor, product] : S().others) {
    // present.size() as the index runs on across both loops, so every path is distinct even when
    // two interfaces share vendor and product.
    present.push_back({PathOf(vendor, product, present.size()), vendor, product, {}, true, {}});
  }
  // With no writer attached, only other vendors' devices are listed.
  if (S().writer != nullptr) {
    for (const auto& info : S().writer->Enumerate(link::kWriterVendorId)) {
      present.push_back({PathOf(info.vendorId, info.productId, present.size()), info.vendorId,
                         info.productId, info.serial, false, info});
    }
  }
  return present;
}

// Null for an unknown or closed handle; the pointer stays valid until that entry is erased,
// because std::map does not move its nodes.
File* FileOf(HANDLE handle) {
  const auto it = S().files.find(Key(handle));
  return it == S().files.end() ? nullptr : &it->second;
}

}  // namespace

// Detach comes first, so no setting or record of an earlier test carries over; only the writer's
// address is kept, so the writer must outlive the attachment.
void Attach(sim::VirtualWriter& writer) {
  Detach();
  S().writer = &writer;
}

// The unique_ptr devices held in files are destroyed along with the old state.
void Detach() { S() = State{}; }

void AddOtherDevice(uint16_t vendorId, uint16_t productId) {
  S().others.emplace_back(vendorId, productId);
}

void RefuseOpens(uint32_t error) { S().refuseOpens = error; }
void SetWriterFeatureLength(uint16_t length) { S().writerFeature = length; }
void SetCancelWindowMs(uint32_t ms) { S().cancelWindowMs = ms; }
std::vector<OpenCall> Opens() { return S().opens; }
// Pending read records are not counted, only lists, files, events and preparsed data.
size_t LiveObjects() {
  return S().lists.size() + S().files.size() + S().events.size() + S().preparsed.size();
}
std::vector<std::string> Misuses() { return S().misuses; }
std::vector<size_t> FeatureWriteLengths() { return S().featureWrites; }
uint32_t Calls() { return S().calls; }

}  // namespace tolvarex::testing::win_api

namespace wa = tolvarex::testing::win_api;

// The same class GUID appears in braces at the end of every path PathOf builds.
void HidD_GetHidGuid(GUID* guid) {
  ++wa::S().calls;
  *guid = GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, void*, DWORD flags) {
  auto& s = wa::S();
  ++s.calls;
  // Only the presence of a GUID is checked, not its value; the flags must be exactly present
  // device interfaces.
  if (classGuid == nullptr || flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
    wa::Misuse("SetupDiGetClassDevsW without the HID class or with other flags");
  }
  const HANDLE set = wa::NewHandle();
  // The list is a snapshot: interfaces added later are not in it, while CreateFileW looks at a
  // fresh one.
  s.lists[wa::Key(set)] = wa::Present();
  return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA*, const GUID*, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data) {
  auto& s = wa::S();
  ++s.calls;
  const auto it = s.lists.find(wa::Key(set));
  if (it == s.lists.end()) return wa::Fail(ERROR_INVALID_HANDLE);
  if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    wa::Misuse("SP_DEVICE_INTERFACE_DATA without its size");
    return wa::Fail(ERROR_INVALID_PARAMETER);
  }
  // Running off the end ends the caller's loop: with three interfaces, index 3 is the first to
  // fail with ERROR_NO_MORE_ITEMS.
  if (index >= it->second.size()) return wa::Fail(ERROR_NO_MORE_ITEMS);
  // Reserved carries the index to SetupDiGetDeviceInterfaceDetailW, which looks the path up by it.
  data->Reserved = index;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, SP_DEVINFO_DATA*) {
  auto& s = wa::S();
  ++s.calls;
  const auto it = s.lists.find(wa::Key(set));
  if (it == s.lists.end() || data == nullptr || data->Reserved >= it->second.size()) {
    return wa::Fail(ERROR_INVALID_PARAMETER);
  }
  const std::wstring& path = it->second[data->Reserved].path;
  // The header, then the path and its terminator: a 90-character path needs 4 + 91 × sizeof(WCHAR)
  // bytes, which is 368 where wchar_t has 4 bytes.
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                          (path.size() + 1) * sizeof(WCHAR));
  if (requiredSize != nullptr) *requiredSize = needed;
  // requiredSize is set even when the call fails, so a caller asks once with no buffer, allocates
  // needed bytes, and calls again.
  if (detail == nullptr || detailSize < needed) return wa::Fail(ERROR_INSUFFICIENT_BUFFER);
  // cbSize must be the fixed size of the record, not the allocated length.
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    wa::Misuse("detail record with cbSize " + std::to_string(detail->cbSize));
    return wa::Fail(ERROR_INVALID_USER_BUFFER);
  }
  std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  ++wa::S().calls;
  // A second destroy of the same list finds nothing and fails with ERROR_INVALID_HANDLE.
  return wa::S().lists.erase(wa::Key(set)) == 1 ? TRUE : wa::Fail(ERROR_INVALID_HANDLE);
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void*, DWORD disposition, DWORD flags,
                   HANDLE) {
  auto& s = wa::S();
  ++s.calls;
  // Read-write means exactly both generic rights; access 0 is an attribute-only open that never
  // reaches the writer.
  const bool readWrite = access == (GENERIC_READ | GENERIC_WRITE);
  const bool overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
  // Each attempt is recorded before any check, so refused and failed opens also appear in Opens.
  s.opens.push_back({tolvarex::base::Utf8FromWide(path), readWrite, overlapped});
  if (access != 0 && !readWrite) wa::Misuse("an open with neither no access nor read-write");
  if (share != (FILE_SHARE_READ | FILE_SHARE_WRITE) || disposition != OPEN_EXISTING) {
    wa::Misuse("an open that does not share or does not open an existing device");
  }
  // A path from an older list fails with ERROR_FILE_NOT_FOUND once its device is no longer
  // present.
  const std::vector<wa::Interface> present = wa::Present();
  const auto match = std::find_if(present.begin(), present.end(),
                                  [&](const wa::Interface& i) { return i.path == path; });
  if (match == present.end()) {
    s.lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  // Attribute-only opens succeed even for other vendors and while RefuseOpens is set, because both
  // checks sit in the read-write branch.
  wa::File file{*match, readWrite, overlapped, wa::CapsOf(*match), nullptr};
  if (readWrite) {
    // Another vendor's device is denied before RefuseOpens is consulted, so it gives
    // ERROR_ACCESS_DENIED whatever error was set.
    if (match->other) {
      s.lastError = ERROR_ACCESS_DENIED;
      return INVALID_HANDLE_VALUE;
    }
    if (s.refuseOpens != 0) {
      s.lastError = s.refuseOpens;
      return INVALID_HANDLE_VALUE;
    }
    // An interface that is not other came from s.writer's enumeration, so the writer is attached
    // here.
    file.device = s.writer->Open(match->info);
    if (file.device == nullptr) {
      s.lastError = ERROR_DEVICE_NOT_CONNECTED;
      return INVALID_HANDLE_VALUE;
    }
  }
  const HANDLE handle = wa::NewHandle();
  s.files.emplace(wa::Key(handle), std::move(file));
  return handle;
}

BOOL CloseHandle(HANDLE handle) {
  auto& s = wa::S();
  ++s.calls;
  // Closing the file or event of a pending read is recorded, but the read record stays and the
  // close still goes ahead.
  for (const auto& [overlapped, read] : s.reads) {
    if (read.state == wa::Read::State::Pending && (read.file == handle || read.event == handle)) {
      wa::Misuse("a handle closed while a read into its buffer is pending");
    }
  }
  // Files are tried before events, and || stops at the first erase; lists and preparsed data are
  // not released by this call.
  if (s.files.erase(wa::Key(handle)) == 1 || s.events.erase(wa::Key(handle)) == 1) return TRUE;
  return wa::Fail(ERROR_INVALID_HANDLE);
}

BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes) {
  ++wa::S().calls;
  const wa::File* file = wa::FileOf(device);
  if (file == nullptr || attributes == nullptr) return wa::Fail(ERROR_INVALID_HANDLE);
  // A wrong Size is only recorded; the attributes are still filled.
  if (attributes->Size != sizeof(HIDD_ATTRIBUTES)) wa::Misuse("HIDD_ATTRIBUTES without its size");
  attributes->VendorID = file->interface.vendorId;
  attributes->ProductID = file->interface.productId;
  attributes->VersionNumber = 0x0100;
  return TRUE;
}

BOOLEAN HidD_GetSerialNumberString(HANDLE device, PVOID buffer, ULONG bufferBytes) {
  ++wa::S().calls;
  const wa::File* file = wa::FileOf(device);
  if (file == nullptr) return wa::Fail(ERROR_INVALID_HANDLE);
  // An interface with no serial, such as another vendor's, fails instead of giving an empty
  // string.
  if (file->interface.serial.empty()) return wa::Fail(ERROR_INVALID_PARAMETER);
  const std::wstring text = tolvarex::base::WideFromUtf8(file->interface.serial);
  // The buffer must hold the text and its terminator: A1-0042 needs 8 × sizeof(WCHAR) bytes.
  if ((text.size() + 1) * sizeof(WCHAR) > bufferBytes) return wa::Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsed) {
  auto& s = wa::S();
  ++s.calls;
  const wa::File* file = wa::FileOf(device);
  if (file == nullptr || preparsed == nullptr) return wa::Fail(ERROR_INVALID_HANDLE);
  // Each call makes a new object, even for the same file and for attribute-only handles, and each
  // one must be freed on its own.
  const HANDLE data = wa::NewHandle();
  s.preparsed[wa::Key(data)] = file->caps;
  *preparsed = static_cast<PHIDP_PREPARSED_DATA>(data);
  return TRUE;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, HIDP_CAPS* caps) {
  auto& s = wa::S();
  ++s.calls;
  const auto it = s.preparsed.find(wa::Key(preparsed));
  // -1 is any value other than HIDP_STATUS_SUCCESS, which the caller tests for.
  if (it == s.preparsed.end() || caps == nullptr) return -1;
  *caps = HIDP_CAPS{};
  // The usage page and usage are fixed; only the three lengths come from CapsOf.
  caps->UsagePage = 0xFF00;
  caps->Usage = 1;
  caps->InputReportByteLength = it->second.input;
  caps->OutputReportByteLength = it->second.output;
  caps->FeatureReportByteLength = it->second.feature;
  return HIDP_STATUS_SUCCESS;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed) {
  ++wa::S().calls;
  // An unknown pointer gives FALSE without setting the last error.
  return wa::S().preparsed.erase(wa::Key(preparsed)) == 1 ? TRUE : FALSE;
}

// The class driver takes a buffer of at least the feature report length and sends that many
// bytes.
BOOLEAN HidD_SetFeature(HANDLE device, PVOID report, ULONG length) {
  auto& s = wa::S();
  ++s.calls;
  wa::File* file = wa::FileOf(device);
  if (file == nullptr || file->device == nullptr) return wa::Fail(ERROR_INVALID_HANDLE);
  // The length is recorded before the check, so FeatureWriteLengths also shows refused lengths.
  s.featureWrites.push_back(length);
  // With the default of 129, a 17-byte buffer is recorded, noted as a misuse and refused, so a
  // caller has to pad to 129.
  if (length < file->caps.feature) {
    wa::Misuse("HidD_SetFeature with " + std::to_string(length) + " bytes for a " +
               std::to_string(file->caps.feature) + "-byte report");
    return wa::Fail(ERROR_INVALID_PARAMETER);
  }
  // At most 1025 bytes of the caller's buffer are passed on to the writer.
  const std::span bytes(static_cast<const uint8_t*>(report), std::min<size_t>(length, 1025));
  return file->device->SendFeatureReport(bytes) > 0 ? TRUE : wa::Fail(ERROR_DEVICE_NOT_CONNECTED);
}

BOOLEAN HidD_GetFeature(HANDLE device, PVOID report, ULONG length) {
  auto& s = wa::S();
  ++s.calls;
  wa::File* file = wa::FileOf(device);
  if (file == nullptr || file->device == nullptr) return wa::Fail(ERROR_INVALID_HANDLE);
  // Reads follow the same rule: the buffer must hold at least the feature report length.
  if (length < file->caps.feature) {
    wa::Misuse("HidD_GetFeature with " + std::to_string(length) + " bytes");
    return wa::Fail(ERROR_INVALID_PARAMETER);
  }
  const std::span bytes(static_cast<uint8_t*>(report), length);
  return file->device->GetFeatureReport(bytes) > 0 ? TRUE : wa::Fail(ERROR_DEVICE_NOT_CONNECTED);
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR) {
  auto& s = wa::S();
  ++s.calls;
  // A read event must be auto-reset and start unsignalled, as WaitForSingleObject assumes when it
  // clears the flag.
  if (manualReset || initialState) wa::Misuse("a read event that is manual-reset or signalled");
  const HANDLE event = wa::NewHandle();
  s.events[wa::Key(event)] = false;
  return event;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD length, DWORD* read, OVERLAPPED* overlapped) {
  auto& s = wa::S();
  ++s.calls;
  wa::File* file = wa::FileOf(handle);
  if (file == nullptr || file->device == nullptr) return wa::Fail(ERROR_INVALID_HANDLE);
  // Only an overlapped handle, with a record and an event, is accepted for reading.
  if (!file->overlapped || overlapped == nullptr || overlapped->hEvent == nullptr) {
    wa::Misuse("ReadFile on the writer without an overlapped record and its event");
    return wa::Fail(ERROR_INVALID_PARAMETER);
  }
  // With an overlapped record the byte count pointer must be null; this is recorded and the read
  // goes on.
  if (read != nullptr) wa::Misuse("ReadFile with a byte count and an overlapped record");
  // The buffer must hold a whole input report; for the writer that is
  // VirtualWriter::kInputReportLength bytes.
  if (length < file->caps.input) {
    wa::Misuse("ReadFile with " + std::to_string(length) + " bytes for a " +
               std::to_string(file->caps.input) + "-byte input report");
    return wa::Fail(ERROR_INVALID_USER_BUFFER);
  }
  if (const auto it = s.reads.find(overlapped);
      it != s.reads.end() && it->second.state == wa::Read::State::Pending) {
    wa::Misuse("a second read on an overlapped record still in use");
  }
  wa::Read r{handle, overlapped->hEvent, static_cast<uint8_t*>(buffer), length,
             wa::Read::State::Pending};
  // A zero timeout only polls: a report already waiting completes the read at once.
  const int got = file->device->ReadInputReport({r.buffer, length}, 0);
  // A device error fails at once and stores no record.
  if (got < 0) return wa::Fail(ERROR_DEVICE_NOT_CONNECTED);
  s.reads[overlapped] = r;
  // Completed at once: the event is set, so the caller's wait returns WAIT_OBJECT_0 without
  // reading again, and GetOverlappedResult then gives got.
  if (got > 0) {
    s.reads[overlapped].state = wa::Read::State::Done;
    s.reads[overlapped].got = static_cast<DWORD>(got);
    s.events[wa::Key(overlapped->hEvent)] = true;
    return TRUE;
  }
  // Nothing there yet: the record stays Pending, and the caller gets ERROR_IO_PENDING, as an
  // overlapped read reports it.
  return wa::Fail(ERROR_IO_PENDING);
}

DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) {
  auto& s = wa::S();
  ++s.calls;
  const auto signalled = s.events.find(wa::Key(event));
  if (signalled == s.events.end()) return WAIT_FAILED;
  // An endless wait is recorded, and the wait still goes ahead.
  if (milliseconds == INFINITE) wa::Misuse("an endless wait for an input report");
  // The wait is what drives pending reads: each pending read on this event reads from the writer
  // for up to the given time.
  for (auto& [overlapped, r] : s.reads) {
    if (r.event != event || r.state != wa::Read::State::Pending) continue;
    wa::File* file = wa::FileOf(r.file);
    const int got = file->device->ReadInputReport({r.buffer, r.length}, milliseconds);
    // The first read that times out returns WAIT_TIMEOUT at once and leaves the read Pending, so
    // the caller can cancel it.
    if (got == 0) return WAIT_TIMEOUT;
    r.state = got > 0 ? wa::Read::State::Done : wa::Read::State::Failed;
    r.got = got > 0 ? static_cast<DWORD>(got) : 0;
    r.error = got > 0 ? 0 : ERROR_DEVICE_NOT_CONNECTED;
    // A failed read also signals the event, so the caller learns the error from
    // GetOverlappedResult.
    signalled->second = true;
  }
  if (!signalled->second) return WAIT_TIMEOUT;
  signalled->second = false;  // auto-reset
  return WAIT_OBJECT_0;
}

BOOL GetOverlappedResult(HANDLE, OVERLAPPED* overlapped, DWORD* transferred, BOOL) {
  auto& s = wa::S();
  ++s.calls;
  const auto it = s.reads.find(overlapped);
  if (it == s.reads.end()) return wa::Fail(ERROR_INVALID_PARAMETER);
  // Copied before the erase below, which destroys the map entry.
  const wa::Read r = it->second;
  // A pending read must first complete through a wait or be ended by CancelIo.
  if (r.state == wa::Read::State::Pending) {
    wa::Misuse("the result of a read asked while it is still pending and not cancelled");
    return wa::Fail(ERROR_IO_INCOMPLETE);
  }
  // With the record erased, the buffer may now be released; a second call for the same record
  // fails with ERROR_INVALID_PARAMETER.
  s.reads.erase(it);
  if (transferred != nullptr) *transferred = r.got;
  // Done gives TRUE even after a cancel, so a reply that arrived inside the cancel window is kept.
  return r.state == wa::Read::State::Done ? TRUE : wa::Fail(r.error);
}

BOOL CancelIo(HANDLE handle) {
  auto& s = wa::S();
  ++s.calls;
  for (auto& [overlapped, r] : s.reads) {
    if (r.file != handle || r.state != wa::Read::State::Pending) continue;
    // With a zero window the read ends Failed at once; otherwise a report that arrives within the
    // window completes the read as Done with its bytes in the caller's buffer.
    const int got = s.cancelWindowMs == 0 ? 0
                                          : wa::FileOf(handle)->device->ReadInputReport(
                                                {r.buffer, r.length}, s.cancelWindowMs);
    r.state = got > 0 ? wa::Read::State::Done : wa::Read::State::Failed;
    r.got = got > 0 ? static_cast<DWORD>(got) : 0;
    // Set even when the read ends Done; GetOverlappedResult reports it only for Failed.
    r.error = ERROR_OPERATION_ABORTED;
  }
  // Returns TRUE even for a handle with no reads, and leaves the event as it was, so the outcome
  // is read with GetOverlappedResult.
  return TRUE;
}

// Holds the code of the most recent failing call; a successful call does not reset it.
DWORD GetLastError() { return wa::S().lastError; }
