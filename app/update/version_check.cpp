/*
 * Holds the update check's decisions, none of which touch the network. It renders a packed version
 * number as dotted text and reads the two keys of the downloaded file through IniFile. It
 * classifies that file against the local version, vets addresses from the server and builds the
 * version file's address, and puts each outcome into the operator's words through Text.
 */
#include "version_check.h"

#include <cstdio>
#include <cstring>

#include "ini_file.h"
#include "language_texts.h"
#include "settings_file.h"

namespace tolvarex::app {
namespace {

constexpr const char* kVersionSection = "Tolvarex";

std::string CutAtNul(std::string value) {
  // strlen stops at the first NUL, so "1.2" followed by a NUL and "x" becomes "1.2".
  value.resize(std::strlen(value.c_str()));
  return value;
}

}  // namespace

std::string VersionText(uint32_t version) {
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(version >> 24),
                static_cast<int>((version >> 16) & 0xFF), static_cast<int>((version >> 8) & 0xFF),
                static_cast<int>(version & 0xFF));
  return text;
}

PublishedVersion ReadVersionFile(const std::filesystem::path& path) {
  const IniFile file(path);
  // A missing key reads as kMissingValue, which ClassifyCheck and ShouldOfferAtStartUp test for.
  return {CutAtNul(file.GetString(kVersionSection, "Version", kMissingValue)),
          CutAtNul(file.GetString(kVersionSection, "URL", kMissingValue))};
}

CheckOutcome ClassifyCheck(const PublishedVersion& published, std::string_view localVersion) {
  // Only the version is checked here, so a file without a URL still counts as new in the dialog
  // while the check at start stays silent.
  if (published.version == kMissingValue) return CheckOutcome::kServerInfoError;
  if (published.version == localVersion) return CheckOutcome::kLatest;
  return CheckOutcome::kNewVersion;
}

bool ShouldOfferAtStartUp(const PublishedVersion& published, std::string_view localVersion) {
  return published.version != kMissingValue && published.url != kMissingValue &&
         published.version != localVersion;
}

bool IsWebAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  // A relative address or one without a host, such as a mailto: or a file: address with an empty
  // host, is refused before the scheme is looked at.
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<QUrl> VersionFileUrl(const QString& base) {
  QString trimmed = base.trimmed();
  while (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  if (!IsWebAddress(trimmed)) return std::nullopt;
  const QUrl url(trimmed + QLatin1String(kVersionFileUrlPath), QUrl::StrictMode);
  // The appended path could still leave an address that strict parsing rejects.
  if (!url.isValid()) return std::nullopt;
  return url;
}

QString CheckMessage(CheckOutcome outcome, const std::string& publishedVersion, int32_t language) {
  const auto text = [language](TextId id) { return QString::fromUtf8(Text(id, language)); };
  switch (outcome) {
    case CheckOutcome::kNewVersion:
      return QStringLiteral("%1(v%2)\n %3")
          .arg(text(TextId::kHaveNewVersion), QString::fromStdString(publishedVersion),
               text(TextId::kClickDownload));
    case CheckOutcome::kLatest:
      return text(TextId::kAlreadyLatest) + QStringLiteral(" !");
    case CheckOutcome::kServerInfoError:
      return text(TextId::kServerInfoError) + QStringLiteral(" !");
    case CheckOutcome::kNoServer:
      // Only language 0 gets the first wording; every other value gets the second.
      return (language == 0 ? QStringLiteral("No update server set: add UpdateServer=http://... to "
                                             "section [%1] of Setting.ini")
                            : QStringLiteral("未设定更新伺服器：请在 Setting.ini 的 [%1] 节加入 "
                                             "UpdateServer=http://..."))
                 .arg(QLatin1String(kSettingSection)) +
             QStringLiteral(" !");
    case CheckOutcome::kBadServer:
      return (language == 0
                  ? QStringLiteral("UpdateServer in section [%1] of Setting.ini is no http or "
                                   "https address")
                  : QStringLiteral("Setting.ini 的 [%1] 节中 UpdateServer 不是 http 或 https 地址"))
                 .arg(QLatin1String(kSettingSection)) +
             QStringLiteral(" !");
    case CheckOutcome::kCannotWrite:
      // The file name is fixed text here, not taken from kLocalVersionFile.
      return (language == 0 ? QStringLiteral("Can't write %1 in the working folder")
                            : QStringLiteral("无法在工作目录写入 %1"))
                 .arg(QStringLiteral("tools_version.ini")) +
             QStringLiteral(" !");
    case CheckOutcome::kCantConnect:
      break;
  }
  // kCantConnect and any value outside the enum end here.
  return text(TextId::kCantConnectServer) + QStringLiteral(" !");
}

}  // namespace tolvarex::app
