/*
 * A single mutex guards both the error text and the link-fault flag. ClearLastErrorText resets
 * both, while SetLastErrorText changes only the text. LastErrorText returns a copy taken under the
 * lock, so the caller never holds a reference to shared state.
 */
#include "host/last_error.h"

#include <mutex>

namespace tolvarex::host {
namespace {

std::mutex g_mutex;
std::string g_text;
bool g_linkFault = false;

}  // namespace

void SetLastErrorText(std::string text) {
  std::lock_guard lock(g_mutex);
  g_text = std::move(text);
}

void ClearLastErrorText() {
  std::lock_guard lock(g_mutex);
  g_text.clear();
  g_linkFault = false;
}

std::string LastErrorText() {
  std::lock_guard lock(g_mutex);
  return g_text;
}

void SetLastFailureIsLinkFault(bool linkFault) {
  std::lock_guard lock(g_mutex);
  g_linkFault = linkFault;
}

bool LastFailureIsLinkFault() {
  std::lock_guard lock(g_mutex);
  return g_linkFault;
}

}  // namespace tolvarex::host
