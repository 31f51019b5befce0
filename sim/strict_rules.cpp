/*
 * Checks the reports the virtual writer receives against what a real writer accepts. Each check
 * returns an empty string for a report that passes, or a text naming the broken rule. CheckCommand
 * decodes a packet and hands connect, firmware-update and relay packets to their own checkers.
 * Every other packet is matched against a table of address, sum and count limits derived from the
 * current ChipModel. Data reports and boot loader blocks are checked apart, with the caller saying
 * how many leading bytes carry payload.
 */
#include "sim/strict_rules.h"

#include <algorithm>
#include <cstdio>

#include "link/offline_record_layout.h"

namespace tolvarex::sim {
namespace {

namespace cmd = link::cmd;
using link::CommandHeader;
using link::CommandKey;

std::string KeyText(CommandKey key) {
  char text[16];
  // Key {0x05, 0x01} prints as "05.01", the same form the fault plan text uses. Two bytes fit
  // easily in 16 chars.
  std::snprintf(text, sizeof text, "%02X.%02X", key.code, key.group);
  return text;
}

std::string IdText(std::span<const uint8_t> report) {
  const std::optional<uint8_t> id = link::ReportIdOf(report);
  // Prints "none" when ReportIdOf finds no ID in the report.
  return id ? std::to_string(*id) : std::string("none");
}

// The firmware-update request: the writer's own update in a 64-byte block, the sub-controller's
// as a relay packet.
std::string CheckFirmwareUpdate(std::span<const uint8_t> bytes, const link::CommandPacket& packet,
                                const std::string& key) {
  const auto fail = [&](const char* what) { return key + ": " + what; };
  const CommandHeader& header = packet.header;
  // The address must survive the round trip through UpdateTargetOf and UpdateAddress, and the
  // count must be 0.
  const uint8_t target = link::UpdateTargetOf(header.address);
  if (header.address != link::UpdateAddress(target) || header.count != 0) {
    return fail("fields not zero");
  }
  if (target == link::kUpdateWriterFirmware) {
    // The writer's own update carries nothing, so the sum, the reserved bytes and the tail must
    // all be zero.
    if (header.sum != 0 || packet.reserved != 0 || !link::AllZero(packet.after)) {
      return fail("writer update block not zero after byte 11");
    }
    return {};
  }
  if (target == link::kUpdateSubControllerFirmware) {
    // The sub-controller request is a relay packet with the relay mark and no payload, so its
    // padding and data must be zero.
    const auto relay = link::DecodeRelayFields(bytes);
    if (!relay || relay->mark != link::kRelayMark || !link::AllZero(relay->padding) ||
        !link::AllZero(relay->data)) {
      return fail("relay byte 12 not 1 or tail not zero");
    }
    return {};
  }
  // Reached when the address round-trips but names neither update target.
  return fail("byte 5 names nothing to update");
}

std::string CheckRelay(std::span<const uint8_t> bytes, const CommandHeader& header,
                       const std::string& key) {
  const auto fail = [&](const std::string& what) { return key + ": " + what; };
  const auto relay = link::DecodeRelayFields(bytes);
  if (header.address != 0) return fail("address not 0");
  if (!relay || relay->mark != link::kRelayMark) return fail("relay byte 12 not 1");
  if (!link::AllZero(relay->padding)) return fail("bytes 13 to 15 not zero");
  // A status query relays nothing. Its count must equal the reply length, and all of its data must
  // be zero.
  const bool status = header.key == cmd::SubControllerStatus::kKey;
  const uint32_t count = header.count;
  if (status ? count != cmd::SubControllerStatus::kReplyBytes : count > link::kRelayPieceMax) {
    return fail("count " + std::to_string(count) + " out of range");
  }
  // For a relay with count 10, data from byte 10 on must be zero. The min keeps subspan inside the
  // data when the count is larger than it.
  const size_t relayed = std::min<size_t>(status ? 0 : count, relay->data.size());
  if (!link::AllZero(relay->data.subspan(relayed))) {
    return fail("bytes after the relayed ones not zero");
  }
  return {};
}

std::string CheckConnect(std::span<const uint8_t> bytes, const CommandHeader& header,
                         const std::string& key) {
  const auto fail = [&](const char* what) { return key + ": " + what; };
  const auto connect = link::DecodeConnectPacket(bytes);
  if (!connect) return fail("shorter than a connect packet");
  if (header.count != 0) return fail("count not 0");
  if (connect->fields.eraseFlag > 1) return fail("erase flag neither 0 nor 1");
  if (!link::AllZero(connect->after)) return fail("bytes after the erase flag not zero");
  // An ID that no part has is the target's business (status 5); the rest must be the row's.
  const PartRow* row = PartWithId(header.address);
  // Only a known part's row is compared. An unknown ID passes here and later becomes status 5 from
  // the target.
  if (row != nullptr && (connect->fields.targetParams != row->TargetParams ||
                         connect->fields.optionFormat != row->OptionFormat)) {
    return fail("target parameters or option format are not the part's");
  }
  return {};
}

}  // namespace

std::string CheckFeatureWrite(std::span<const uint8_t> report, size_t length) {
  // The length includes the ID byte. With a length of 65, a 64-byte report fails even with ID 0.
  if (link::ReportIdOf(report) == link::kWriterReportId && report.size() == length) return {};
  return "feature write of ID " + IdText(report) + " and " + std::to_string(report.size()) +
         " bytes where ID 0 and " + std::to_string(length) + " bytes are taken";
}

std::string CheckFeatureRead(std::span<const uint8_t> report, bool bootLoader) {
  const size_t length =
      bootLoader ? link::kBootLoaderReports.featureIn : link::kWriterReports.featureIn;
  if (link::ReportIdOf(report) == link::kWriterReportId &&
      (bootLoader ? report.size() >= length : report.size() == length)) {
    return {};
  }
  return "feature read of ID " + IdText(report) + " into " + std::to_string(report.size()) +
         " bytes where ID 0 and " + std::to_string(length) + " bytes are served";
}

std::string CheckInputRead(size_t bufferSize) {
  // A buffer larger than an input report passes.
  if (bufferSize >= link::kWriterReports.input) return {};
  return "input read into " + std::to_string(bufferSize) + " bytes where reports are " +
         std::to_string(link::kWriterReports.input);
}

std::string CheckCommand(std::span<const uint8_t> bytes, const ChipModel& chip) {
  const std::optional<link::CommandPacket> packet = link::DecodeCommandPacket(bytes);
  if (!packet) return "feature write that is not a command packet";
  const CommandHeader& header = packet->header;
  const CommandKey key = header.key;
  const std::string keyText = KeyText(key);
  const auto fail = [&](const std::string& what) { return keyText + ": " + what; };

  if (key == cmd::ConnectTarget::kKey) return CheckConnect(bytes, header, keyText);
  if (key == cmd::WriterFirmwareUpdate::kKey) return CheckFirmwareUpdate(bytes, *packet, keyText);
  if (key == cmd::SubControllerStatus::kKey || key == cmd::RelayToSubController::kKey) {
    return CheckRelay(bytes, header, keyText);
  }

  // The plain 16-byte packets.
  if (packet->reserved != 0) return fail("bytes 14 and 15 not zero");
  if (!link::AllZero(packet->after)) return fail("report tail after byte 16 not zero");
  struct Rule {
    CommandKey key;
    uint32_t minCount;
    uint32_t maxCount;
    bool data;        // a sum and bulk data follow
    bool anyAddress;  // the address is the caller's
  };
  const auto flashSize = static_cast<uint32_t>(chip.flash.size());
  // For example, 65536 bytes of flash with 1024-byte pages gives 64, so ErasePages may ask for 1
  // to 64 pages. A page size of 0 gives the range 1..0, which refuses every count.
  const uint32_t pages = chip.pageSize == 0 ? 0 : flashSize / chip.pageSize;
  const auto options = static_cast<uint32_t>(chip.options.size());
  // The data commands allow a count of 0. StoreOffLineImage alone takes any address.
  const Rule rules[] = {
      {cmd::QueryFirmware::kKey, 0, 0, false, false},
      {cmd::EndTarget::kKey, 0, 0, false, false},
      {cmd::EraseWholeChip::kKey, 0, 0, false, false},
      {cmd::ReadTargetId::kKey, 4, 4, false, false},
      {cmd::ErasePages::kKey, 1, pages, false, false},
      {cmd::ReadFlash::kKey, 1, flashSize, false, false},
      {cmd::ReadOptions::kKey, 1, options, false, false},
      {cmd::ReadOffLineInfo::kKey, cmd::ReadOffLineInfo::kReplyBytes,
       cmd::ReadOffLineInfo::kReplyBytes, false, false},
      {cmd::ProgramFlash::kKey, 0, flashSize, true, false},
      {cmd::WriteOptions::kKey, 0, options, true, false},
      {cmd::StoreOffLineImage::kKey, 0, flashSize, true, true},
      {cmd::StoreOffLineInfo::kKey, 0, static_cast<uint32_t>(link::offline_record::kReadSize), true,
       false},
  };
  // The first row whose key matches decides, and it returns whether the packet passes or fails.
  for (const Rule& rule : rules) {
    if (rule.key != key) continue;
    if (!rule.anyAddress && header.address != 0) return fail("address not 0");
    if (!rule.data && header.sum != 0) return fail("sum not 0 where no data follows");
    if (header.count < rule.minCount || header.count > rule.maxCount) {
      return fail("count " + std::to_string(header.count) + " outside " +
                  std::to_string(rule.minCount) + ".." + std::to_string(rule.maxCount));
    }
    return {};
  }
  // An unmatched key passes, so an unknown command reaches the writer and gets its unknown-command
  // answer.
  return {};  // not a command of ours: the writer answers it as unknown
}

std::string CheckDataReport(link::CommandKey command, std::span<const uint8_t> data, size_t take) {
  // With take 10 in a 64-byte report, bytes 10 to 63 must be zero. If take exceeds the size, the
  // tail is empty and the report passes.
  if (link::AllZero(data.subspan(std::min(take, data.size())))) return {};
  return "data report of " + KeyText(command) + " not zero after its " + std::to_string(take) +
         " bytes";
}

std::string CheckBootLoaderBlock(std::span<const uint8_t> block,
                                 std::optional<size_t> imageBytesLeft) {
  if (imageBytesLeft) {
    // While an image arrives, with 20 bytes left in a 64-byte block, the last 44 bytes must be
    // zero. If more than a block is left, the whole block is image.
    if (!link::AllZero(block.subspan(std::min(*imageBytesLeft, block.size())))) {
      return "boot loader image report not zero after its data";
    }
    return {};
  }
  // With no image pending, the block must decode as one of the boot loader's three commands.
  const std::optional<link::BootBlock> decoded = link::DecodeBootBlock(block);
  if (!decoded) return "boot loader block shorter than a start block";
  switch (decoded->command) {
    case link::kBootStart:
      if (!link::AllZero(decoded->reserved) || !link::AllZero(decoded->after)) {
        return "boot loader start block: fixed bytes not zero";
      }
      return {};
    case link::kBootImageDone:
    case link::kBootRestart:
      if (!link::AllZero(decoded->after))
        return "boot loader block not zero after its command byte";
      return {};
    default:
      return "boot loader block with unknown command byte";
  }
}

const PartRow* PartWithId(uint32_t idValue) {
  // Linear search in PartRows order, so the first row with the ID wins.
  for (const PartRow& row : PartRows()) {
    if (row.IdValue == idValue) return &row;
  }
  return nullptr;
}

}  // namespace tolvarex::sim
