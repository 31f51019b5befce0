#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

}  // namespace tolvarex::app
