// The POSIX form of ReplaceFileContents; file_replace_win.cpp has the Windows one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "base/file_replace.h"

namespace tolvarex::base {
namespace {

std::atomic<uint32_t> g_serial{0};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // close(), whose result a write's last error may depend on (NFS reports it there).
  [[nodiscard]] bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const uint8_t> bytes, const FileWriteOps* ops) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const long wrote = ops != nullptr && ops->write ? ops->write(fd, bytes.data() + done, left)
                                                    : ::write(fd, bytes.data() + done, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0) errno = EIO;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Removes the temporaries of name whose process is gone: those a kill left behind. One whose
// process still runs, or may (a number that is in use again), is left alone.
void RemoveOrphans(int dir, const std::string& name) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  const auto self = static_cast<uint64_t>(::getpid());
  while (const dirent* entry = ::readdir(entries)) {
    const std::optional<uint64_t> owner = TemporaryOwner(entry->d_name, name);
    if (!owner.has_value() || *owner == self || *owner == 0) continue;
    const bool gone =
        *owner > INT_MAX || (::kill(static_cast<pid_t>(*owner), 0) != 0 && errno == ESRCH);
    if (gone) ::unlinkat(dir, entry->d_name, 0);
  }
  ::closedir(entries);
}

// Gives the unnamed file at fd the name temp in dir.
bool LinkUnnamed(int fd, int dir, const std::string& name, std::string& temp) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(name, static_cast<uint64_t>(::getpid()), g_serial.fetch_add(1));
    if (::linkat(AT_FDCWD, self, dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) continue;
    // Without /proc, AT_EMPTY_PATH links the descriptor itself where the process may do so.
    if (::linkat(fd, "", dir, temp.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) break;
  }
  temp.clear();
  return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& utf8Path, std::span<const uint8_t> bytes,
                         const FileWriteOps* ops, std::error_code* error) {
  std::error_code unused;
  std::error_code& reason = error != nullptr ? *error : unused;
  reason.clear();
  const std::filesystem::path target(utf8Path);
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    reason = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  const std::string folder =
      target.parent_path().empty() ? std::string(".") : target.parent_path().string();
  // Every step names the file relative to the folder, so all of them act on one folder even
  // when the path's folders are renamed meanwhile, and the rename stays on one file system.
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    reason = std::error_code(errno, std::system_category());
    return false;
  }
  RemoveOrphans(dir.get(), name);
  bool keepMode = false;
  struct stat old {};
  if (::fstatat(dir.get(), name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode)) keepMode = true;

  // An unnamed file first: it gets a name only once it is complete and on disk, so a process
  // killed while it writes leaves nothing behind (the system frees the file with the process).
  Fd file(-1);
  std::string temp;  // the file's name in the folder, while it has one
#ifdef O_TMPFILE
  if (ops == nullptr || !ops->namedTemporary) {
    file.reset(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  }
#endif
  if (file.get() < 0) {
    // A file system without unnamed files (some network and FUSE ones) gets a named one: a
    // kill leaves it behind, until a later replace of the same name finds its process gone.
    for (int attempt = 0; file.get() < 0 && attempt < 100; ++attempt) {
      temp = TemporaryName(name, static_cast<uint64_t>(::getpid()), g_serial.fetch_add(1));
      file.reset(::openat(dir.get(), temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
      if (file.get() < 0 && errno != EEXIST) break;
    }
    if (file.get() < 0) {
      reason = std::error_code(errno, std::system_category());
      return false;
    }
  }
  const auto fail = [&] {
    reason = std::error_code(errno, std::system_category());
    if (!temp.empty()) ::unlinkat(dir.get(), temp.c_str(), 0);
    return false;
  };
  if (keepMode && ::fchmod(file.get(), old.st_mode & 07777) != 0) return fail();
  if (!WriteAll(file.get(), bytes, ops) || ::fsync(file.get()) != 0) return fail();
  // What remains of the window: a kill between this link and the rename below (only a close
  // between them, nothing written) leaves the finished new file under its temporary name; the
  // next replace of the same name removes it.
  if (temp.empty() && !LinkUnnamed(file.get(), dir.get(), name, temp)) return fail();
  if (!file.Close()) return fail();
  if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) return fail();
  // The rename reaches the disk with the folder. Some file systems cannot sync a folder; the
  // new file is in place all the same, so that is no failure.
  ::fsync(dir.get());
  return true;
}

}  // namespace tolvarex::base
