#include "recent_files.h"

#include <QFileInfo>
#include <algorithm>
#include <string>

#include "ini_file.h"
#include "log_format.h"

namespace tolvarex::app {
namespace {

constexpr const char* kSection = "RecentFiles";

std::string Key(int index) { return FormatText("File%d", index); }

}  // namespace

void RecentFiles::Load(const IniFile& settings) {
  paths_.clear();
  for (int i = 0; i < kCount; ++i) {
    const std::string path = settings.GetString(kSection, Key(i), "");
    if (!path.empty()) paths_ << QString::fromStdString(path);
  }
}

void RecentFiles::Save(IniFile& settings) const {
  for (int i = 0; i < kCount; ++i) {
    const std::string path = i < paths_.size() ? paths_[i].toStdString() : std::string();
    settings.WriteString(kSection, Key(i), path.size() <= IniFile::kMaxValueLength ? path : "");
  }
}

void RecentFiles::Remember(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // A name with a line break or another control character cannot be a settings value: stored,
  // it would end its line and add lines of the file's choosing to the settings.
  if (std::any_of(absolute.begin(), absolute.end(), [](QChar c) { return c.unicode() < 0x20; })) {
    return;
  }
  paths_.removeAll(absolute);
  paths_.prepend(absolute);
  while (paths_.size() > kCount) paths_.removeLast();
}

bool RecentFiles::Forget(const QString& path) { return paths_.removeAll(path) > 0; }

}  // namespace tolvarex::app
