#pragma once
// Where the production record lives and what a row says of the PC it was made on.
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::record {

// Who runs the station: $TOLVAREX_OPERATOR, "" when it is not set.
[[nodiscard]] std::string OperatorName();

// production.db in the folder "tolvarex" of the user's data folder, which is made:
// $XDG_DATA_HOME or ~/.local/share, %LOCALAPPDATA% on Windows. Without one, production.db in
// the working directory.
[[nodiscard]] std::string DefaultRecordPath();

// What a setting or an environment variable says: "0", "off" or "no" is no record, "1", "on"
// or "yes" the default file, anything else names the file. Empty text is not decided here:
// nullopt as well, and the caller says what its default is.
[[nodiscard]] std::optional<std::string> RecordPathFrom(std::string_view value);

// $TOLVAREX_STATION when set, else the host name.
[[nodiscard]] std::string StationName();

}  // namespace tolvarex::record
