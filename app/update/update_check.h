#pragma once
// The update check as the window runs it: at start, and from the About and update dialog.
#include <QString>
#include <cstdint>

#include "update_environment.h"
#include "version_check.h"

class QWidget;

namespace tolvarex::app {

class UiServices;

enum class FetchResult {
  kRead,       // downloaded, read and deleted again
  kFailed,     // no server configured, no connection, no answer in time, a dropped answer
  kBadAnswer,  // an answer too long to be a version file
};

// The server's base address: the environment's, else "UpdateServer" of section "Setting".
[[nodiscard]] QString UpdateServerAddress(const UpdateEnvironment& environment);

// Downloads the version file into the working directory, reads it into published and deletes
// it. window takes no input meanwhile.
[[nodiscard]] FetchResult FetchPublishedVersion(const UpdateEnvironment& environment,
                                                QWidget* window, PublishedVersion& published);

// Hands address to the desktop when it is an http or https address; false (and nothing
// opened) for any other value.
bool OpenDownloadPage(const UpdateEnvironment& environment, const QString& address);

// At start: says nothing unless the server publishes another version with its page, then asks
// whether to open that page. downloadAddress is the window's, set from every file read.
void RunStartUpUpdateCheck(QWidget* window, UiServices& ui, int32_t language,
                           QString& downloadAddress, const UpdateEnvironment& environment);

// The version of the library the program runs with, as the checks compare it.
[[nodiscard]] std::string LocalVersionText();

}  // namespace tolvarex::app
