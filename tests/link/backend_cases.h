#pragma once
// What every HID backend must carry, whatever calls of its system it makes: each backend's tests
// run these over their stand-in of those calls, which forwards to the strict virtual writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/catalogue.h"
#include "host_answers.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/session.h"
#include "link/writer_link.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link::backend_cases {

// A whole Program and Verify of 64 KiB; returns the number of program and read-back reports the
// backend's calls must at least have carried.
inline size_t ProgramAndVerifyOf64KiB(WriterLink& link, sim::VirtualWriter& writer,
                                      const PartRow& part) {
  testing::HostAnswers host(false);
  std::vector<uint8_t> image(65536);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 8));

  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  const Reply erased = Exchange(link, cmd::ErasePages{256});
  EXPECT_TRUE(erased.Answered());
  EXPECT_EQ(erased.status, 0);
  uint16_t progress = 0;
  const Reply programmed = Exchange(link, cmd::ProgramFlash{image}, &progress);
  EXPECT_TRUE(programmed.Answered());
  EXPECT_EQ(programmed.status, 0);
  EXPECT_EQ(progress, 100);
  std::vector<uint8_t> back(image.size());
  EXPECT_EQ(Fetch(link, cmd::ReadFlash{65536}, back), ReadResult::Read);
  EXPECT_EQ(back, image);
  EXPECT_TRUE(CloseSession(link, true));
  EXPECT_EQ(writer.chip().flash, image);
  EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
  return 512 + 64;
}

// An old writer is brought up to date: main firmware through the boot loader, then the
// sub-controller through the relay, one question each.
inline void BothFirmwareUpdates(WriterLink& link, sim::VirtualWriter& writer, const PartRow& part) {
  testing::HostAnswers host(true);
  writer.SetFirmware({.version = 0x80030000, .subVersion = 0x0101, .coreSupport = 4});
  writer.SetUpdateFirmware({});
  ASSERT_EQ(OpenSession(link, part, false, false), SessionOutcome::Ok);
  EXPECT_EQ(host.questions.size(), 2u) << "main firmware, then sub-controller";
  EXPECT_EQ(writer.Firmware().version, kWriterFirmwareVersion);
  EXPECT_EQ(writer.Firmware().subVersion, kSubControllerVersion);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(CloseSession(link, false));
  EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
}

// A reply that comes after its limit must not be taken as the answer to the next command.
inline void LateReplyDoesNotAnswerTheNextCommand(WriterLink& link, sim::VirtualWriter& writer,
                                                 const PartRow& part) {
  testing::HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  sim::FaultPlan p;
  p.lateReplyTo = sim::LateReply{cmd::ErasePages::kKey, 50};
  writer.SetFaultPlan(p);
  EXPECT_EQ(Exchange(link, cmd::ErasePages{256}).result, ReplyResult::TimedOut);
  writer.SetFaultPlan({});
  EXPECT_TRUE(CloseSession(link, true)) << "EndTarget got its own reply";
}

struct SessionFault {
  const char* what;
  std::function<void(sim::VirtualWriter&)> arrange;
  bool answerYes;
  SessionOutcome outcome;
};

inline std::function<void(sim::VirtualWriter&)> Plan(std::function<void(sim::FaultPlan&)> set) {
  return [set](sim::VirtualWriter& w) {
    sim::FaultPlan p;
    set(p);
    w.SetFaultPlan(p);
  };
}

// The session faults every backend must turn into the same outcome; a backend's tests add the
// rows only its own system calls can produce.
inline std::vector<SessionFault> CommonSessionFaults() {
  using sim::FaultPlan;
  return {
      {"no writer", Plan([](FaultPlan& p) { p.noWriter = true; }), false,
       SessionOutcome::WriterNotFound},
      {"firmware query refused",
       Plan([](FaultPlan& p) { p.refuseCommand = cmd::QueryFirmware::kKey; }), false,
       SessionOutcome::SendFailed},
      {"connect never answered",
       Plan([](FaultPlan& p) { p.noStatusTo = cmd::ConnectTarget::kKey; }), false,
       SessionOutcome::ConnectFailed},
      {"connect answered with another token",
       Plan([](FaultPlan& p) { p.wrongTokenOn = cmd::ConnectTarget::kKey; }), false,
       SessionOutcome::ConnectFailed},
      {"target locked", Plan([](FaultPlan& p) { p.connectStatuses = {6}; }), false,
       SessionOutcome::TargetLocked},
      {"writer unplugged during the session",
       Plan([](FaultPlan& p) { p.unplugAfterTransfers = 3; }), false,
       SessionOutcome::ConnectFailed},
  };
}

}  // namespace tolvarex::link::backend_cases
