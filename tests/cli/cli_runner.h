#pragma once
// Runs the built tolvarex in a child process with stdin on /dev/null (no terminal, as a script
// runs it) and collects its exit status, stdout and stderr. A child that outlives the limit is
// killed and reported, so a blocked question fails the test instead of hanging it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tolvarex::test {

struct CliOutcome {
  int status = -1;  // exit status; -1 when the child did not exit by itself
  bool timedOut = false;
  std::string out;
  std::string err;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// env: variables set for the child on top of this process's environment, which loses every
// TOLVAREX_ variable first so that the caller's own settings cannot leak in. The child's data
// folder is the scratch folder, so the production record it keeps by default stays there.
inline CliOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             const std::filesystem::path& scratch,
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TOLVAREX_", 9) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) {
      environment.emplace_back(*e);
    }
  }
  bool dataHomeGiven = false;
  for (const auto& [name, value] : env) {
    environment.push_back(name + "=" + value);
    dataHomeGiven = dataHomeGiven || name == "XDG_DATA_HOME";
  }
  if (!dataHomeGiven) environment.push_back("XDG_DATA_HOME=" + scratch.string());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::filesystem::path outPath = scratch / "child.out";
  const std::filesystem::path errPath = scratch / "child.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  CliOutcome outcome;
  if (spawned != 0) {
    outcome.err = std::string("spawn failed: ") + std::strerror(spawned);
    return outcome;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int wstatus = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      outcome.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!outcome.timedOut && WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  outcome.out = ReadWhole(outPath);
  outcome.err = ReadWhole(errPath);
  return outcome;
}

}  // namespace tolvarex::test
