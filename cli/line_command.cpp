/*
 * Runs the steps shared by every line command, in a fixed order. First it refuses a build without
 * the client, then it names the server from --line or $TOLVAREX_LINE. Next the command's Prepare
 * may refuse without any network traffic, then Execute connects and hands the live client to the
 * command's Talk. Failed, Succeeded and Say give a derived command one way to end and to speak.
 * With them its exit status and --json summary match the help footer's table.
 */
#include "line_command.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "exit_status.h"
#include "line_client.h"
#include "line_rows.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// The summary's text for a script that reads only the last line.
const char* FailureName(int exitStatus) {
  // Maps the line exit statuses to a short phrase for the summary. Any other status, such as the
  // usage status 2 that a build without the client gives, falls to "failed".
  switch (exitStatus) {
    case kExitLineNotNamed:
      return "no usable line server named";
    case kExitLineUnreachable:
      return "line server unreachable";
    case kExitLineRefused:
      return "refused by the line server";
    default:
      return "failed";
  }
}

}  // namespace

// The codes listed here are the values a line command returns, so the text must change along with
// exit_status.h.
std::string LineHelpFooter() {
  return "The line server is named by --line CONNINFO, else $TOLVAREX_LINE: a libpq connection\n"
         "string (\"host=line1 dbname=tolvarex user=station1\"), a postgresql:// URI or a\n"
         "service name, never with a password: libpq reads that from ~/.pgpass, the file\n"
         "PGPASSFILE names, or the service file.\n"
         "Exit status:\n"
         "  0  done\n"
         "  2  usage: options, the release's name; a build without the line server client\n"
         "  6  the project file cannot be read or is no valid AVJ project (nothing is sent)\n"
         "  9  no line server named, or its connection string cannot be used (a password in\n"
         "     it, not parsable, an unknown service)\n"
         " 10  the line server did not answer, or the connection was lost: try again later\n"
         " 11  the line server refused the login or the request (a role without the right, a\n"
         "     name released already, no schema yet); the server's reason is shown\n";
}

int LineCommand::Execute(Run& run) {
  // Checked before the server is named, so a build without the client gives the usage error even
  // when --line is also missing.
  if (!LineClient::InBuild()) {
    Usage(
        "this build has no line server client: it was built without PostgreSQL's client "
        "library (TOLVAREX_WITH_LINE off, as on Windows)");
  }
  // --line first, then the environment variable; an empty variable counts as unset.
  const std::optional<std::string> conninfo = NamedLineServer(run.globals);
  if (!conninfo) {
    return Failed(run, {kExitLineNotNamed,
                        "no line server: give --line CONNINFO or set TOLVAREX_LINE (a libpq "
                        "connection string, a postgresql:// URI or a service name)"});
  }
  // Prepare runs after the server is named but before connecting. A command can therefore refuse
  // bad input, such as a project file that cannot be read, and nothing is ever sent.
  if (const int status = Prepare(run); status != kExitSuccess) return status;
  LineFailure failure;
  const auto server = LineClient::Connect(*conninfo, &failure);
  if (!server) return Failed(run, failure);
  return Talk(run, *server);
}

// The error event comes before the summary; the summary's result code is 0 and its exit status is
// the failure's own.
int LineCommand::Failed(Run& run, const LineFailure& failure) {
  run.log->Error(failure.text);
  run.log->Summary(0, failure.exitStatus, FailureName(failure.exitStatus));
  return failure.exitStatus;
}

int LineCommand::Succeeded(Run& run) {
  run.log->Summary(TVX_RESULT_SUCCESS, kExitSuccess);
  return kExitSuccess;
}

// Flushed at once so that a line for people appears before any later output, even when stdout is a
// pipe.
void LineCommand::Say(const Run& run, const std::string& text) {
  if (run.globals.json) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace tolvarex::cli
