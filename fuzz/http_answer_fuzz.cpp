// Any bytes as a server's answer, fed in pieces whose sizes the first byte chooses: the reader
// stays within its bounds, ends in one state whatever the split, and a finished answer stays
// finished.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http_answer.h"

namespace {

using tolvarex::app::HttpAnswer;

constexpr size_t kHead = 512;
constexpr size_t kBody = 1024;

HttpAnswer::State Read(std::string_view bytes, size_t step) {
  HttpAnswer answer(kHead, kBody);
  HttpAnswer::State state = HttpAnswer::State::kHead;
  for (size_t at = 0; at < bytes.size(); at += step) {
    const HttpAnswer::State before = answer.Current();
    state = answer.Feed(bytes.substr(at, step));
    // Once decided, an answer never changes its mind.
    if (before != HttpAnswer::State::kHead && before != HttpAnswer::State::kBody &&
        state != before) {
      std::abort();
    }
    if (answer.Body().size() > kBody) std::abort();
  }
  if (state == HttpAnswer::State::kHead || state == HttpAnswer::State::kBody) {
    state = answer.Closed();
  }
  if (state == HttpAnswer::State::kComplete && answer.Body().size() > kBody) std::abort();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t step = 1 + data[0] % 64;
  // However the network splits it, the same bytes are the same answer.
  if (Read(bytes, step) != Read(bytes, bytes.size() + 1)) std::abort();
  return 0;
}
