// Any bytes as every layout of the writer protocol: each decoder takes them or refuses them
// without reading outside them, and what it takes, encoded again, decodes to the same fields.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "link/protocol.h"

namespace {

using namespace tolvarex::link;

// Any property that does not hold ends the run with abort, which the fuzzer reports as a crash.
void Check(bool holds) {
  if (!holds) std::abort();
}

// True only when both spans have the same length and the same bytes.
bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void Packets(std::span<const uint8_t> bytes) {
  const auto packet = DecodeCommandPacket(bytes);
  if (!packet) return;
  // Only the header and token are encoded again, so the round trip covers the fixed head, and
  // after must be all of the input beyond it.
  const auto header = EncodeHeader(packet->header, packet->token);
  const auto again = DecodeCommandPacket(header);
  Check(again && again->token == packet->token && again->header.key == packet->header.key &&
        again->header.address == packet->header.address &&
        again->header.count == packet->header.count && again->header.sum == packet->header.sum);
  Check(packet->after.size() == bytes.size() - kCommandPacketSize);
  (void)UpdateTargetOf(packet->header.address);

  if (const auto connect = DecodeConnectPacket(bytes)) {
    const auto encoded = EncodeConnectPacket(packet->header, connect->fields, packet->token);
    Check(Same(encoded, bytes.first(kConnectPacketSize)));
  }
  // Every input that decodes as a command packet must also decode as relay fields; the re-encoded
  // piece is cut to kRelayPieceMax, and its round trip must carry the relay mark, zero padding and
  // the same leading data.
  const auto relay = DecodeRelayFields(bytes);
  Check(relay.has_value());
  const auto piece = relay->data.first(std::min<size_t>(relay->data.size(), kRelayPieceMax));
  const auto encoded = EncodeRelayPacket(packet->header, packet->token, piece);
  const auto back = DecodeRelayFields(encoded);
  Check(back && back->mark == kRelayMark && AllZero(back->padding) &&
        Same(back->data.first(piece.size()), piece));
}

void BootBlocks(std::span<const uint8_t> bytes) {
  const auto block = DecodeBootBlock(bytes);
  if (!block) return;
  // Blocks other than start have no reserved field and take everything after the command byte as
  // after; a start block must round-trip its length and sum with reserved and after all zero.
  if (block->command != kBootStart) {
    Check(block->reserved.empty() && block->after.size() == bytes.size() - 1);
    return;
  }
  const auto start = EncodeBootStart(block->imageLength, block->imageSum);
  const auto again = DecodeBootBlock(start);
  Check(again && again->imageLength == block->imageLength && again->imageSum == block->imageSum &&
        AllZero(again->reserved) && AllZero(again->after));
}

// Each answer layout is tried on the same bytes independently, and where one decodes, encoding and
// decoding it again must give the same fields.
void Answers(std::span<const uint8_t> bytes) {
  if (const auto status = DecodeStatusReport(bytes)) {
    const auto again = DecodeStatusReport(EncodeStatusReport(*status));
    Check(again && again->token == status->token && again->code == status->code &&
          again->status == status->status);
  }
  if (const auto firmware = DecodeFirmwareReply(bytes)) {
    const auto again = DecodeFirmwareReply(EncodeFirmwareReply(*firmware));
    Check(again && again->version == firmware->version &&
          again->subVersion == firmware->subVersion && again->coreSupport == firmware->coreSupport);
  }
  if (const auto id = DecodeTargetId(bytes)) Check(DecodeTargetId(EncodeTargetId(*id)) == id);
  if (const auto sum = DecodeBootSum(bytes)) Check(DecodeBootSum(EncodeBootSum(*sum)) == sum);
  if (const auto state = DecodeSubStatus(bytes)) {
    Check(DecodeSubStatus(EncodeSubStatus(*state)) == state);
  }
  if (const auto header = DecodeSubImageHeader(bytes)) {
    const auto again = DecodeSubImageHeader(EncodeSubImageHeader(*header));
    Check(again && again->length == header->length && again->sum == header->sum);
  }
  (void)IsSubImageEnd(bytes);
  (void)ReportIdOf(bytes);
  // ReportData drops the report ID: an empty input gives no data, and any other gives its size
  // minus kReportIdBytes.
  Check(ReportData(bytes).size() == (bytes.empty() ? 0 : bytes.size() - kReportIdBytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // Every input is offered to all three families of layouts.
  Packets(bytes);
  BootBlocks(bytes);
  Answers(bytes);
  return 0;
}
