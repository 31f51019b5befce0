/*
 * Keeps one process-wide copy of the host's hooks and its code page name. Each wrapper checks its
 * callback for NULL and falls back to No, nothing, or nullopt, so callers need no checks of their
 * own. SetHooks replaces the whole set in one call, and NULL clears every callback.
 */
#include "host/host_hooks.h"

#include <vector>

namespace tolvarex::host {
namespace {

struct Registered {
  TolvarexHostHooks hooks{};
  std::string codePage = "CP936";
};

Registered& State() {
  static Registered state;
  return state;
}

}  // namespace

bool AskYesNo(const char* text) {
  const auto& h = State().hooks;
  return h.AskYesNo != nullptr && h.AskYesNo(h.User, text) != 0;
}

void ShowError(const char* text) {
  const auto& h = State().hooks;
  if (h.ShowError != nullptr) h.ShowError(h.User, text);
}

std::optional<std::string> ChooseSavePath(const char* filterDescription, const char* filterPattern,
                                          const char* defaultExtension) {
  const auto& h = State().hooks;
  if (h.ChooseSavePath == nullptr) return std::nullopt;
  // The buffer starts zeroed, so a host that reports success but writes nothing yields an empty
  // string.
  std::vector<char> path(TVX_PATH_TEXT_SIZE, '\0');
  if (h.ChooseSavePath(h.User, filterDescription, filterPattern, defaultExtension, path.data(),
                       static_cast<uint32_t>(path.size())) == 0) {
    return std::nullopt;
  }
  path.back() = '\0';  // a host that fills the whole buffer still yields a terminated text
  return std::string(path.data());
}

std::string AnsiCodePage() { return State().codePage; }

void SetHooks(const TolvarexHostHooks* hooks) {
  Registered& s = State();
  s.hooks = hooks != nullptr ? *hooks : TolvarexHostHooks{};
  // The name is copied into a std::string; a NULL or empty name gives CP936.
  s.codePage =
      (hooks != nullptr && hooks->AnsiCodePage != nullptr && hooks->AnsiCodePage[0] != '\0')
          ? hooks->AnsiCodePage
          : "CP936";
  s.hooks.AnsiCodePage = nullptr;  // the copy above owns the text
}

}  // namespace tolvarex::host
