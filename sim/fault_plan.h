#pragma once
// Ways the virtual writer misbehaves on purpose. Fields combine freely; SetFaultPlan resets the
// counters below, so "Nth" counts from the moment the plan was set, starting at 1.
//
//  noWriter               Enumeration finds no writer (other HID devices still show up).
//  refuseFeatureWrite     The Nth feature report written to the writer (commands and bulk data,
//                         boot loader included) is refused: the call returns -1 and the writer
//                         does not see it. Only that one report.
//  refuseCommand          The feature report carrying the packet of this command (code, group)
//                         is refused, every time it is sent.
//  refuseBulkReport       The k-th data report (1-based) of the bulk transfer that follows the
//                         packet of this command is refused; the writer then has seen only the
//                         reports before it and sends no status. As after any lost data report
//                         (refuseFeatureWrite too), it keeps waiting for the rest and takes
//                         what comes as data until link::kUnfinishedTransferDropMs pass without
//                         a report; then it drops the transfer.
//  shortFeatureRead       The Nth feature read returns fewer bytes than it should deliver (half
//                         of them, plus the report ID).
//  shortReadsAfter        Every feature read answering this command comes back short as above.
//  noStatusTo             The status reply to this command never comes: the read waits out its
//                         limit on the writer's clock and returns 0.
//  wrongTokenOn           The status reply to this command carries a token that differs from the
//                         packet's (its status is still the real one).
//  connectStatuses        Status of the 1st, 2nd, ... connect packet (e.g. {6, 6}); connects
//                         beyond the list follow the chip (6 when locked and the erase flag is
//                         not 1, else 0).
//  bootLoaderNeverAppears After the firmware-update request the writer leaves the bus and
//                         nothing shows up until Replug().
//  bootLoaderSumMismatch  The boot loader reports a received-bytes sum one higher than the real
//                         one.
//  lateReplyTo            The status reply to this command arrives lateByMs after the limit the
//                         library waits for it, and stays queued until something reads it.
//  reappearAfterMs        After a completed firmware update (main or sub-controller) the
//                         writer stays off the bus this long on its clock, as a restarting
//                         device does, before it enumerates again.
//  unplugAfterTransfers   After K transfers with the writer (feature writes, feature reads and
//                         input reads, refused ones included) the writer disappears: I/O on open
//                         handles fails and enumeration finds nothing until Replug().
//                         VirtualWriter::Unplug() does the same at once (e.g. between exports).
#include <cstdint>
#include <optional>
#include <vector>

#include "link/protocol.h"

namespace tolvarex::sim {

using link::CommandKey;

struct BulkReportFault {
  CommandKey command;
  uint32_t report = 1;
};

struct LateReply {
  CommandKey command;
  uint32_t lateByMs = 50;
};

struct FaultPlan {
  bool noWriter = false;
  std::optional<uint32_t> refuseFeatureWrite{};
  std::optional<CommandKey> refuseCommand{};
  std::optional<BulkReportFault> refuseBulkReport{};
  std::optional<uint32_t> shortFeatureRead{};
  std::optional<CommandKey> shortReadsAfter{};
  std::optional<CommandKey> noStatusTo{};
  std::optional<CommandKey> wrongTokenOn{};
  std::optional<LateReply> lateReplyTo{};
  std::vector<uint16_t> connectStatuses{};
  bool bootLoaderNeverAppears = false;
  bool bootLoaderSumMismatch = false;
  std::optional<uint32_t> unplugAfterTransfers{};
  uint32_t reappearAfterMs = 0;
};

}  // namespace tolvarex::sim
