// The gang's children on POSIX: posix_spawn, one pipe each, poll; gang_win.cpp says why a
// Windows build has none.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/user_folders.h"
#include "base/wide_text.h"
#include "event_log.h"
#include "exit_status.h"
#include "gang.h"
#include "usage.h"

extern char** environ;

namespace tolvarex::cli {

const char* const kGangHelp =
    "run OP (program, verify, blank-check, erase) on every writer of --writers at once";

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  const GangWriter* writer = nullptr;
  pid_t pid = -1;
  int fd = -1;  // its stdout, one JSON event per line
  std::string pending;
  bool exited = false;
  int status = -1;           // exit status, -1 when it crashed or was killed
  std::string op = "start";  // the command line's word for the operation under way
  int percent = 0;
  std::string state = "running";
  std::string serial;
  std::string lastText;
  // The operation under way: from its start event until its result.
  std::string opName;
  bool inOperation = false;
  Clock::time_point opStart{};
  std::optional<uint32_t> takenSerial;  // taken and not yet written, returned or spent
  bool timedOut = false;
};

std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "tolvarex";
  path[n] = '\0';
  return path;
}

bool Spawn(const GangJob& job, const std::string& self, Child& child, std::string& error) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Each child gets the virtual writer's settings of its own writer, nothing inherited.
    if (entry.starts_with("TOLVAREX_WRITER=") || entry.starts_with("TOLVAREX_SIM_")) continue;
    environment.emplace_back(entry);
  }
  std::vector<std::string> args{self, "--json"};
  args.insert(args.end(), job.globals.begin(), job.globals.end());
  const GangWriter& w = *child.writer;
  switch (w.kind) {
    case GangWriter::Kind::Sim:
      environment.emplace_back("TOLVAREX_WRITER=sim");
      environment.push_back("TOLVAREX_SIM_STATE=" + w.value);
      // Each poses under its own label, so its rows in the production record tell it apart.
      environment.push_back("TOLVAREX_SIM_PATH=" + w.Label());
      if (!w.faults.empty()) environment.push_back("TOLVAREX_SIM_FAULTS=" + w.faults);
      if (job.simLatencyMs != 0) {
        environment.push_back("TOLVAREX_SIM_LATENCY_MS=" + std::to_string(job.simLatencyMs));
      }
      args.insert(args.end(), {"--writer", "sim", "--sim-state", w.value});
      break;
    case GangWriter::Kind::UsbSerial:
      args.insert(args.end(), {"--writer", "usb", "--writer-serial", w.value});
      break;
    case GangWriter::Kind::UsbPath:
      args.insert(args.end(), {"--writer", "usb", "--writer-path", w.value});
      break;
  }
  args.insert(args.end(), job.childArgs.begin(), job.childArgs.end());

  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Every note a child has for people is also a JSON event on its stdout.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc =
      ::posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    error = std::string("spawn: ") + std::strerror(rc);
    return false;
  }
  child.fd = fds[0];
  return true;
}

std::string TimeoutText(const GangJob& job) {
  return "stopped by --timeout after " + std::to_string(job.timeoutSeconds) + " s";
}

class View {
 public:
  View(const GangJob& job, std::vector<Child>& children) : job_(job), children_(children) {}

  void Event(size_t index, nlohmann::ordered_json event) {
    Child& c = children_[index];
    const std::string kind = event.value("event", "");
    if (kind == "start") {
      c.op = event.value("operation_key", c.op);
      c.opName = event.value("operation", c.op);
      c.inOperation = true;
      c.opStart = Clock::now();
      c.percent = 0;
    } else if (kind == "progress") {
      c.percent = event.value("percent", c.percent);
    } else if (kind == "result") {
      c.lastText = event.value("result_text", "");
      c.inOperation = false;
    } else if (kind == "serial") {
      const uint32_t number = event.value("serial_number", 0u);
      const std::string outcome = event.value("serial_outcome", "");
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08X", number);
      c.serial = std::string(hex) + " " + outcome;
      if (outcome == "taken") {
        c.takenSerial = number;
      } else {
        c.takenSerial.reset();
      }
    } else if (kind == "error" || kind == "message") {
      c.lastText = event.value("text", "");
    }
    if (job_.json) Print(Tagged(index, std::move(event)));
  }

  void Finished(size_t index) {
    Child& c = children_[index];
    c.state = c.status == 0 ? "PASS" : c.status < 0 ? "CRASHED" : "FAIL";
    if (job_.json) {
      nlohmann::ordered_json event = NewEvent("writer-done");
      event["exit_status"] = c.status;
      event["passed"] = c.status == 0;
      if (c.timedOut) {
        event["stopped"] = "timeout";
        event["text"] = TimeoutText(job_);
      }
      Print(Tagged(index, std::move(event)));
    } else if (!job_.tty) {
      std::printf("%s\n", Line(index).c_str());
      std::fflush(stdout);
    }
  }

  void Draw(bool final) {
    if (!job_.tty || job_.json) return;
    const auto now = Clock::now();
    if (!final && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    if (drawn_) std::printf("\x1b[%zuA", children_.size());
    for (size_t i = 0; i < children_.size(); ++i) std::printf("\x1b[2K%s\n", Line(i).c_str());
    drawn_ = true;
    std::fflush(stdout);
  }

 private:
  // A child's event or one about it: its kind and time first as in every event, then which
  // writer, then the rest.
  nlohmann::ordered_json Tagged(size_t index, nlohmann::ordered_json event) const {
    nlohmann::ordered_json tagged{{"event", event["event"]}, {"time", event["time"]}};
    tagged["writer"] = index + 1;
    tagged["label"] = children_[index].writer->Label();
    for (auto& [key, value] : event.items()) {
      if (key != "event" && key != "time") tagged[key] = std::move(value);
    }
    return tagged;
  }

  static void Print(const nlohmann::ordered_json& event) {
    std::printf("%s\n",
                event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(stdout);
  }

  std::string Line(size_t index) const {
    const Child& c = children_[index];
    char text[512];
    std::snprintf(text, sizeof text, "writer %zu %-28.28s %-12s %3d%%  %-8s %s %s", index + 1,
                  c.writer->Label().c_str(), c.op.c_str(), c.percent, c.state.c_str(),
                  c.serial.c_str(), c.state == "running" ? "" : c.lastText.c_str());
    return text;
  }

  const GangJob& job_;
  std::vector<Child>& children_;
  bool drawn_ = false;
  Clock::time_point lastDraw_{};
};

void TakeLines(View& view, size_t index, Child& c) {
  size_t at = 0;
  for (;;) {
    const size_t end = c.pending.find('\n', at);
    if (end == std::string::npos) break;
    auto event = nlohmann::ordered_json::parse(c.pending.substr(at, end - at), nullptr, false);
    if (event.is_object()) view.Event(index, std::move(event));
    at = end + 1;
  }
  c.pending.erase(0, at);
}

// A child that ended while an operation was under way wrote no row for it: the chip would
// vanish from the record. Its exit status goes with the row (128 + signal, as a shell says).
void KeepCrashedRow(const GangJob& job, View& view, size_t index, const Child& c, int wstatus) {
  if (!c.inOperation) return;
  const int exitStatus = WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c.opStart).count();
  std::string error;
  const std::string text = c.opName + " crashed (exit status " + std::to_string(exitStatus) + ")";
  const bool kept =
      RecordCrashedChip(job, *c.writer, c.opName, c.takenSerial, exitStatus, ms, &error);
  nlohmann::ordered_json event = NewEvent(kept ? "message" : "error");
  event["text"] = text + (kept ? "; its row is recorded" : "; production record: " + error);
  view.Event(index, std::move(event));
}

// Where a gang says it drives a writer: beside a virtual writer's state file, in the user's
// state folder for a USB one.
std::string GangLockPath(const GangWriter& w) {
  if (w.kind == GangWriter::Kind::Sim) return w.value + ".gang-lock";
  std::string name = w.Label();
  for (char& ch : name) {
    if (ch == '/' || ch == '\\' || ch == ':') ch = '_';
  }
  const auto folder = base::UserStateFolder();
  const std::filesystem::path dir =
      (folder ? *folder : std::filesystem::temp_directory_path()) / "tolvarex";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return base::Utf8FromPath(dir / ("gang-" + name + ".lock"));
}

// Each writer's lock, taken without waiting and kept open across the spawns: every child holds
// it too, so a second gang is refused until the last child of this one has ended, even when this
// process is gone. The descriptors stay open to the end of the process on purpose.
void LockWriters(const GangJob& job) {
  for (const GangWriter& w : job.writers) {
    const std::string path = GangLockPath(w);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) Usage(path + ": cannot lock writer " + w.Label() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        Usage("writer " + w.Label() + " is in use by another gang run (" + path +
              " is locked until its writers have finished)");
      }
      Usage(path + ": cannot lock writer " + w.Label() + ": " + std::strerror(error));
    }
  }
}

}  // namespace

int RunGang(const GangJob& job) {
  LockWriters(job);
  // Ignored here and so in every child: a child whose reader is gone (this process killed)
  // finishes the chip in hand and records it instead of dying at its next line of output.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string self = SelfPath();
  std::vector<Child> children(job.writers.size());
  View view(job, children);
  for (size_t i = 0; i < children.size(); ++i) {
    children[i].writer = &job.writers[i];
    std::string error;
    if (!Spawn(job, self, children[i], error)) {
      children[i].exited = true;
      children[i].lastText = error;
      view.Finished(i);
    }
  }
  const auto deadline = Clock::now() + std::chrono::seconds(job.timeoutSeconds);
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> owners;
    for (size_t i = 0; i < children.size(); ++i) {
      if (children[i].fd >= 0) {
        fds.push_back({children[i].fd, POLLIN, 0});
        owners.push_back(i);
      }
    }
    if (fds.empty()) break;
    if (Clock::now() > deadline) {
      // A child that still runs past the limit hangs: stop it, the others are done or do too.
      for (size_t i : owners) {
        if (children[i].timedOut) continue;
        ::kill(children[i].pid, SIGKILL);
        children[i].timedOut = true;
        nlohmann::ordered_json event = NewEvent("error");
        event["text"] = TimeoutText(job);
        view.Event(i, std::move(event));
      }
    }
    const int ready = ::poll(fds.data(), fds.size(), 100);
    if (ready < 0 && errno != EINTR) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Child& c = children[owners[k]];
      char buffer[4096];
      const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
      if (n > 0) {
        c.pending.append(buffer, static_cast<size_t>(n));
        TakeLines(view, owners[k], c);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ::close(c.fd);
      c.fd = -1;
      int wstatus = 0;
      while (::waitpid(c.pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      c.exited = true;
      c.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      KeepCrashedRow(job, view, owners[k], c, wstatus);
      view.Finished(owners[k]);
    }
    view.Draw(false);
  }
  view.Draw(true);
  int status = kExitSuccess;
  size_t passed = 0;
  for (const Child& c : children) {
    if (c.status == 0) {
      ++passed;
    } else if (status == kExitSuccess) {
      status = c.status > 0 ? c.status : kExitChipFailed;
    }
  }
  if (job.json) {
    nlohmann::ordered_json summary = NewEvent("gang");
    summary["writers"] = children.size();
    summary["passed"] = passed;
    summary["exit_status"] = status;
    std::printf("%s\n", summary.dump().c_str());
  } else {
    std::printf("gang: %zu of %zu writers passed\n", passed, children.size());
  }
  std::fflush(stdout);
  return status;
}

}  // namespace tolvarex::cli
