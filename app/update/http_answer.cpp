/*
 * Parses one HTTP/1.x response fed in pieces of any size. Feed gathers the head up to its bound
 * and finds the blank line that ends it. ParseHead then checks the status line and the few headers
 * it acts on, and TakeBody reads a counted, chunked or until-close body. Closed must be called
 * when the connection ends. Every failure empties the body, and once the answer is complete or
 * failed, further bytes are ignored.
 */
#include "http_answer.h"

#include <algorithm>
#include <charconv>

namespace tolvarex::app {
namespace {

// Longest chunk-size or trailer line; real ones are a few characters.
constexpr size_t kMaxLineBytes = 1024;

// ASCII only, because header names and codings are compared without case.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The end of the head: its length and the length of the blank line that ends it.
std::optional<std::pair<size_t, size_t>> HeadEnd(std::string_view head, size_t from) {
  // Returns the head's length up to its last line feed, plus the blank line's length: "HTTP/1.1
  // 200 OK\r\n\r\nxy" gives {17, 2}, so the body starts at 19.
  for (size_t i = head.find('\n', from); i != std::string_view::npos; i = head.find('\n', i + 1)) {
    if (i + 1 < head.size() && head[i + 1] == '\n') return std::pair{i + 1, size_t{1}};
    if (i + 2 < head.size() && head[i + 1] == '\r' && head[i + 2] == '\n') {
      return std::pair{i + 1, size_t{2}};
    }
  }
  return std::nullopt;
}

}  // namespace

HttpAnswer::HttpAnswer(size_t maxHeadBytes, size_t maxBodyBytes)
    : maxHead_(maxHeadBytes), maxBody_(maxBodyBytes) {}

// Dropping the body means no part of a refused answer is ever handed on.
HttpAnswer::State HttpAnswer::Fail(State why) {
  state_ = why;
  body_.clear();
  return state_;
}

HttpAnswer::State HttpAnswer::Feed(std::string_view bytes) {
  if (state_ == State::kBody) return TakeBody(bytes);
  if (state_ != State::kHead) return state_;
  // Only as much as a head may hold, plus the blank line that ends it, is ever kept.
  const size_t room = maxHead_ + 3 - std::min(head_.size(), maxHead_ + 3);
  // Rescanning from three bytes back finds an end split between pieces, such as "\r\n" then
  // "\r\n", without scanning the whole head again.
  const size_t from = head_.size() < 3 ? 0 : head_.size() - 3;
  head_.append(bytes.substr(0, room));
  const auto end = HeadEnd(head_, from);
  // The same head is refused or taken however the network splits it: no end by now means no
  // end within the bound, and an end found in one piece must still lie within it.
  if (!end) return head_.size() >= maxHead_ + 2 ? Fail(State::kTooLarge) : state_;
  if (end->first > maxHead_) return Fail(State::kTooLarge);
  const size_t bodyStart = end->first + end->second;
  // What came after the head: the part kept in head_ and the part beyond it.
  std::string rest = head_.substr(bodyStart);
  // Bytes of this piece beyond room never reached head_, so they are added after the part that was
  // kept.
  rest.append(bytes.substr(std::min(room, bytes.size())));
  head_.resize(end->first);
  if (ParseHead() != State::kBody) return state_;
  return TakeBody(rest);
}

HttpAnswer::State HttpAnswer::ParseHead() {
  std::string_view head = head_;
  const size_t firstEnd = head.find('\n');
  const std::string_view first = Trim(head.substr(0, firstEnd));
  int status = 0;
  // "HTTP/1.1 200 OK" passes: it has the prefix, a space at index 8, exactly three digits and a
  // status from 200 to 599. "HTTP/1.1 100 Continue" and "HTTP/2 200" are malformed.
  if (!first.starts_with("HTTP/1.") || first.size() < 12 || first[8] != ' ' ||
      std::from_chars(first.data() + 9, first.data() + 12, status).ptr != first.data() + 12 ||
      status < 200 || status > 599) {
    return Fail(State::kMalformed);
  }
  status_ = status;
  head.remove_prefix(firstEnd == std::string_view::npos ? head.size() : firstEnd + 1);
  while (!head.empty()) {
    const size_t lineEnd = head.find('\n');
    const std::string_view line = head.substr(0, lineEnd);
    head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = LowerAscii(Trim(line.substr(0, colon)));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
      uint64_t length = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        return Fail(State::kMalformed);
      }
      length_ = length;
    } else if (name == "transfer-encoding") {
      const std::string coding = LowerAscii(value);
      // Only a single coding is accepted: "gzip, chunked" is refused as encoded.
      if (coding == "chunked") {
        chunked_ = true;
      } else if (coding != "identity") {
        return Fail(State::kEncoded);
      }
    } else if (name == "content-encoding") {
      const std::string coding = LowerAscii(value);
      if (!coding.empty() && coding != "identity") return Fail(State::kEncoded);
    } else if (name == "location") {
      location_.assign(value.substr(0, std::min<size_t>(value.size(), 2048)));
    }
  }
  head_.clear();
  // The head text is no longer needed. From here on head_ is used only for its size, to count
  // trailer bytes.
  head_.shrink_to_fit();
  if (chunked_) length_.reset();
  if (status_ == 204 || status_ == 304 || (length_ && *length_ == 0)) {
    state_ = State::kComplete;
    return state_;
  }
  // A declared length over the bound is refused before any body byte is kept.
  if (length_ && *length_ > maxBody_) return Fail(State::kTooLarge);
  state_ = State::kBody;
  return state_;
}

HttpAnswer::State HttpAnswer::TakeBody(std::string_view bytes) {
  if (chunked_) return TakeChunks(bytes);
  if (length_) {
    // Bytes past the declared length are dropped: with length 10 and 7 held, 5 arriving bytes keep
    // 3 and complete the answer.
    body_.append(bytes.substr(0, *length_ - body_.size()));
    if (body_.size() == *length_) state_ = State::kComplete;
    return state_;
  }
  // One byte over the bound is taken so that an oversized body shows: with a bound of 1000 and
  // 1000 held, one more byte gives 1001 and kTooLarge.
  body_.append(bytes.substr(0, maxBody_ + 1 - body_.size()));
  return body_.size() > maxBody_ ? Fail(State::kTooLarge) : state_;
}

HttpAnswer::State HttpAnswer::TakeChunks(std::string_view bytes) {
  while (!bytes.empty() && state_ == State::kBody) {
    if (inChunkData_) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(chunkLeft_, bytes.size()));
      body_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      chunkLeft_ -= take;
      if (chunkLeft_ == 0) {
        inChunkData_ = false;
        afterChunkData_ = true;
      }
      continue;
    }
    const size_t newline = bytes.find('\n');
    line_.append(bytes.substr(0, newline));
    bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
    // A size or trailer line split over pieces builds up in line_. The bound stops it from growing
    // without end.
    if (line_.size() > kMaxLineBytes) return Fail(State::kMalformed);
    if (newline == std::string_view::npos) break;
    const std::string_view line = Trim(line_);
    if (afterChunkData_) {
      if (!line.empty()) return Fail(State::kMalformed);
      afterChunkData_ = false;
    } else if (inTrailer_) {
      if (line.empty()) state_ = State::kComplete;
      // Trailer lines count against the head's bound.
      head_.resize(std::min(head_.size() + line.size() + 1, maxHead_ + 1));
      if (head_.size() > maxHead_) return Fail(State::kTooLarge);
    } else {
      const std::string_view digits = line.substr(0, line.find(';'));
      uint64_t size = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return Fail(State::kMalformed);
      }
      if (size == 0) {
        inTrailer_ = true;
      } else if (size > maxBody_ - body_.size()) {
        return Fail(State::kTooLarge);
      } else {
        chunkLeft_ = size;
        inChunkData_ = true;
      }
    }
    line_.clear();
  }
  return state_;
}

HttpAnswer::State HttpAnswer::Closed() {
  // Only a body with neither a length nor chunking ends with the connection. A head, or a counted
  // or chunked body, that is still open was cut off.
  if (state_ == State::kBody && !chunked_ && !length_) {
    state_ = State::kComplete;
  } else if (state_ == State::kHead || state_ == State::kBody) {
    Fail(State::kMalformed);
  }
  return state_;
}

}  // namespace tolvarex::app
