#pragma once
// The update check's decisions, apart from the network and the windows: the local version
// text, the published version file, what a check means, and which addresses may be opened.
#include <QString>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::app {

// Where the server publishes the version file, below its base address.
inline constexpr const char* kVersionFileUrlPath = "/upload/media/8051/Tools/tools_version.ini";
// The downloaded copy, in the working directory.
inline constexpr const char* kLocalVersionFile = ".//tools_version.ini";
// What a missing key reads as, and what the checks test for.
inline constexpr const char* kMissingValue = "Fail";

// "%d.%d.%d.%d" of a GetDLLInfo value, major in the top byte.
[[nodiscard]] std::string VersionText(uint32_t version);

struct PublishedVersion {
  std::string version;
  std::string url;
};

// "Version" and "URL" of section "Tolvarex" with the private-profile rules: missing keys give
// "Fail", values are cut at 255 characters and at a NUL byte, as a C buffer holds them.
[[nodiscard]] PublishedVersion ReadVersionFile(const std::filesystem::path& path);

enum class CheckOutcome {
  kCantConnect,
  kServerInfoError,
  kLatest,
  kNewVersion,
  kNoServer,     // no "UpdateServer" set
  kBadServer,    // "UpdateServer" is no http or https address
  kCannotWrite,  // the local copy of the version file could not be written
};

// The dialog's verdict on a downloaded file. The versions are compared as exact text, so any
// difference (1.1.0.00 against 1.1.0.0, or an older number) counts as new.
[[nodiscard]] CheckOutcome ClassifyCheck(const PublishedVersion& published,
                                         std::string_view localVersion);
// The start-up check asks only when both keys are there and the versions differ.
[[nodiscard]] bool ShouldOfferAtStartUp(const PublishedVersion& published,
                                        std::string_view localVersion);

// An absolute http or https address with a host. The address comes from the network, so
// nothing else (file:, javascript:, a program path) is ever handed to the desktop.
[[nodiscard]] bool IsWebAddress(const QString& address);

// The version file's address on the server at base; nullopt when base is empty or is not an
// http or https address.
[[nodiscard]] std::optional<QUrl> VersionFileUrl(const QString& base);

// "%s !" with the outcome's text, or "%s(v%s)\n %s" for a new version. The texts of a missing
// or wrong server setting name the key and the file to set it in.
[[nodiscard]] QString CheckMessage(CheckOutcome outcome, const std::string& publishedVersion,
                                   int32_t language);

}  // namespace tolvarex::app
