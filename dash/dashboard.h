#pragma once
// The answers of tolvarex serve, apart from HTTP: the JSON of each API path, the page's texts
// and its files. Answers are kept until a row is added or their window moves on, so any number
// of browsers polling at once cost the source one query per change. Thread-safe: one call at a
// time reaches the source.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "dash/dash_source.h"

namespace tolvarex::dash {

struct Answer {
  int status = 200;
  std::string contentType;
  std::string body;
};

// The bounds of what a request may ask for.
inline constexpr int kMaxShiftHours = 24;
inline constexpr int kDefaultShiftHours = 8;
inline constexpr int kMaxFailures = 100;
inline constexpr int kDefaultFailures = 20;
// Failures older than this are not looked for: the list is of what happens on the line now.
inline constexpr std::chrono::hours kFailureWindow{24 * 7};

// Why a failed row failed, as the page groups it: "chip", "link", "writer", "file",
// "cancelled", "crashed" or "other".
[[nodiscard]] std::string_view FailureReason(int32_t resultCode);

class Dashboard {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Log = std::function<void(const std::string&)>;

  // log gets what a failed read said (for the console, not the browser).
  Dashboard(
      std::unique_ptr<DashSource> source, Log log,
      Clock clock = [] { return std::chrono::system_clock::now(); });

  // path is the request's path; param(name) the query parameter's value, nullopt when absent;
  // acceptLanguage the browser's header. 404 for a path that is neither page nor API.
  [[nodiscard]] Answer Get(
      const std::string& path,
      const std::function<std::optional<std::string>(const std::string&)>& param,
      const std::string& acceptLanguage);

 private:
  struct Kept {
    int64_t newestId = -1;
    std::chrono::steady_clock::time_point at;
    Answer answer;
  };
  Answer Api(const std::string& path,
             const std::function<std::optional<std::string>(const std::string&)>& param);
  Answer Compute(const std::string& path, int number);
  Answer Unreadable(const std::string& error);

  std::unique_ptr<DashSource> source_;
  Log log_;
  Clock clock_;
  std::mutex mutex_;
  int64_t newestId_ = -1;
  std::chrono::steady_clock::time_point newestAt_;
  std::map<std::string, Kept> kept_;
};

}  // namespace tolvarex::dash
