#pragma once
// The host's questions, messages and save dialog, with safe defaults when no host registered.
#include <optional>
#include <string>

#include "tolvarex/tolvarex.h"

namespace tolvarex::host {

// Yes/No question; No when the host registered no callback.
[[nodiscard]] bool AskYesNo(const char* text);
// Stop-icon message; nothing when the host registered no callback.
void ShowError(const char* text);
// Save dialog; nullopt (cancel) when the host registered no callback.
[[nodiscard]] std::optional<std::string> ChooseSavePath(const char* filterDescription,
                                                        const char* filterPattern,
                                                        const char* defaultExtension);
// iconv name of the ANSI code page, "CP936" unless the host set another.
[[nodiscard]] std::string AnsiCodePage();

void SetHooks(const TolvarexHostHooks* hooks);

}  // namespace tolvarex::host
