#pragma once
// Runs the built tolvarex in a child process with stdin on /dev/null (no terminal, as a script
// runs it) and collects its exit status, stdout and stderr. A child that outlives the limit is
// killed and reported, so a blocked question fails the test instead of hanging it.
#ifdef _WIN32
#include "base/win_files.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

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

#ifdef _WIN32
// One argument as CommandLineToArgvW reads it back.
inline std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// The read end stays here; the write end goes to the child.
inline bool ChildPipe(HANDLE& readEnd, HANDLE& writeEnd) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Until every copy of the write end is closed, i.e. the child and anything it started are gone.
inline void ReadToEnd(HANDLE readEnd, std::string& text) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  CloseHandle(readEnd);
}

// stdin on NUL, stdout and stderr through pipes: nothing of the child is left open in the
// scratch folder once it is gone.
inline CliOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             const std::filesystem::path&,
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::wstring block;
  if (wchar_t* own = GetEnvironmentStringsW(); own != nullptr) {
    for (const wchar_t* e = own; *e != L'\0'; e += std::wcslen(e) + 1) {
      if (_wcsnicmp(e, L"TOLVAREX_", 9) != 0) block.append(e).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
  }
  for (const auto& [name, value] : env) {
    block.append(base::WideFromUtf8(name + "=" + value)).push_back(L'\0');
  }
  block.push_back(L'\0');

  std::wstring command = QuotedArgument(base::WideFromUtf8(program));
  for (const std::string& a : args) command += L" " + QuotedArgument(base::WideFromUtf8(a));

  CliOutcome outcome;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (in == INVALID_HANDLE_VALUE || !ChildPipe(outRead, outWrite) ||
      !ChildPipe(errRead, errWrite)) {
    outcome.err = "pipes failed";
    return outcome;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                      nullptr, &startup, &child);
  const DWORD startError = GetLastError();
  for (HANDLE h : {in, outWrite, errWrite}) CloseHandle(h);
  std::thread outReader(ReadToEnd, outRead, std::ref(outcome.out));
  std::thread errReader(ReadToEnd, errRead, std::ref(outcome.err));
  if (!started) {
    outReader.join();
    errReader.join();
    outcome.err = "spawn failed: Windows error " + std::to_string(startError);
    return outcome;
  }
  if (WaitForSingleObject(child.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, INFINITE);
    outcome.timedOut = true;
  }
  outReader.join();
  errReader.join();
  DWORD code = 0;
  if (!outcome.timedOut && GetExitCodeProcess(child.hProcess, &code)) {
    outcome.status = static_cast<int>(code);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return outcome;
}
#else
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
#endif

}  // namespace tolvarex::test
