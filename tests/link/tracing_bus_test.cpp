/*
 * Checks TracingBus, which wraps a HidBus and writes one time-stamped text line for each open,
 * report transfer and close. FixedBus and FixedDevice return whatever the test sets, so each line
 * form can be forced: success, a short read, a refusal with and without a reason, an empty read
 * and a failed open. A stream buffer that runs out of room shows that an unwritable trace calls
 * its notice once. A whole session on the simulated writer is traced to check the order and
 * contents of real lines.
 */
#include "link/tracing_bus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "host_answers.h"
#include "link/session.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

// Splits the captured trace on newlines; getline leaves out the empty piece after the final
// newline, so each element is one traced line.
std::vector<std::string> Lines(const std::ostringstream& out) {
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A device whose every answer the test sets.
struct FixedDevice final : HidDevice {
  int sendResult = 0;
  int getResult = 0;
  std::vector<uint8_t> getBytes;
  int readResult = 0;
  std::vector<uint8_t> readBytes;
  std::string why;
  int SendFeatureReport(std::span<const uint8_t>) override { return sendResult; }
  // The byte vectors are copied into the caller's buffer up to its size whatever result is set, so
  // a result smaller than the bytes copied can be faked.
  int GetFeatureReport(std::span<uint8_t> r) override {
    std::copy_n(getBytes.begin(), std::min(getBytes.size(), r.size()), r.begin());
    return getResult;
  }
  int ReadInputReport(std::span<uint8_t> b, uint32_t) override {
    std::copy_n(readBytes.begin(), std::min(readBytes.size(), b.size()), b.begin());
    return readResult;
  }
  [[nodiscard]] uint16_t InputReportLength() const override { return 9; }
  [[nodiscard]] std::string LastErrorText() const override { return why; }
};

struct FixedBus final : HidBus {
  FixedDevice* device = nullptr;  // handed out by the next Open; nullptr: the open fails
  std::vector<HidDeviceInfo> Enumerate(uint16_t) override { return {}; }
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo&) override {
    // The set device is handed over once: the exchange clears the member, so the next Open fails
    // unless the test sets another device.
    return std::unique_ptr<HidDevice>(std::exchange(device, nullptr));
  }
  [[nodiscard]] std::string OpenErrorText() const override { return "permission denied"; }
};

TEST(TracingBus, OneLinePerReportWithTimeDirectionIdLengthAndBytes) {
  FakeClock clock;
  clock.Advance(5000);  // times count from the start of the trace
  std::ostringstream out;
  FixedBus fixed;
  TracingBus bus(fixed, clock, out);
  const HidDeviceInfo info{"/dev/hidraw7", 0x1209, 0x0326};

  // No device is set, so the first open fails and is traced with the bus's OpenErrorText.
  EXPECT_EQ(bus.Open(info), nullptr);
  // The raw pointer lets the test change answers after Open hands the device to the tracing
  // wrapper; it is not used after device.reset().
  auto* raw = new FixedDevice;
  fixed.device = raw;
  auto device = bus.Open(info);
  ASSERT_NE(device, nullptr);

  const std::vector<uint8_t> report{0x00, 0x55, 0xA7, 0x04};
  raw->sendResult = 4;
  // The clock moved 5000 ms before the bus was made and moves 3 ms now, so the following lines are
  // stamped 3.
  clock.Advance(3);
  EXPECT_EQ(device->SendFeatureReport(report), 4);
  raw->sendResult = -1;
  raw->why = "Broken pipe";
  EXPECT_EQ(device->SendFeatureReport(report), -1);
  EXPECT_EQ(device->LastErrorText(), "Broken pipe");

  std::vector<uint8_t> buffer(6, 0);
  raw->getBytes = {0x00, 0x0F, 0xA0};
  raw->getResult = 3;  // the device returned three of the six bytes
  EXPECT_EQ(device->GetFeatureReport(buffer), 3);
  raw->getResult = -1;
  // An empty error text is traced as "no reason given".
  raw->why = "";
  EXPECT_EQ(device->GetFeatureReport(buffer), -1);

  std::vector<uint8_t> input(9, 0xFF);
  raw->readBytes = {0x00, 0xA7, 0x04, 0x01, 0x00};
  raw->readResult = 5;
  // Another 20 ms puts the input lines at 23.
  clock.Advance(20);
  EXPECT_EQ(device->ReadInputReport(input, 1000), 5);
  raw->readResult = 0;
  EXPECT_EQ(device->ReadInputReport(input, 0), 0);  // an empty queue looked into: no line
  // With a timeout, the same empty read is traced as none within that timeout.
  EXPECT_EQ(device->ReadInputReport(input, 1000), 0);
  raw->readResult = -1;
  raw->why = "No such device";
  EXPECT_EQ(device->ReadInputReport(input, 1000), -1);
  // Destroying the wrapper produces the close line.
  device.reset();

  EXPECT_EQ(Lines(out), (std::vector<std::string>{
                            "0 open /dev/hidraw7 failed: permission denied",
                            "0 open /dev/hidraw7 vendor 0x1209 product 0x0326 input 9",
                            "3 out feature ID 0 len 4: 00 55 A7 04",
                            "3 out feature ID 0 len 4 refused (Broken pipe): 00 55 A7 04",
                            "3 in feature ID 0 len 3: 00 0F A0",
                            "3 in feature ID 0 refused (no reason given)",
                            "23 in input ID 0 len 5: 00 A7 04 01 00",
                            "23 in input none within 1000 ms",
                            "23 in input failed (No such device)",
                            "23 close /dev/hidraw7",
                        }));
}

// Each expected line: the text before the bytes, then the first bytes ("??" is the token, which
// changes from run to run); every byte after those must be zero.
struct Expected {
  std::string head;
  std::vector<std::string> first;
  bool zeroAfter;
};

void ExpectLine(const std::string& line, const Expected& e) {
  SCOPED_TRACE(line.substr(0, 120));
  // Lines without a byte list have no ": ". Then substr up to npos compares the whole line with
  // head, and the function returns.
  const size_t colon = line.find(": ");
  ASSERT_EQ(line.substr(0, colon), e.head);
  if (colon == std::string::npos) return;
  std::istringstream bytes(line.substr(colon + 2));
  std::vector<std::string> all;
  for (std::string b; bytes >> b;) all.push_back(b);
  // The length is the last word of head, for example 129 from "len 129", and it must equal the
  // number of printed bytes.
  const size_t length = std::stoul(e.head.substr(e.head.rfind(' ') + 1));
  ASSERT_EQ(all.size(), length);
  for (size_t i = 0; i < e.first.size(); ++i) {
    if (e.first[i] != "??") {
      EXPECT_EQ(all[i], e.first[i]) << "byte " << i;
    }
  }
  if (!e.zeroAfter) return;
  for (size_t i = e.first.size(); i < all.size(); ++i) {
    EXPECT_EQ(all[i], "00") << "byte " << i;
  }
}

// A stream that takes the first `room` characters and then fails, as a file on a full disk.
class FullDiskBuffer final : public std::streambuf {
 public:
  explicit FullDiskBuffer(size_t room) : room_(room) {}
  std::string taken;

 protected:
  // No put area is ever set, so every character arrives here. Returning eof once the room is used
  // up makes the ostream set badbit.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || taken.size() >= room_) {
      return traits_type::eof();
    }
    taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  size_t room_;
};

TEST(TracingBus, TraceThatCannotBeWrittenSaysSoOnceAndStops) {
  FakeClock clock;
  // There is room for 20 characters: the 7 of "0 fits\n" fit, and the first longer line runs out.
  FullDiskBuffer disk(20);
  std::ostream out(&disk);
  FixedBus fixed;
  int notices = 0;
  TracingBus bus(fixed, clock, out, [&] { ++notices; });
  bus.Line("fits");
  EXPECT_EQ(notices, 0);
  for (int i = 0; i < 5; ++i) bus.Line("a line longer than what is left of the disk");
  // Five failed lines still produce only one notice.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(disk.taken.substr(0, 7), "0 fits\n");
}

TEST(TracingBus, ShortSessionGivesItsReportsInOrder) {
  testing::HostAnswers host(false);
  FakeClock clock;
  sim::VirtualWriter writer(clock, kWriterVendorId);
  writer.SetTiming(sim::TimingModel::FullSpeed());  // connect 20 ms, other commands 1 ms
  std::ostringstream out;
  TracingBus bus(writer, clock, out);
  WriterLink link(bus, clock, kWriterVendorId);
  ASSERT_EQ(OpenSession(link, PartRows()[0], true, false), SessionOutcome::Ok);
  EXPECT_TRUE(CloseSession(link, true));

  char vendor[8];
  // The vendor is printed as 0x and four upper-case hex digits, the form the open line uses.
  std::snprintf(vendor, sizeof vendor, "0x%04X", kWriterVendorId);
  // The query goes out as 129 bytes, the report ID plus 128, and comes back as 1025 bytes with the
  // firmware fields right after the ID. The connect line is not checked for zeros because it
  // carries the part's target parameters, and the 20 ms connect time shows in the stamp of the
  // next input.
  const std::vector<Expected> expected{
      {std::string("0 open sim:writer vendor ") + vendor + " product 0x0326 input 65", {}, false},
      {"0 out feature ID 0 len 129", {"00", "55", "??", "04", "0A"}, true},
      {"0 in feature ID 0 len 1025", {"00", "00", "00", "04", "80", "04", "01", "00", "04"}, true},
      {"0 out feature ID 0 len 129", {"00", "55", "??", "07", "01"}, false},
      {"20 in input ID 0 len 65", {"00", "??", "07", "00", "00"}, true},
      {"20 out feature ID 0 len 129", {"00", "55", "??", "07", "02"}, true},
      {"21 in input ID 0 len 65", {"00", "??", "07", "00", "00"}, true},
      {"21 close sim:writer", {}, false},
  };
  const auto lines = Lines(out);
  // On a line-count mismatch, the first 2000 characters of the trace are printed to show what was
  // logged.
  ASSERT_EQ(lines.size(), expected.size()) << out.str().substr(0, 2000);
  for (size_t i = 0; i < lines.size(); ++i) ExpectLine(lines[i], expected[i]);
  EXPECT_EQ(writer.Violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvarex::link
