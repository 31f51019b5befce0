#pragma once
// The files loaded lately, latest first, as the File menu lists them and the settings file
// keeps them (section "RecentFiles", keys "File0" onward).
#include <QString>
#include <QStringList>

#include "control_ids.h"

namespace tolvarex::app {

class IniFile;

class RecentFiles {
 public:
  static constexpr int kCount = ids::kRecentFileCount;

  // Replaces the list by the file's entries in key order; empty and missing keys are skipped.
  void Load(const IniFile& settings);
  // Writes every key, emptying those past the list's end. A path longer than a settings value
  // may be (255 bytes) is written empty rather than cut into the name of another file.
  void Save(IniFile& settings) const;

  // The path, made absolute, goes first; an earlier entry of it goes, and the list keeps
  // kCount entries at most.
  void Remember(const QString& path);
  // Removes every entry of exactly this path; false when there was none.
  bool Forget(const QString& path);

  [[nodiscard]] const QStringList& Paths() const { return paths_; }

 private:
  QStringList paths_;
};

}  // namespace tolvarex::app
