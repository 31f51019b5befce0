#pragma once
// A fault plan and a firmware as short texts, so a test can hand them to a child process
// through the environment (TOLVAREX_SIM_FAULTS, TOLVAREX_SIM_FIRMWARE).
//
// Fault plan: items separated by ';', each a name alone or name=value. Numbers are decimal;
// a command is CODE.GROUP in hexadecimal (05.01 is Program).
//   no-writer                       boot-loader-never-appears       boot-loader-sum-mismatch
//   refuse-feature-write=N          short-feature-read=N            unplug-after-transfers=K
//   refuse-command=CC.GG            short-reads-after=CC.GG         no-status-to=CC.GG
//   wrong-token-on=CC.GG            refuse-bulk-report=CC.GG/K      connect-statuses=S,S,...
//   late-reply-to=CC.GG[/MS]        (MS: how long after the limit; 50 when not given)
// Blanks around items are ignored; an empty text is the empty plan.
//
// Firmware: VERSION[:SUB[:CORE]] in hexadecimal, e.g. 80030000:0104:4; missing parts keep the
// defaults of FirmwareInfo.
#include <optional>
#include <string>
#include <string_view>

#include "sim/fault_plan.h"
#include "sim/virtual_writer.h"

namespace tolvarex::sim {

// nullopt for any unknown name, missing or malformed value, or repeated item; error (when
// given) then says which item.
[[nodiscard]] std::optional<FaultPlan> ParseFaultPlan(std::string_view text,
                                                      std::string* error = nullptr);

[[nodiscard]] std::optional<FirmwareInfo> ParseFirmwareText(std::string_view text);

}  // namespace tolvarex::sim
