#pragma once
// Why no connection to the line server came about, in the terms that decide what to do next:
// fix the connection string, try again later, or ask the server's administrator for a login.
namespace tolvarex::line {

enum class ConnectFailure {
  kNone,
  // The connection string cannot be used: it holds a password, cannot be parsed, or names a
  // service no service file defines. No server was contacted.
  kSettings,
  // No server answered (wrong host or port, server down, network gone, nothing within the
  // time-out), or it answered that it is starting up or shutting down.
  kUnreachable,
  // A server answered and refused the login: unknown user, wrong or missing password, no such
  // database, or a host rule that shuts the station out.
  kRefused,
};

}  // namespace tolvarex::line
