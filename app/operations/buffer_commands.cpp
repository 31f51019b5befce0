/*
 * Runs the code buffer's file commands on an OperationWindow. These load HEX, binary and other
 * images at the placement chosen in the area dialog, load AVJ projects into the window's record
 * through the library, and save the buffer as binary or Intel HEX. They also save AVJ projects
 * (with the request form offered afterwards), insert the ISP loader, and open a released project
 * fetched from the line server. Each command logs a head, then one result text and the elapsed
 * time, and the timer is restarted after operator dialogs. Successful loads end in EndLoad. The
 * record's ImageData points at a local block only for the length of one library call.
 */
#include "buffer_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "buffer_view.h"
#include "code_image.h"
#include "control_ids.h"
#include "customer_setting_dlg.h"
#include "form_printing.h"
#include "front/image_files.h"
#include "ini_file.h"
#include "insert_isp_dlg.h"
#include "language_texts.h"
#include "line_station.h"
#include "log_format.h"
#include "operation_log.h"
#include "operation_runner.h"
#include "operation_window.h"
#include "option_check.h"
#include "release_list_dialog.h"
#include "request_form_offer.h"
#include "settings_file.h"
#include "ui_services.h"

namespace tolvarex::app {
namespace {

// The source shown when a load merges into bytes that were already in the buffer.
constexpr const char* kMixedFile = "Mixed file";

// Copies into a fixed text field of the record, never leaving half a UTF-8 sequence at the end.
void CopyText(char* destination, size_t size, const QByteArray& text) {
  // For example, with size 16 and 20 bytes of text, length starts at 15. If byte 15 is a
  // continuation byte (10xxxxxx), length moves back until the first byte dropped starts a
  // character, so the kept bytes end on a whole character.
  size_t length = std::min(static_cast<size_t>(text.size()), size - 1);
  while (length > 0 && length < static_cast<size_t>(text.size()) &&
         (static_cast<uint8_t>(text[static_cast<qsizetype>(length)]) & 0xC0) == 0x80) {
    --length;
  }
  std::memcpy(destination, text.constData(), length);
  destination[length] = '\0';
}

// A half-written file never replaces the one that was there.
bool WriteWhole(const QString& path, const char* data, qint64 size) {
  // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
  // the old file in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write returns false before commit, and the temporary file is then discarded.
  return file.write(data, size) == size && file.commit();
}

bool WriteBinaryFile(const QString& path, std::span<const uint8_t> bytes) {
  return WriteWhole(path, reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qint64>(bytes.size()));
}

bool WriteHexFile(const QString& path, std::span<const uint8_t> bytes) {
  const std::string text = front::IntelHexText(bytes);
  return WriteWhole(path, text.data(), static_cast<qint64>(text.size()));
}

}  // namespace

bool SaveImageFile(const QString& path, std::span<const uint8_t> bytes, bool hexFilter) {
  // The suffix compare ignores case, so "IMAGE.BIN" counts as a binary name.
  const bool binaryName =
      QFileInfo(path).suffix().compare(QStringLiteral("bin"), Qt::CaseInsensitive) == 0;
  // Traced: "a.hex" is written as HEX under any filter; "a.bin" with the HEX filter is written as
  // binary; "a" with the HEX filter is written as HEX; "a.dat" with no filter is written as
  // binary.
  return IsHexFileName(path) || (hexFilter && !binaryName) ? WriteHexFile(path, bytes)
                                                           : WriteBinaryFile(path, bytes);
}

// print_ points at the owned system services until SetFormPrintServices replaces it; insertIsp_
// starts as the library's InsertISPcode.
BufferCommands::BufferCommands(OperationWindow& window)
    : window_(window),
      systemPrint_(std::make_unique<QtFormPrintServices>()),
      print_(systemPrint_.get()),
      insertIsp_(&::InsertISPcode) {}

BufferCommands::~BufferCommands() = default;

std::span<const BufferCommands::Button> BufferCommands::Buttons() {
  // Pairs each button id with its member handler. OnOpenRelease and LoadPath have no row here.
  static constexpr std::array<Button, 4> kButtons{{
      {ids::kLoadFile, &BufferCommands::OnLoadFile},
      {ids::kSaveBuffer, &BufferCommands::OnSaveBuffer},
      {ids::kSaveAvj, &BufferCommands::OnSaveAvj},
      {ids::kInsertIsp, &BufferCommands::OnInsertIsp},
  }};
  return kButtons;
}

void BufferCommands::OnLoadFile() {
  const auto path = window_.Ui().GetOpenFileName(
      &window_.DialogParent(),
      QStringLiteral("Intel Hex/Binary (*.hex *.bin);;Ardvelt Project File (*.avj);;"
                     "Motorola S-record (*.srec *.s19 *.s28 *.s37 *.mot);;ELF (*.elf *.axf);;"
                     "All Files (*)"));
  // A cancelled file dialog logs nothing at all.
  if (!path) return;
  LoadPath(*path);
}

void BufferCommands::LoadPath(const QString& path) {
  // Kept for EndLoad, which is given only the start tick, to pass on to the load listener.
  loadingPath_ = path;
  uint32_t start = TickCount();
  const int32_t language = window_.LanguageFlag();
  LogHead(window_, Text(TextId::kLoadFile, language));
  // Projects skip the area dialog and the placement.
  if (IsProjectFileName(path)) {
    LoadProjectFile(path, start);
    return;
  }

  const BodyInfo* row = window_.PartRow(window_.Record().PartIndex);
  // With no catalogue row for the part, a flash size of 0 goes to both the dialog and the reader.
  const uint32_t flashSize = row != nullptr ? row->FlashSize : 0;
  // The dialog is given placement_; its address and clear flag are what the read and the compose
  // below use.
  CSelectAreaDlg area(&window_.DialogParent(), language, flashSize, placement_);
  if (window_.Ui().RunDialog(area) != QDialog::Accepted) {
    window_.AppendLogText(Text(TextId::kCancel, language));
    LogElapsed(window_, start);
    return;
  }
  // The time logged is the load's own, not the operator's in the dialog.
  start = TickCount();

  const ImageRead read = ReadImageFile(path, placement_.address, flashSize);
  switch (read.status) {
    case ImageReadStatus::kLoaded:
      break;
    case ImageReadStatus::kRefused:
      // Not a whole image: saying "Pass" over part of it would hide that. The buffer stays.
      window_.AppendLogText(std::string(ResultText(TVX_RESULT_FAIL, language)) + " (" +
                            read.reason + ")");
      LogElapsed(window_, start);
      return;
    case ImageReadStatus::kTooLarge:
    case ImageReadStatus::kOpenError:
      window_.AppendLogText(Text(read.status == ImageReadStatus::kTooLarge ? TextId::kFileTooLarge
                                                                           : TextId::kOpenFileError,
                                 language));
      LogElapsed(window_, start);
      return;
  }

  // The current bytes are read first so that a load without clear can merge into them.
  const std::vector<uint8_t> current = window_.Buffer().ReadBuffer();
  const std::vector<uint8_t> buffer =
      front::ComposeBuffer(current, read.image, placement_.address, placement_.clear);
  WriterContext& record = window_.Record();
  // The record keeps only the file name, not the path, cut by CopyText to fit the field.
  CopyText(record.ImageName, sizeof record.ImageName, QFileInfo(path).fileName().toUtf8());
  // The full path is shown when the buffer was cleared or empty; otherwise the bytes come from
  // more than one file, so "Mixed file" is shown.
  window_.Buffer().ShowBuffer(buffer, placement_.clear || current.empty()
                                          ? QDir::toNativeSeparators(path)
                                          : QString::fromLatin1(kMixedFile));
  EndLoad(start);
}

bool BufferCommands::LoadProjectFile(const QString& path, uint32_t startTick, bool remember) {
  WriterContext& record = window_.Record();
  // The footer read fills the record as it goes, the part index first set to -1; a load that
  // fails part-way must not leave the record describing another part than the lists show.
  const WriterContext shown = record;
  CopyText(record.ProjectPath, sizeof record.ProjectPath, path.toUtf8());
  int32_t result = LoadAVJFooter(&record);
  std::unique_ptr<uint8_t[]> image;
  if (result == TVX_RESULT_SUCCESS) {
    // The footer's length is what the file holds beyond it; a file too big for memory reads
    // as one that cannot be opened.
    image.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(record.ImageLength, 1)]);
    record.ImageData = image.get();
    result = image != nullptr ? LoadAVJBuffer(&record) : TVX_RESULT_OPEN_FILE_ERROR;
    // Cleared at once, so the record never points at the block that is freed at the end of this
    // method.
    record.ImageData = nullptr;
  }
  if (result != TVX_RESULT_SUCCESS) {
    // Compared before the restore, because afterwards the two indices are always equal.
    const bool partMoved = record.PartIndex != shown.PartIndex;
    record = shown;
    window_.AppendLogText(ResultText(result, window_.LanguageFlag()));
    LogElapsed(window_, startTick);
    const BodyInfo* row = window_.PartRow(record.PartIndex);
    // Says which part stayed selected, only when the failed read had changed the part index.
    if (partMoved && row != nullptr) {
      window_.AppendLogText(FormatText(Text(TextId::kPartKept, window_.LanguageFlag()), row->Name) +
                            "\r\n");
    }
    return false;
  }
  // The counter is read before the switch; if it has fallen, the log was emptied, so the head is
  // written again for the Pass line that follows.
  const int32_t lineBeforeSwitch = window_.LogCounter();
  window_.ShowLoadedProject();
  // A project of another part empties the log with the part switch; its line starts again.
  if (window_.LogCounter() < lineBeforeSwitch) {
    LogHead(window_, Text(TextId::kLoadFile, window_.LanguageFlag()));
  }
  const WriterContext& loaded = window_.Record();
  // The span covers the block allocated above, using the loaded length; the block must stay alive
  // until ShowBuffer has taken it.
  window_.Buffer().ShowBuffer(std::span<const uint8_t>(image.get(), loaded.ImageLength),
                              QString::fromUtf8(loaded.ImageName));
  image.reset();
  EndLoad(startTick, remember);
  return true;
}

void BufferCommands::EndLoad(uint32_t startTick, bool remember) {
  window_.SetBufferCommandsEnabled(true);
  window_.AppendLogText(Text(TextId::kPass, window_.LanguageFlag()));
  LogElapsed(window_, startTick);
  // The listener is told only when one is set and the file is to be remembered.
  if (remember && onLoaded_) onLoaded_(loadingPath_);
}

void BufferCommands::OnOpenRelease() {
  const int32_t language = window_.LanguageFlag();
  QWidget& parent = window_.DialogParent();
  // An empty LineServer setting means no server is configured.
  const std::string conninfo =
      IniFile(SettingsFilePath()).GetString(kSettingSection, "LineServer", "");
  if (conninfo.empty()) {
    window_.Ui().MessageBox(&parent, QString::fromUtf8(Text(TextId::kNoLineServer, language)),
                            MessageIcon::kInformation);
    return;
  }
  // The refusal never repeats the setting, which may hold a password.
  if (const std::string refusal = LineStation::Refusal(conninfo); !refusal.empty()) {
    window_.Ui().MessageBox(
        &parent,
        QString::fromStdString(
            FormatText(Text(TextId::kLineServerSettingRefused, language), refusal.c_str())),
        MessageIcon::kStop);
    return;
  }
  LineStation station(conninfo);
  std::optional<std::vector<LineReleaseEntry>> releases;
  std::string error;
  // releases stays empty on failure, and error then holds the reason shown below.
  RunOffWindowThread(parent, [&] { releases = station.Releases(&error); });
  if (!releases) {
    window_.Ui().MessageBox(&parent,
                            QString::fromStdString(FormatText(
                                Text(TextId::kReleasesUnavailable, language), error.c_str())),
                            MessageIcon::kStop);
    return;
  }
  ReleaseListDialog dialog(&parent, language, *releases);
  if (window_.Ui().RunDialog(dialog) != QDialog::Accepted) return;
  const std::string name = dialog.Chosen();
  // Accepted with nothing chosen: the command ends without a message.
  if (name.empty()) return;
  std::optional<std::vector<uint8_t>> bytes;
  RunOffWindowThread(parent, [&] { bytes = station.FetchRelease(name, &error); });
  // Every refusal from here on names the chosen release and gives the reason.
  const auto refuse = [&](const std::string& why) {
    window_.Ui().MessageBox(
        &parent,
        QString::fromStdString(
            FormatText(Text(TextId::kReleaseNotLoaded, language), name.c_str(), why.c_str())),
        MessageIcon::kStop);
  };
  if (!bytes) return refuse(error);
  // The library reads projects from files: a private copy, gone once it is read.
  QTemporaryDir folder;
  // The temporary folder, and the copy in it, are removed when folder goes out of scope at the end
  // of this method, after the load.
  const QString path = folder.filePath(QStringLiteral("release.avj"));
  // Both a folder that could not be made and a failed write report the folder's error string.
  if (!folder.isValid() ||
      !WriteBinaryFile(path, std::span<const uint8_t>(bytes->data(), bytes->size()))) {
    return refuse(folder.errorString().toStdString());
  }
  // The temporary path is recorded for EndLoad, but remember is false below, so the listener never
  // hears of it.
  loadingPath_ = path;
  const uint32_t start = TickCount();
  LogHead(window_, Text(TextId::kOpenRelease, language));
  // The release name is shown only once the project has loaded.
  if (LoadProjectFile(path, start, false)) window_.ShowRelease(name);
}

void BufferCommands::OnSaveBuffer() {
  // Binary stays the first filter and so the default; a ".hex" name or the second filter
  // writes Intel HEX text.
  QString chosen;
  const auto path = window_.Ui().GetSaveFileNameAndFilter(&window_.DialogParent(),
                                                          QString::fromLatin1(kSaveBufferFilters),
                                                          QStringLiteral("bin"), chosen);
  if (!path) return;
  // Splitting "A;;B" on ';' gives "A", "" and "B", so field 2 is the Intel HEX filter; choosing it
  // sets hex.
  const bool hex = chosen == QString::fromLatin1(kSaveBufferFilters).section(u';', 2, 2);
  const uint32_t start = TickCount();
  const int32_t language = window_.LanguageFlag();
  LogHead(window_, Text(TextId::kSaveBuffer, language));
  const std::vector<uint8_t> bytes = window_.Buffer().ReadBuffer();
  const bool written = SaveImageFile(*path, bytes, hex);
  window_.AppendLogText(Text(written ? TextId::kPass : TextId::kSaveFileError, language));
  LogElapsed(window_, start);
}

void BufferCommands::OnSaveAvj() {
  uint32_t start = TickCount();
  const int32_t language = window_.LanguageFlag();
  LogHead(window_, Text(TextId::kSaveAvj, language));
  // An empty buffer is refused before the options are checked.
  if (window_.Buffer().BufferLength() == 0) {
    window_.AppendLogText(Text(TextId::kBufferIsEmpty, language));
    LogElapsed(window_, start);
    return;
  }
  // On refusal, only the elapsed time is added here.
  if (RefuseInvalidOptions(window_)) {
    LogElapsed(window_, start);
    return;
  }
  WriterContext& record = window_.Record();
  const BodyInfo* row = window_.PartRow(record.PartIndex);
  if (row == nullptr) {
    // The library does not check the index; it must never see one outside the catalogue.
    window_.AppendLogText(ResultText(TVX_RESULT_FAIL, language));
    LogElapsed(window_, start);
    return;
  }
  // When the part asks for a customer string, its dialog comes first, and the timer restarts after
  // it.
  if (row->AskCustomerString == 1) {
    CCustomerSettingDlg dialog(record, language, &window_.DialogParent());
    if (window_.Ui().RunDialog(dialog) != QDialog::Accepted) {
      window_.AppendLogText(Text(TextId::kCancel, language));
      LogElapsed(window_, start);
      return;
    }
    start = TickCount();
  }

  int32_t result = TVX_RESULT_FAIL;
  {
    // The block lives only inside this scope, and ImageData is cleared before the scope ends, so
    // the record never keeps a dangling pointer.
    std::vector<uint8_t> block = window_.Buffer().ReadBuffer();
    record.ImageData = block.data();
    record.ImageLength = static_cast<uint32_t>(block.size());
    record.ImageStart = 0;
    result = SaveAVJ(&record);
    record.ImageData = nullptr;
  }
  if (result != TVX_RESULT_SUCCESS) {
    window_.AppendLogText(ResultText(result, language));
    LogElapsed(window_, start);
    return;
  }
  // The form's question, preview and printing are the operator's time, not the save's.
  const uint32_t beforeForm = TickCount();
  OfferRequestForm(record, row, language, window_.Ui(), *print_, &window_.DialogParent());
  // Shifts the start by the form's time. For example, with start 1000 and the form from 1500 to
  // 4500, start becomes 4000, so at 4600 the elapsed time is 600 and not 3600. The unsigned
  // arithmetic also holds across tick wrap.
  start += TickCount() - beforeForm;
  window_.AppendLogText(Text(TextId::kPass, language));
  LogElapsed(window_, start);
}

void BufferCommands::OnInsertIsp() {
  uint32_t start = TickCount();
  const int32_t language = window_.LanguageFlag();
  LogHead(window_, Text(TextId::kInsertIspCode, language));
  WriterContext& record = window_.Record();
  {
    // The dialog lives in its own scope, so it is gone before the insert runs.
    CInsertISPDlg dialog(record, language, window_.Ui(), &window_.DialogParent());
    if (window_.Ui().RunDialog(dialog) != QDialog::Accepted) {
      window_.AppendLogText(Text(TextId::kCancel, language));
      LogElapsed(window_, start);
      return;
    }
  }
  // The timer restarts so that the dialog's time is not counted.
  start = TickCount();
  const BodyInfo* row = window_.PartRow(record.PartIndex);
  if (row == nullptr) {
    window_.AppendLogText(ResultText(TVX_RESULT_FAIL, language));
    LogElapsed(window_, start);
    return;
  }
  IspInsertResult inserted =
      InsertIspCode(record, row->FlashSize, window_.Buffer().ReadBuffer(), insertIsp_);
  if (inserted.code != TVX_RESULT_SUCCESS) {
    window_.AppendLogText(ResultText(inserted.code, language));
    // A refused loader (a stand-in, one that does not fit) says why.
    LogLibraryReason(window_);
    LogElapsed(window_, start);
    return;
  }
  // The buffer is replaced with the result, and the source shown is the file path the insert
  // returns.
  window_.Buffer().ShowBuffer(inserted.buffer, inserted.filePath);
  // The raised ISP memory and boot selection show in the "Set" controls.
  window_.ShowSetOptions();
  EndLoad(start);
}

}  // namespace tolvarex::app
