/*
 * Puts the Dashboard on HTTP with cpp-httplib. ParseListen and IsLoopback judge the --listen text,
 * and ReadTokenFile and Authorized handle the optional token. HttpFront's constructor wires a
 * pre-routing token check, one GET handler that hands every path, its query and Accept-Language to
 * Dashboard::Get, and a 405 answer for the other methods. Bind must succeed before Run: it records
 * the port, and widens the backlog of the socket that the socket-options callback stored. Run
 * blocks until Stop, which the destructor also calls.
 */
#include "dash/http_front.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "record/image_digest.h"

namespace tolvarex::dash {
namespace {

// Nothing but the page's own files: no inline script or style, no other site, no framing.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Enough threads for a line's supervisors; each request is a connection of its own, so a
// browser between two polls holds no thread.
constexpr size_t kThreads = 32;
// No request of this server has a body.
constexpr size_t kMaxBody = 1024;

// Compact JSON with a single error field. The replace handler swaps invalid UTF-8 in text for
// U+FFFD instead of letting dump throw, so a message quoting request bytes still serialises.
std::string ErrorBody(const std::string& text) {
  return nlohmann::json{{"error", text}}.dump(-1, ' ', false,
                                              nlohmann::json::error_handler_t::replace);
}

// Standard-alphabet base64. Each character adds six bits, and a byte is emitted once eight are
// pending, so four characters yield three bytes. Decoding stops at the first '=' and ignores the
// rest. Any other character outside the alphabet, blanks included, gives nullopt, and leftover
// bits under eight are dropped.
std::optional<std::string> Base64Decode(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (c == '=') break;
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Digests of equal length, compared without an early exit: the time taken says nothing about
// how much of a guess was right.
bool SameSecret(std::string_view a, std::string_view b) {
  // Hashing both sides yields strings of one fixed length, so the loop below runs the same number
  // of steps whatever the lengths of the offered and real tokens.
  const auto digest = [](std::string_view s) {
    return record::ImageSha256(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  const std::string da = digest(a);
  const std::string db = digest(b);
  // A size mismatch presets diff but does not skip the loop.
  unsigned char diff = da.size() == db.size() ? 0 : 1;
  for (size_t i = 0; i < std::min(da.size(), db.size()); ++i) {
    diff |= static_cast<unsigned char>(da[i] ^ db[i]);
  }
  return diff == 0;
}

}  // namespace

std::optional<ListenAddress> ParseListen(std::string_view text, std::string* error) {
  ListenAddress address;
  size_t colon = std::string_view::npos;
  if (text.starts_with("[")) {
    const size_t close = text.find(']');
    if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == ':') {
      address.host = std::string(text.substr(1, close - 1));
      colon = close + 1;
    }
  } else {
    colon = text.rfind(':');
    if (colon != std::string_view::npos) address.host = std::string(text.substr(0, colon));
  }
  if (colon == std::string_view::npos) {
    *error = "--listen is HOST:PORT (127.0.0.1:8080, [::1]:8080, 0.0.0.0:8080), not \"" +
             std::string(text) + "\"";
    return std::nullopt;
  }
  if (address.host.empty()) address.host = "127.0.0.1";
  const std::string_view port = text.substr(colon + 1);
  // The whole rest must be a decimal number: an empty port, a sign or trailing text like '8080x'
  // fail. '-1' parses but falls outside 0..65535.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), address.port);
  if (ec != std::errc() || end != port.data() + port.size() || address.port < 0 ||
      address.port > 65535) {
    *error = "--listen: the port is a number from 0 to 65535, not \"" + std::string(port) + "\"";
    return std::nullopt;
  }
  return address;
}

bool IsLoopback(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.x.y.z written as an address: four numbers, the first 127.
  int parts = 0;
  size_t start = 0;
  while (start <= host.size()) {
    const size_t dot = std::min(host.find('.', start), host.size());
    int value = -1;
    const auto [end, ec] = std::from_chars(host.data() + start, host.data() + dot, value);
    if (ec != std::errc() || end != host.data() + dot || value < 0 || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

// For Bearer, everything after 'Bearer ' is the offered token. For Basic, the user name before the
// first ':' of the decoded text is ignored and the rest is the password; undecodable text or no
// ':' refuses. Any other scheme, or an absent header read as an empty string, refuses.
bool Authorized(std::string_view authorization, std::string_view token) {
  std::string offered;
  if (authorization.starts_with("Bearer ")) {
    offered = std::string(authorization.substr(7));
  } else if (authorization.starts_with("Basic ")) {
    const auto decoded = Base64Decode(authorization.substr(6));
    if (!decoded) return false;
    const size_t colon = decoded->find(':');
    if (colon == std::string::npos) return false;
    offered = decoded->substr(colon + 1);
  } else {
    return false;
  }
  return SameSecret(offered, token);
}

std::optional<std::string> ReadTokenFile(const std::string& path, std::string* error) {
  // Binary mode leaves the CR of a CRLF file in the line. It is trimmed below with spaces and tabs
  // from both ends before the length check, so padding never counts toward kMinTokenLength. An
  // empty file fails at getline.
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) {
    *error = path + ": the token file cannot be read";
    return std::nullopt;
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.back())) line.pop_back();
  const auto first = std::find_if_not(line.begin(), line.end(), blank);
  line.erase(line.begin(), first);
  if (line.size() < kMinTokenLength) {
    *error = path + ": a token of at least " + std::to_string(kMinTokenLength) +
             " characters is needed on its first line";
    return std::nullopt;
  }
  return line;
}

HttpFront::HttpFront(Dashboard& dashboard, std::string token)
    : dashboard_(dashboard),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *server_;
  // A pool of kThreads workers. With one request per connection (keep-alive count 1 below), a
  // thread is free again after each answer.
  s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // The library's own options, and the socket kept to widen its queue once it listens.
  s.set_socket_options([this](int sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // Keeps the descriptor the callback was given, so Bind can call listen on it again after
    // binding.
    socket_ = sock;
  });
  s.set_keep_alive_max_count(1);
  s.set_payload_max_length(kMaxBody);
  // Five-second read and write limits keep a slow or idle client from holding a pool thread.
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  // Sent on every response: besides the policy, no MIME sniffing, no framing, no referrer and no
  // caching of answers.
  s.set_default_headers({{"Content-Security-Policy", kPolicy},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Referrer-Policy", "no-referrer"},
                         {"Cache-Control", "no-store"}});
  // Runs before routing for every method. Unhandled lets the request reach the routes; Handled
  // means the 401 set here is the answer. An empty token turns the check off. WWW-Authenticate
  // makes a browser prompt and retry with Basic.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (token_.empty() || Authorized(req.get_header_value("Authorization"), token_)) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"tolvarex serve\", charset=\"UTF-8\"");
    res.set_content(ErrorBody("a token is needed (Authorization: Bearer TOKEN)"),
                    "application/json; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  // One pattern for every path, leaving Dashboard::Get to choose page, API or 404. The param
  // lambda maps a missing parameter to nullopt, so the Dashboard can tell it from an empty one.
  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Answer answer = dashboard_.Get(
        req.path,
        [&req](const std::string& name) -> std::optional<std::string> {
          if (!req.has_param(name.c_str())) return std::nullopt;
          return req.get_param_value(name.c_str());
        },
        req.get_header_value("Accept-Language"));
    res.status = answer.status;
    res.set_content(std::move(answer.body), answer.contentType.c_str());
  });
  // Every other method gets 405, with Allow naming what is served.
  const auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content(ErrorBody("read only: GET and HEAD are answered"),
                    "application/json; charset=utf-8");
  };
  s.Post(".*", refuse);
  s.Put(".*", refuse);
  s.Patch(".*", refuse);
  s.Delete(".*", refuse);
  s.Options(".*", refuse);
  // The library's own refusals (too long a request line, a body too large) get a body saying so.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A body that a handler already set is kept; only responses the library left empty get one.
    if (res.body.empty()) {
      res.set_content(
          ErrorBody("the request was refused (HTTP " + std::to_string(res.status) + ")"),
          "application/json; charset=utf-8");
    }
  });
  // Any exception from a handler becomes a bare 500; its message is not sent to the client.
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(ErrorBody("internal error"), "application/json; charset=utf-8");
  });
}

// Stops the server before server_ is released.
HttpFront::~HttpFront() { Stop(); }

bool HttpFront::Bind(const ListenAddress& address, std::string* error) {
  const std::string host = address.host == "localhost" ? "127.0.0.1" : address.host;
  if (address.port == 0) {
    port_ = server_->bind_to_any_port(host);
  } else {
    port_ = server_->bind_to_port(host, address.port) ? address.port : -1;
  }
  // The library listens with a queue of 5 connections: two hundred browsers asking at once
  // would see theirs refused and retried seconds later. Listening again only widens it.
  if (port_ > 0 && socket_ >= 0) ::listen(socket_, SOMAXCONN);
  if (port_ <= 0) {
    *error = "cannot listen on " + host + ":" + std::to_string(address.port) +
             " (in use, or not an address of this PC)";
    return false;
  }
  return true;
}

// Blocks serving until Stop, and needs a successful Bind first.
bool HttpFront::Run() { return server_->listen_after_bind(); }

void HttpFront::Stop() { server_->stop(); }

}  // namespace tolvarex::dash
