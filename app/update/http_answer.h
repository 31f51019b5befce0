#pragma once
// Reads one HTTP/1.1 answer as its bytes arrive, with bounds on the head and the body, so that
// a server can make the reader neither wait for nor hold more than a version file needs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::app {

class HttpAnswer {
 public:
  enum class State {
    kHead,       // the status line and headers are still coming
    kBody,       // the body is still coming
    kComplete,   // the whole answer is in: Status(), Location() and Body() hold it
    kTooLarge,   // a head past maxHeadBytes or a body past maxBodyBytes
    kEncoded,    // a body compressed or otherwise encoded, though none was asked for
    kMalformed,  // not an HTTP answer, or one cut short by the server's close
  };

  HttpAnswer(size_t maxHeadBytes, size_t maxBodyBytes);

  // Takes the next bytes; work and memory are linear in them and bounded by the two limits.
  State Feed(std::string_view bytes);
  // The server closed the connection: ends a body that runs to the close.
  State Closed();

  [[nodiscard]] State Current() const { return state_; }
  [[nodiscard]] int Status() const { return status_; }
  // The "Location" header of a redirect, or "".
  [[nodiscard]] const std::string& Location() const { return location_; }
  [[nodiscard]] const std::string& Body() const { return body_; }

 private:
  State ParseHead();
  State TakeBody(std::string_view bytes);
  State TakeChunks(std::string_view bytes);
  State Fail(State why);

  size_t maxHead_;
  size_t maxBody_;
  State state_ = State::kHead;
  std::string head_;
  std::string body_;
  int status_ = 0;
  std::string location_;
  // Set by Content-Length; unset with chunks or a body that runs to the close.
  std::optional<uint64_t> length_;
  bool chunked_ = false;
  // Chunked bodies: bytes of the current chunk still to come, and the line being read.
  uint64_t chunkLeft_ = 0;
  bool inChunkData_ = false;
  bool afterChunkData_ = false;
  bool inTrailer_ = false;
  std::string line_;
};

}  // namespace tolvarex::app
