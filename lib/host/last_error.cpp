#include "host/last_error.h"

#include <mutex>

namespace tolvarex::host {
namespace {

std::mutex g_mutex;
std::string g_text;

}  // namespace

void SetLastErrorText(std::string text) {
  std::lock_guard lock(g_mutex);
  g_text = std::move(text);
}

void ClearLastErrorText() {
  std::lock_guard lock(g_mutex);
  g_text.clear();
}

std::string LastErrorText() {
  std::lock_guard lock(g_mutex);
  return g_text;
}

}  // namespace tolvarex::host
