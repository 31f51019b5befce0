// The Windows form of ReplaceFileContents: UTF-8 paths as wide names, the temporary file marked
// for deletion until it is complete, then moved over the target.
#include <process.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "base/file_replace.h"
#include "base/wide_text.h"
#include "base/win_files.h"

namespace tolvarex::base {
namespace {

std::atomic<uint32_t> g_serial{0};

std::error_code LastError() { return win::ErrorCode(GetLastError()); }

bool WriteAll(int fd, std::span<const uint8_t> bytes, const FileWriteOps* ops) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = std::min<size_t>(bytes.size() - done, 1u << 30);
    const long wrote = ops != nullptr && ops->write
                           ? ops->write(fd, bytes.data() + done, left)
                           : _write(fd, bytes.data() + done, static_cast<unsigned>(left));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Delete-on-close as a disposition that can be taken back, unlike FILE_FLAG_DELETE_ON_CLOSE.
bool MarkForDeletion(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

// Removes the temporaries of name whose process is gone: those a system without the deletion
// mark, or a kill in the last step, left behind.
void RemoveOrphans(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ignored;
  const auto self = static_cast<uint64_t>(_getpid());
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::optional<uint64_t> owner =
        TemporaryOwner(Utf8FromPath(entry.path().filename()), name);
    if (!owner.has_value() || *owner == self || *owner > MAXDWORD) continue;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*owner));
    if (process != nullptr) {
      CloseHandle(process);
      continue;
    }
    if (GetLastError() == ERROR_INVALID_PARAMETER) DeleteFileW(entry.path().c_str());
  }
}

}  // namespace

bool ReplaceFileContents(const std::string& utf8Path, std::span<const uint8_t> bytes,
                         const FileWriteOps* ops, std::error_code* error) {
  std::error_code unused;
  std::error_code& reason = error != nullptr ? *error : unused;
  reason.clear();
  const std::filesystem::path target = PathFromUtf8(utf8Path);
  const std::string name = Utf8FromPath(target.filename());
  if (name.empty() || name == "." || name == "..") {
    reason = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  const std::filesystem::path folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  RemoveOrphans(folder, name);

  // Same folder, so the move stays on one volume.
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    temp = Utf8FromPath(folder / PathFromUtf8(TemporaryName(name, static_cast<uint64_t>(_getpid()),
                                                            g_serial.fetch_add(1))));
    h = CreateFileW(WideFromUtf8(temp).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    reason = LastError();
    return false;
  }
  // Marked, the file goes with its last handle, so a process killed while it writes leaves
  // nothing behind. A file system that takes no mark leaves the name to the orphan sweep above.
  const bool marked = MarkForDeletion(h, true);
  const int fd = win::DescriptorOf(h, _O_WRONLY);
  if (fd < 0) {
    reason = std::make_error_code(std::errc::too_many_files_open);
    win::Remove(temp);
    return false;
  }
  bool ok = WriteAll(fd, bytes, ops);
  if (!ok) reason = std::error_code(errno, std::generic_category());
  if (ok && !win::Flush(fd)) {
    reason = LastError();
    ok = false;
  }
  // What remains of the window: a kill between taking the mark back and the end of the move
  // leaves the finished new file under its temporary name, for the next replace to remove.
  if (ok && marked && !MarkForDeletion(h, false)) {
    reason = LastError();
    ok = false;
  }
  if (_close(fd) != 0 && ok) {
    reason = std::error_code(errno, std::generic_category());
    ok = false;
  }
  // MOVEFILE_WRITE_THROUGH returns once the move is on the disk: the folder's sync.
  if (ok && !win::MoveOver(temp, utf8Path)) {
    reason = LastError();
    ok = false;
  }
  if (!ok) win::Remove(temp);
  return ok;
}

}  // namespace tolvarex::base
