// tolvarex: every chip operation of Tolvarex_DLL from a shell, on the same public exports as
// the window, with the window's log lines or a JSON event stream and exit statuses by family.
// This file only dispatches: each command lives in commands/, what they share beside it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "commands/commands.h"
#include "console.h"
#include "event_log.h"
#include "exit_status.h"
#include "global_options.h"
#include "host_answers.h"
#include "line_command.h"
#include "line_rows.h"
#include "operations.h"
#include "production_rows.h"
#include "record/record_location.h"
#include "run.h"
#include "serial_text.h"
#include "usage.h"
#include "writer_choice.h"

namespace tolvarex::cli {
namespace {

using Commands = std::vector<std::unique_ptr<Command>>;

// Every command in the order --help lists them; each one parsed goes into chosen.
void AddCommands(CLI::App& app, Commands& commands, std::vector<Command*>& chosen) {
  // The callback captures the raw pointer before the unique_ptr is moved into commands. Commands
  // owns the object for the whole run, so the pointers in chosen stay valid. Chosen fills in the
  // order CLI11 parses the commands.
  const auto add = [&](CLI::App& parent, std::unique_ptr<Command> command) {
    command->AddTo(parent)->callback([&chosen, c = command.get()] { chosen.push_back(c); });
    commands.push_back(std::move(command));
  };
  // A group needs exactly one subcommand, so "tolvarex line" on its own is refused as a missing
  // command.
  const auto group = [&app](const char* name, const char* description) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->require_subcommand(1);
    return sub;
  };
  add(app, MakeInfoCommand());
  // These four chip operations share one command maker, which takes the Operation's name, export
  // and flags.
  for (const Operation* op : {&kCheckId, &kErase, &kBlankCheck, &kWholeChipErase}) {
    add(app, MakeChipCommand(*op));
  }
  add(app, MakeProgramCommand());
  add(app, MakeVerifyCommand());
  add(app, MakeListCommand());
  add(app, MakeGangCommand());
  add(app, MakeReadOptionsCommand());
  add(app, MakeWriteOptionsCommand());
  add(app, MakeDumpCommand());
  CLI::App* offline =
      group("offline", "off-line mode: download a project into the writer, read what it holds");
  add(*offline, MakeOfflineDownloadCommand());
  add(*offline, MakeOfflineInfoCommand());
  add(app, MakeAutoCommand());
  CLI::App* project = group("project", "AVJ project files");
  add(*project, MakeProjectSaveCommand());
  add(*project, MakeProjectShowCommand());
  add(*project, MakeProjectLoadCommand());
  add(app, MakeLogCommand());
  add(app, MakeServeCommand());
  CLI::App* line = group("line",
                         "the line server: its schema, released projects (PostgreSQL; --line "
                         "CONNINFO or $TOLVAREX_LINE)");
  add(*line, MakeLineInitCommand());
  add(*line, MakeLineReleaseCommand());
  add(*line, MakeLineReleasesCommand());
  add(*line, MakeLineSyncCommand());
  add(*line, MakeLineNewSeriesCommand());
  add(*line, MakeLineReturnLeaseCommand());
  line->footer("\n" + LineHelpFooter());
  // The footer is set on each subcommand as well as the group, so "tolvarex line sync --help"
  // shows the exit statuses too.
  for (CLI::App* sub : line->get_subcommands({})) sub->footer("\n" + LineHelpFooter());
}

// A command line CLI11 refused: the usage status, and a summary for a script reading --json.
int RefuseCommandLine(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  // CLI11 reports --help and the like as a ParseError with the success code; app.exit prints them
  // and returns that code.
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
  // A mistyped command leaves the subcommand missing; naming the word helps more.
  const auto left = app.remaining();
  // When the required subcommand is missing but words are left, the first leftover word is named.
  // For example, "tolvarex progam" gives "unknown command 'progam'" rather than CLI11's generic
  // message.
  const std::string text = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && !left.empty()
                               ? "unknown command '" + left.front() + "' (see tolvarex --help)"
                               : std::string(e.what()) + " (see tolvarex --help)";
  // A script reading --json output gets its summary even when the command line is wrong.
  const bool json = std::any_of(argv + 1, argv + argc,
                                [](const char* a) { return std::strcmp(a, "--json") == 0; });
  // --json is read straight from argv because the parse failed, so g.json may not have been set.
  EventLog log(json, false);
  log.Error(text);
  if (json) log.Summary(0, kExitUsage);
  return kExitUsage;
}

int Main(int argc, char** argv) {
  Run run;
  Globals& g = run.globals;
  CLI::App app{"tolvarex: command-line front end of Tolvarex_DLL for the 47R210 Series writer",
               "tolvarex"};
  AddGlobalOptions(app, g);
  Commands commands;
  std::vector<Command*> chosen;
  AddCommands(app, commands, chosen);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return RefuseCommandLine(app, e, argc, argv);
  }

  // Made only after parsing, because whether events are JSON comes from the parsed globals.
  run.log = std::make_unique<EventLog>(g.json, ::isatty(STDOUT_FILENO) != 0);
  ChooseWriter(g);
  try {
    ChooseAnsiCodePage(g.codePage);
    AnswerHostQuestions(run);
    // The production record is opened only when at least one chosen command writes rows. Commands
    // that don't record never need a record path or a writable record.
    const bool records =
        std::any_of(chosen.begin(), chosen.end(), [](const Command* c) { return c->Records(); });
    if (const auto path = records ? RecordPath(g) : std::nullopt) {
      run.record = OpenRecordOrFail(*path, record::ProductionRecord::Access::kAppend);
      run.station = g.station.empty() ? record::StationName() : g.station;
      run.operatorName = g.operatorName.empty() ? record::OperatorName() : g.operatorName;
      // Each result is preceded by appending its row to the record. This is where rows enter the
      // record, and SendRunRows later sends them from it.
      run.log->SetBeforeResult([&run](int32_t code, double ms) { AppendNotedRow(run, code, ms); });
      run.lineConninfo = NamedLineServer(g);
      // A named server in a build without the client is refused before any chip work. Otherwise
      // rows would quietly stay only in the local record.
      if (run.lineConninfo && !LineClient::InBuild()) {
        Usage(
            "this build has no line server client, so its rows cannot go to the line server "
            "that --line or TOLVAREX_LINE names (unset it to keep them in this PC's record "
            "only)");
      }
    }
    // With no chosen command the run ends with the usage status; with several, the last one's
    // status is returned.
    int status = kExitUsage;
    for (Command* command : chosen) status = command->Execute(run);
    return status;
  } catch (const UsageError& e) {
    run.log->Error(e.text);
    if (g.json) run.log->Summary(0, kExitUsage);
    return kExitUsage;
  } catch (const StopError& e) {
    run.log->Error(e.text);
    run.log->Summary(0, e.exitStatus);
    return e.exitStatus;
  }
}

}  // namespace
}  // namespace tolvarex::cli

int main(int argc, char** argv) {
  // The strings in args own the bytes that utf8Argv points into, so args must outlive the parse in
  // Main.
  std::vector<std::string> args = tolvarex::cli::Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& a : args) utf8Argv.push_back(a.data());
  // A null last pointer, as a C argv ends, while argc counts only the real arguments.
  utf8Argv.push_back(nullptr);
  argc = static_cast<int>(args.size());
  argv = utf8Argv.data();
  tolvarex::cli::PrepareStreams();
  try {
    return tolvarex::cli::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvarex: %s\n", e.what());
    return 1;
  }
}
