#pragma once
// One blocking HTTP download of a small file, with the window kept painting but deaf.
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <filesystem>

class QWidget;

namespace tolvarex::app {

enum class DownloadResult {
  kSaved,     // the whole answer is in the file
  kFailed,    // no server, no answer in time, an HTTP error, a dropped answer, no file written
  kTooLarge,  // the answer passed maxBytes; nothing is written
};

// Fetches url into target (replacing any file of that name), waiting at most timeout for the
// whole answer. window, when given, takes no input until the download ends; its painting and
// the program's timers go on.
[[nodiscard]] DownloadResult DownloadToFile(const QUrl& url, const std::filesystem::path& target,
                                            QWidget* window, std::chrono::milliseconds timeout,
                                            int64_t maxBytes);

}  // namespace tolvarex::app
