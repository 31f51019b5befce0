#pragma once
// tolvarex serve's HTTP side: the Dashboard's answers over cpp-httplib, read only, with the
// headers that keep a browser from running anything but the page's own script.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dash/dashboard.h"

namespace httplib {
class Server;
}

namespace tolvarex::dash {

struct ListenAddress {
  std::string host;  // an IP address as written, or "localhost"
  int port = 0;      // 0: any free port
};

// "HOST:PORT", "[IPv6]:PORT" or ":PORT" (loopback). nullopt with error when it is none of them.
[[nodiscard]] std::optional<ListenAddress> ParseListen(std::string_view text, std::string* error);
// 127.0.0.0/8, ::1 and localhost: only this PC can connect.
[[nodiscard]] bool IsLoopback(std::string_view host);

// Whether an Authorization header carries token: "Bearer TOKEN", or HTTP Basic with TOKEN as
// the password (what a browser sends after asking for it). Compared in constant time.
[[nodiscard]] bool Authorized(std::string_view authorization, std::string_view token);

// The token of a token file: its first line without surrounding blanks; nullopt with error when
// the file cannot be read or holds too short a token.
[[nodiscard]] std::optional<std::string> ReadTokenFile(const std::string& path, std::string* error);
inline constexpr size_t kMinTokenLength = 16;

class HttpFront {
 public:
  // token "" lets every request in; set, a request without it gets 401.
  HttpFront(Dashboard& dashboard, std::string token);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds the address; false with error when it cannot (in use, not this PC's).
  bool Bind(const ListenAddress& address, std::string* error);
  [[nodiscard]] int Port() const { return port_; }
  // Answers until Stop; false when listening failed.
  bool Run();
  void Stop();

 private:
  Dashboard& dashboard_;
  std::string token_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  int socket_ = -1;
};

}  // namespace tolvarex::dash
