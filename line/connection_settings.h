#pragma once
// A line server connection string, checked and made safe to show before libpq ever uses it.
//
// Passwords never travel in it: a string that holds one (a password= or sslpassword= key, or a
// URI with user:password@) is refused, so it cannot end up in a settings file, on a command
// line or in a log. libpq's password file (~/.pgpass or the file PGPASSFILE names) or a service
// file (service=NAME) holds it instead. sslmode is left to libpq exactly as the string (or the
// service file, or PGSSLMODE) gives it, libpq's default being "prefer".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarex::line {

class ConnectionSettings {
 public:
  // A libpq "key=value ..." string, a postgresql:// URI, or a bare word naming a service in the
  // service file. nullopt with error when it cannot be parsed or holds a password; the error
  // never repeats a password.
  [[nodiscard]] static std::optional<ConnectionSettings> Parse(std::string_view conninfo,
                                                               std::string* error);

  // Waited for at most this long (seconds) when the string sets no connect_timeout of its own:
  // libpq's default is to wait as long as the network does, which freezes a station.
  static constexpr int kDefaultConnectTimeout = 5;

  // The keys and values for PQconnectdbParams: the parsed ones plus the defaults added here.
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& Parameters() const {
    return parameters_;
  }
  // The connection for logs and error texts, "host=... port=... user=... dbname=...", with every
  // key libpq marks secret left out.
  [[nodiscard]] const std::string& Describe() const { return description_; }

 private:
  std::vector<std::pair<std::string, std::string>> parameters_;
  std::string description_;
};

}  // namespace tolvarex::line
