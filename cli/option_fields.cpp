/*
 * Maps the on/off option boxes and the IWDG counter between command-line text, a part's catalogue
 * row and the WriterContext. AddOptionFields only stores text. ApplyOptionFields finds each
 * field's bit slot or group by catalogue name in the chosen part's row and writes the context.
 * OptionData reads the same slots back out as JSON. The field names come from one table, so the
 * write and read sides agree.
 */
#include "option_fields.h"

#include <cstring>
#include <iterator>

#include "chip_record.h"
#include "front/part_record.h"
#include "parts.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

struct FieldSpec {
  const char* field;    // name in the output; the option is --field with dashes
  const char* bitName;  // catalogue name
};
// Its order must match the values array in ApplyOptionFields, which pairs entries by index.
constexpr FieldSpec kBitFields[] = {{"swdp", "SWDP"},
                                    {"iwdg_mode", "IWDGMODE"},
                                    {"iwdg_int_mask", "IWDGINTMASK"},
                                    {"iwdg_on", "IWDGON"}};
constexpr const char* kCounterGroup = "IWDG_CNT";

// Scans the row's eight bit slots and skips unnamed ones; it returns -1 when the part has no such
// bit, so the slot index differs from part to part.
int BitIndex(const BodyInfo& row, const char* bitName) {
  for (int k = 0; k < 8; ++k) {
    if (Present(row.Bits[k].BitName) && std::strcmp(row.Bits[k].BitName, bitName) == 0) return k;
  }
  return -1;
}

int GroupIndex(const BodyInfo& row, const char* groupName) {
  for (int g = 0; g < 4; ++g) {
    if (Present(row.Groups[g].GroupName) && std::strcmp(row.Groups[g].GroupName, groupName) == 0) {
      return g;
    }
  }
  return -1;
}

}  // namespace

void AddOptionFields(CLI::App* sub, OptionFields& f) {
  const auto onOff = CLI::IsMember({"on", "off", "1", "0"});
  sub->add_option("--swdp", f.swdp, "SWDP box: on = checked (SWD protected)")->check(onOff);
  sub->add_option("--iwdg-mode", f.iwdgMode, "IWDGMODE box: on = reset method")->check(onOff);
  sub->add_option("--iwdg-int-mask", f.iwdgIntMask,
                  "IWDGINTMASK box: on = IWDG does not mask the interrupt")
      ->check(onOff);
  sub->add_option("--iwdg-on", f.iwdgOn, "IWDGON box: on = no automatic IWDG start")->check(onOff);
  sub->add_option("--iwdg-cnt", f.iwdgCnt, "IWDG_CNT watchdog counter, hexadecimal, 20 bits");
  sub->add_flag("--defaults", f.defaults, "start from the part's default options");
}

// Defaults are applied first, so any field given explicitly overrides the part's default.
void ApplyOptionFields(const OptionFields& f, Record& record) {
  const BodyInfo& row = record.Row();
  if (f.defaults) front::SetDefaultOptions(record.ctx, row);
  const std::string* values[] = {&f.swdp, &f.iwdgMode, &f.iwdgIntMask, &f.iwdgOn};
  for (size_t i = 0; i < std::size(kBitFields); ++i) {
    if (values[i]->empty()) continue;
    const int k = BitIndex(row, kBitFields[i].bitName);
    if (k < 0) Usage(std::string("part ") + row.Name + " has no " + kBitFields[i].bitName);
    // Only "on" and "1" set the bit; "off" and "0" clear it, the only other values the option
    // check lets through.
    record.ctx.OptionBit[k] = (*values[i] == "on" || *values[i] == "1") ? 1 : 0;
  }
  if (!f.iwdgCnt.empty()) {
    const int g = GroupIndex(row, kCounterGroup);
    // The counter is written into GroupValue[0], so it is accepted only when IWDG_CNT is the
    // part's first group. It is refused when the group is absent or at any other index.
    if (g != 0) Usage(std::string("part ") + row.Name + " has no " + kCounterGroup);
    // The upper limit 0xFFFFF keeps the counter within its 20 bits.
    record.ctx.GroupValue[0] =
        static_cast<uint32_t>(ParseNumber(f.iwdgCnt, 16, "--iwdg-cnt", 0xFFFFF));
  }
}

nlohmann::ordered_json OptionData(const WriterContext& ctx) {
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  // An unset or out-of-range part index gives an empty object rather than reading past the
  // catalogue.
  if (ctx.PartIndex < 0 || ctx.PartIndex >= Parts().count) return data;
  const BodyInfo& row = Parts().rows[ctx.PartIndex];
  for (const FieldSpec& field : kBitFields) {
    const int k = BitIndex(row, field.bitName);
    if (k >= 0) data[field.field] = ctx.OptionBit[k] != 0 ? "on" : "off";
  }
  // 20 bits: five digits.
  if (GroupIndex(row, kCounterGroup) == 0) data["iwdg_cnt"] = HexValue(ctx.GroupValue[0], 5);
  return data;
}

}  // namespace tolvarex::cli
