#pragma once
// The named option fields of write-options, auto and project save, and the options as events
// show them.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Record;

// Empty = not given.
struct OptionFields {
  std::string swdp, iwdgMode, iwdgIntMask, iwdgOn, iwdgCnt;
  bool defaults = false;
  [[nodiscard]] bool Any() const {
    return defaults || !swdp.empty() || !iwdgMode.empty() || !iwdgIntMask.empty() ||
           !iwdgOn.empty() || !iwdgCnt.empty();
  }
};

void AddOptionFields(CLI::App* sub, OptionFields& f);

// The part's defaults first when asked for, then each named field; a usage error for a field
// the part does not have or a counter out of range.
void ApplyOptionFields(const OptionFields& f, Record& record);

// The fields the record's part has, named as their options with underscores (iwdg_cnt), the
// counter as "0x" and five digits.
[[nodiscard]] nlohmann::ordered_json OptionData(const WriterContext& ctx);

}  // namespace tolvarex::cli
