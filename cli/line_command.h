#pragma once
// What every line command does around its own call: refuse in a build without the line server
// client, find the server (--line, else TOLVAREX_LINE), let the command refuse what it can
// without the server, connect, and tell a failure with its exit status and next step.
#include <string>

#include "command.h"

namespace tolvarex::cli {

class LineClient;
struct LineFailure;

// The line commands' --help footer: how the server is named, and their exit statuses.
[[nodiscard]] std::string LineHelpFooter();

class LineCommand : public Command {
 public:
  using Command::Command;

  int Execute(Run& run) final;

 protected:
  // Before anything is sent to the server; an exit status other than 0 ends the command there.
  virtual int Prepare(Run& run) {
    (void)run;
    return 0;
  }
  // The command's own call on a connected server; its exit status.
  virtual int Talk(Run& run, LineClient& server) = 0;

  // The failure on stderr (an error event and the summary with --json); its exit status.
  static int Failed(Run& run, const LineFailure& failure);
  // The summary of a command that did what it was asked; 0.
  static int Succeeded(Run& run);
  // A line for people on stdout; nothing with --json, whose events say it.
  static void Say(const Run& run, const std::string& text);
};

}  // namespace tolvarex::cli
