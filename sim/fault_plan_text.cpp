/*
 * Turns two short texts into a FaultPlan and a FirmwareInfo. ParseFaultPlan splits the text at
 * ';', trims each item, splits it at the first '=' into a name and an optional value, and passes
 * both to Apply. Apply finds the one field the name sets and fills it through a helper for flags,
 * counts or command keys. Every number goes through Number, which must consume its text whole. The
 * first item that fails ends parsing, and the whole plan is dropped.
 */
#include "sim/fault_plan_text.h"

#include <charconv>
#include <set>

namespace tolvarex::sim {
namespace {

// Only spaces and tabs are stripped, so a newline or other whitespace stays in the text and makes
// the name or number fail.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// from_chars must use up the whole text. For example "12x" fails, "0x05" fails (no prefix is read
// in base 16), and "100" read as a hex uint8_t (256) fails as out of range.
template <class T>
std::optional<T> Number(std::string_view s, int base) {
  T value{};
  if (s.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// "05.01" gives code 0x05 and group 0x01. A missing dot fails, a half that does not fit a byte
// ("105.01") fails, and a second dot stays in the group text and fails.
std::optional<CommandKey> Command(std::string_view s) {
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto code = Number<uint8_t>(s.substr(0, dot), 16);
  const auto group = Number<uint8_t>(s.substr(dot + 1), 16);
  if (!code || !group) return std::nullopt;
  return CommandKey{*code, *group};
}

// Returns true only for a known name whose value has the right shape. A false return makes
// ParseFaultPlan throw away the plan, so a field set before the check does no harm.
bool Apply(FaultPlan& plan, std::string_view name, std::optional<std::string_view> value) {
  // A flag must come without '='. With "no-writer=1" the value is present, so this returns false.
  const auto flag = [&](bool& field) {
    field = true;
    return !value.has_value();
  };
  // Counts are decimal. A bad value leaves the field empty and returns false.
  const auto count = [&](std::optional<uint32_t>& field) {
    if (!value) return false;
    field = Number<uint32_t>(*value, 10);
    return field.has_value();
  };
  const auto command = [&](std::optional<CommandKey>& field) {
    if (!value) return false;
    field = Command(*value);
    return field.has_value();
  };
  if (name == "no-writer") return flag(plan.noWriter);
  if (name == "boot-loader-never-appears") return flag(plan.bootLoaderNeverAppears);
  if (name == "boot-loader-sum-mismatch") return flag(plan.bootLoaderSumMismatch);
  if (name == "refuse-feature-write") return count(plan.refuseFeatureWrite);
  if (name == "short-feature-read") return count(plan.shortFeatureRead);
  if (name == "unplug-after-transfers") return count(plan.unplugAfterTransfers);
  if (name == "refuse-command") return command(plan.refuseCommand);
  if (name == "short-reads-after") return command(plan.shortReadsAfter);
  if (name == "no-status-to") return command(plan.noStatusTo);
  if (name == "wrong-token-on") return command(plan.wrongTokenOn);
  // Both halves are required. For example "05.01/3" refuses the 3rd data report after the 05.01
  // packet.
  if (name == "refuse-bulk-report") {
    if (!value) return false;
    const size_t slash = value->find('/');
    if (slash == std::string_view::npos) return false;
    const auto key = Command(value->substr(0, slash));
    const auto report = Number<uint32_t>(value->substr(slash + 1), 10);
    if (!key || !report) return false;
    plan.refuseBulkReport = BulkReportFault{*key, *report};
    return true;
  }
  if (name == "late-reply-to") {
    // CC.GG or CC.GG/MS
    if (!value) return false;
    // With no slash, substr(0, npos) takes the whole value. "05.01" therefore keeps LateReply's
    // default of 50 ms, and "05.01/200" sets 200.
    const size_t slash = value->find('/');
    const auto key = Command(value->substr(0, slash));
    if (!key) return false;
    LateReply late{*key};
    if (slash != std::string_view::npos) {
      const auto ms = Number<uint32_t>(value->substr(slash + 1), 10);
      if (!ms) return false;
      late.lateByMs = *ms;
    }
    plan.lateReplyTo = late;
    return true;
  }
  // "6, 6" gives {6, 6} because each piece is trimmed. An empty piece, as in "6,,6" or a trailing
  // comma, fails. Repeated names are refused earlier, so the vector starts empty here.
  if (name == "connect-statuses") {
    if (!value) return false;
    std::string_view rest = *value;
    for (;;) {
      const size_t comma = rest.find(',');
      const auto status = Number<uint16_t>(Trim(rest.substr(0, comma)), 10);
      if (!status) return false;
      plan.connectStatuses.push_back(*status);
      if (comma == std::string_view::npos) return true;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace

// The views in seen point into text, which outlives the loop. The duplicate check runs before
// Apply and compares trimmed names, so "no-writer; no-writer " fails on the second item.
std::optional<FaultPlan> ParseFaultPlan(std::string_view text, std::string* error) {
  FaultPlan plan;
  std::set<std::string_view> seen;
  while (!text.empty()) {
    const size_t semicolon = text.find(';');
    const std::string_view item = Trim(text.substr(0, semicolon));
    text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    // Empty items from ";;" or a trailing ';' are skipped, which is why an empty text gives the
    // default plan.
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    const std::string_view name = Trim(item.substr(0, equals));
    std::optional<std::string_view> value;
    // "name=" gives a present but empty value. Flags reject it because a value is present, and
    // numbers reject it because the text is empty.
    if (equals != std::string_view::npos) value = Trim(item.substr(equals + 1));
    if (!seen.insert(name).second || !Apply(plan, name, value)) {
      if (error != nullptr) *error = std::string(item);
      return std::nullopt;
    }
  }
  return plan;
}

// "80030000:0104:4" gives version 0x80030000, subVersion 0x0104 and coreSupport 4. Text after a
// second colon must be one hex number, so "4:5" fails. A part that is left off returns early and
// keeps FirmwareInfo's default.
std::optional<FirmwareInfo> ParseFirmwareText(std::string_view text) {
  FirmwareInfo firmware;
  const size_t first = text.find(':');
  const auto version = Number<uint32_t>(Trim(text.substr(0, first)), 16);
  if (!version) return std::nullopt;
  firmware.version = *version;
  if (first == std::string_view::npos) return firmware;
  text.remove_prefix(first + 1);
  const size_t second = text.find(':');
  const auto sub = Number<uint16_t>(Trim(text.substr(0, second)), 16);
  if (!sub) return std::nullopt;
  firmware.subVersion = *sub;
  if (second == std::string_view::npos) return firmware;
  const auto core = Number<uint8_t>(Trim(text.substr(second + 1)), 16);
  if (!core) return std::nullopt;
  firmware.coreSupport = *core;
  return firmware;
}

}  // namespace tolvarex::sim
