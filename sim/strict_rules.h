#pragma once
// What a real writer refuses, as rules over the reports the virtual writer is given. Each rule
// answers why a report breaks it, or an empty text for one a real writer takes.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "core/catalogue.h"
#include "link/protocol.h"
#include "sim/chip_model.h"

namespace tolvarex::sim {

// A feature write of report ID 0 and exactly the endpoint's length, ID included.
[[nodiscard]] std::string CheckFeatureWrite(std::span<const uint8_t> report, size_t length);
// A feature read of report ID 0 into a buffer of the writer's feature report length, or of at
// least the boot loader's.
[[nodiscard]] std::string CheckFeatureRead(std::span<const uint8_t> report, bool bootLoader);
// An input read into a buffer that holds a whole input report.
[[nodiscard]] std::string CheckInputRead(size_t bufferSize);

// A command packet, against the chip behind the writer: fixed fields and tails zero, address
// and count in range for the command, the connect fields those of the part with the packet's
// ID value. A packet of no command of ours passes: the writer answers it as unknown.
[[nodiscard]] std::string CheckCommand(std::span<const uint8_t> packet, const ChipModel& chip);
// A data report after the packet of `command`: zero after the `take` bytes that are data.
[[nodiscard]] std::string CheckDataReport(link::CommandKey command, std::span<const uint8_t> data,
                                          size_t take);
// A boot loader block: one of its three commands with its fixed bytes and tail zero, or, while
// an image comes in, zero after the imageBytesLeft bytes that are image.
[[nodiscard]] std::string CheckBootLoaderBlock(std::span<const uint8_t> block,
                                               std::optional<size_t> imageBytesLeft);

// The part whose ID value a connect packet names; nullptr when no part has it, which is the
// target's business (an ID failure), not a broken packet.
[[nodiscard]] const PartRow* PartWithId(uint32_t idValue);

}  // namespace tolvarex::sim
