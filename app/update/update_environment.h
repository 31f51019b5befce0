#pragma once
// What the update check reaches outside the program: the server, the browser, and its limits.
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tolvarex::app {

struct UpdateEnvironment {
  // Base address of the update server, such as "http://host:port"; unset reads "UpdateServer"
  // of section "Setting" each time, and no address at all means there is no server to ask.
  std::optional<QString> server;
  // Hands a download page to the desktop; empty uses QDesktopServices::openUrl. Only http and
  // https addresses ever reach it.
  std::function<bool(const QUrl&)> openUrl;
  // A server that accepts and then says nothing must not hold the window for ever.
  std::chrono::milliseconds timeout{10000};
  // The version file is a few lines; anything longer is not a version file.
  int64_t maxBytes = 64 * 1024;
};

}  // namespace tolvarex::app
