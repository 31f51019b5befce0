#pragma once
// Sending a typed request and taking its answer: the one place where a packet goes out with a
// fresh token, its data follows, and the status reply is awaited and checked against the token.
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "link/protocol.h"
#include "link/writer_link.h"

namespace tolvarex::link {

template <class R>
concept Request = requires(const R r, uint8_t token) {
  { R::kKey } -> std::convertible_to<CommandKey>;
  r.Encode(token);
};
template <class R>
concept StatusRequest = Request<R> && requires(const R r) {
  { r.ReplyLimitMs() } -> std::convertible_to<uint32_t>;
};
template <class R>
concept ReadRequest = Request<R> && requires(const R r) {
  { r.ReplyBytes() } -> std::convertible_to<uint32_t>;
};
template <class R>
concept DataRequest = Request<R> && requires(const R r) {
  { r.Payload() } -> std::convertible_to<std::span<const uint8_t>>;
};

// The request's packet with a fresh token; the token, or nullopt when not fully sent.
template <Request R>
std::optional<uint8_t> Send(WriterLink& link, const R& request) {
  const uint8_t token = link.NextToken();
  const auto packet = request.Encode(token);
  if (link.SendBlock(packet) != packet.size()) return std::nullopt;
  return token;
}

enum class ReplyResult { Answered, NotSent, DataNotSent, TimedOut, TokenMismatch };
struct Reply {
  ReplyResult result;
  uint16_t status = 0;  // the writer's status; valid only when Answered
  [[nodiscard]] bool Answered() const { return result == ReplyResult::Answered; }
};

// Any stale input reports drained, then the packet, then the payload as bulk data when the request
// has one (progress in the cell when given), then the status reply within the request's limit. A
// reply whose byte 1 is not the packet's token is TokenMismatch whatever its status.
template <StatusRequest R>
Reply Exchange(WriterLink& link, const R& request, uint16_t* progress = nullptr) {
  link.DrainStaleReplies();
  const auto token = Send(link, request);
  if (!token) return {ReplyResult::NotSent};
  if constexpr (DataRequest<R>) {
    if constexpr (requires { request.SettleMs(); }) link.clock().SleepMs(request.SettleMs());
    const std::span<const uint8_t> data = request.Payload();
    if (link.SendBulk(data, progress, kWriterPayload) < data.size()) {
      return {ReplyResult::DataNotSent};
    }
  }
  const StatusReply reply = link.AwaitStatus(*token, request.ReplyLimitMs());
  switch (reply.result) {
    case StatusResult::Ok:
      return {ReplyResult::Answered, reply.status};
    case StatusResult::TimedOut:
      return {ReplyResult::TimedOut};
    case StatusResult::TokenMismatch:
      break;
  }
  return {ReplyResult::TokenMismatch};
}

enum class ReadResult { Read, NotSent, ReadShort };

// Packet, then feature reads of the request's reply size into `into` (which must hold that
// many bytes).
template <ReadRequest R>
ReadResult Fetch(WriterLink& link, const R& request, std::span<uint8_t> into,
                 uint16_t* progress = nullptr) {
  if (!Send(link, request)) return ReadResult::NotSent;
  const auto wanted = into.first(request.ReplyBytes());
  if (link.ReadBulk(wanted, progress) < wanted.size()) return ReadResult::ReadShort;
  return ReadResult::Read;
}

}  // namespace tolvarex::link
