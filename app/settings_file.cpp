#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "ini_file.h"

namespace tolvarex::app {

std::filesystem::path SettingsFilePath(SettingsAccess access) {
  constexpr const char* kLocal = ".//Setting.ini";
  if (QFileInfo(QString::fromLatin1(kLocal)).isFile()) return kLocal;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  // Without a home folder the working directory is all there is.
  if (folder.isEmpty()) return kLocal;
  if (access == SettingsAccess::kWrite && !QDir().mkpath(folder)) return kLocal;
  return QFile::encodeName(QDir(folder).filePath(QStringLiteral("Setting.ini"))).toStdString();
}

bool ApplyWriterVendorSetting(const std::filesystem::path& settings) {
  if (qEnvironmentVariableIsSet("TOLVAREX_WRITER_VID")) return false;
  const std::string vendor = IniFile(settings).GetString(kSettingSection, "WriterVendorId", "");
  if (vendor.empty()) return false;
  return qputenv("TOLVAREX_WRITER_VID", QByteArray::fromStdString(vendor));
}

}  // namespace tolvarex::app
