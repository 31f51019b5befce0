#pragma once
// The line server as the window meets it. line_station.cpp is the one file of the program that
// reaches the line library; a build without it (Windows, or TOLVAREX_WITH_LINE off) links
// line_station_off.cpp, whose server is never there and says why.
//
// Every call that talks to the server blocks for as long as the network takes (up to the
// connection's time-out): the window makes them on a thread of their own, never its own.
// One LineStation is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/record_row.h"

namespace tolvarex::app {

// A released project as the server lists it.
struct LineReleaseEntry {
  std::string name;
  std::string sha256;  // 64 lower-case hex digits
  int64_t size = 0;
  std::string time;  // UTC, "2026-12-16T14:03:07.250Z"
  std::string releasedBy;
};

class LineStation {
 public:
  // Whether this build has the line server client at all.
  [[nodiscard]] static bool InBuild();
  // Why the LineServer setting cannot be used (a password in it, text libpq cannot parse); ""
  // when it can. The text never repeats a password.
  [[nodiscard]] static std::string Refusal(const std::string& conninfo);
  // The connection for the log, without any secret; "" when the setting is refused.
  [[nodiscard]] static std::string Describe(const std::string& conninfo);
  // A new identity for a record row bound for the server; "" when no random bytes could be had.
  [[nodiscard]] static std::string NewRowUid();

  explicit LineStation(std::string conninfo);
  ~LineStation();
  LineStation(const LineStation&) = delete;
  LineStation& operator=(const LineStation&) = delete;

  [[nodiscard]] const std::string& Conninfo() const { return conninfo_; }

  struct Sent {
    std::vector<std::string> stored;  // row identities the server holds now, in order
    std::string failure;              // why the rest were not sent; "" when all were
  };
  // Uploads the rows in order and stops at the first that fails, since the ones after it would
  // fail alike. A row the server holds already counts as stored.
  [[nodiscard]] Sent Upload(const std::vector<record::RecordRow>& rows);
  struct Drawn {
    uint32_t number = 0;
    std::string text;  // the series' text for the number, UTF-8
  };
  // One number of series for station, with its text; nullopt with error when none can be had
  // (the server away, the series unknown or used up, a text format this program cannot
  // expand: then nothing is drawn).
  [[nodiscard]] std::optional<Drawn> DrawSerial(const std::string& series,
                                                const std::string& station, std::string* error);

  // Oldest first; nullopt with error when the list cannot be had.
  [[nodiscard]] std::optional<std::vector<LineReleaseEntry>> Releases(std::string* error);
  // The released project's bytes, checked against the SHA-256 stored at release; nullopt with
  // error when it is unknown, changed since or cannot be fetched.
  [[nodiscard]] std::optional<std::vector<uint8_t>> FetchRelease(const std::string& name,
                                                                 std::string* error);

 private:
  struct Server;
  // Connects on first use and again after a connection that broke.
  bool Reach(std::string* error);

  std::string conninfo_;
  std::unique_ptr<Server> server_;
};

}  // namespace tolvarex::app
