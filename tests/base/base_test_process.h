#pragma once
// Process numbers and raw writes for the replace tests, in each system's form.
#include <cstddef>
#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tolvarex::base {

inline uint64_t CurrentProcess() {
#ifdef _WIN32
  return static_cast<uint64_t>(_getpid());
#else
  return static_cast<uint64_t>(::getpid());
#endif
}

// A process that runs for as long as the test does, other than the test itself.
inline std::optional<uint64_t> LiveParentProcess() {
#ifdef _WIN32
  return std::nullopt;
#else
  return static_cast<uint64_t>(::getppid());
#endif
}

// The number of a process that has ended: a child reaped at once, or one Windows never gives.
inline uint64_t GoneProcess() {
#ifdef _WIN32
  return 0xFFFFFFF0u;
#else
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return static_cast<uint64_t>(child);
#endif
}

inline long WriteToDescriptor(int fd, const uint8_t* data, size_t size) {
#ifdef _WIN32
  return _write(fd, data, static_cast<unsigned>(size));
#else
  return static_cast<long>(::write(fd, data, size));
#endif
}

}  // namespace tolvarex::base
