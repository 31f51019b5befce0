/*
 * Registers on the CLI11 app the options that come before any subcommand, binding each to a field
 * of Globals. It also sets the version flag, puts the exit-status table under --help, and demands
 * exactly one subcommand. fallthrough lets these options follow the subcommand's name too, since
 * CLI11 hands options a subcommand does not know back to its parent.
 */
#include "global_options.h"

#include <string>

#include "exit_status.h"
#include "line_client.h"
#include "run.h"

namespace tolvarex::cli {

void AddGlobalOptions(CLI::App& app, Globals& g) {
  app.set_version_flag("--version", std::string("tolvarex ") + TOLVAREX_CLI_VERSION);
  app.footer("\n" + ExitStatusTable());
  // With 1, the least and the most number of subcommands are both one, so a bare "tolvarex" is a
  // usage error.
  app.require_subcommand(1);
  app.fallthrough();
  // CLI11 takes "/name" for an option on Windows; there it is a path from the drive's root.
  app.allow_windows_style_options(false);
  app.add_option("--part", g.part, "part name (default: the catalogue's first part)");
  app.add_option("--writer", g.writer,
                 "usb or sim, the virtual writer (default: $TOLVAREX_WRITER, else usb)")
      ->check(CLI::IsMember({"usb", "sim"}));
  app.add_option("--sim-state", g.simState,
                 "state file of the virtual writer (default $TOLVAREX_SIM_STATE, else "
                 "$XDG_STATE_HOME/tolvarex/virtual-writer.state)");
  app.add_option("--writer-path", g.writerPath,
                 "use the writer at this device path (see tolvarex list)");
  app.add_option("--writer-serial", g.writerSerial,
                 "use the writer with this USB serial number (see tolvarex list)");
  auto* yes = app.add_flag("--yes-update", g.yesUpdate, "answer Yes to firmware update questions");
  auto* no = app.add_flag("--no-update", g.noUpdate, "answer No to firmware update questions");
  // CLI11 makes the exclusion work both ways, so giving both flags is a usage error whichever
  // comes first.
  yes->excludes(no);
  app.add_flag("--json", g.json,
               "one JSON object per line per event on stdout, nothing else; each names its "
               "event and its UTC time");
  // The help text gets a note appended by the preprocessor when the build has no record support.
  // The option itself is still accepted.
  auto* recordOption = app.add_option(
      "--record", g.recordPath,
      "production record: the SQLite file every chip operation adds its row to (default "
      "$TOLVAREX_RECORD, else $XDG_DATA_HOME/tolvarex/production.db)"
#if !TOLVAREX_WITH_RECORD
      "; not in this build, which has no SQLite"
#endif
  );
  app.add_flag("--no-record", g.noRecord, "add no rows to the production record")
      ->excludes(recordOption);
  app.add_option("--station", g.station,
                 "station name in the production record (default $TOLVAREX_STATION, else the "
                 "host name)");
  app.add_option("--operator", g.operatorName,
                 "operator's name in the production record (default $TOLVAREX_OPERATOR, else "
                 "none)");
  // Whether the build has a line server client is asked at run time, and the help text says so.
  // option_text sets the placeholder CONNINFO that --help shows in place of a type name.
  app.add_option("--line", g.line,
                 std::string("line server: the line commands talk to it, and every row of the "
                             "production record also goes to it (kept pending in the record "
                             "while it cannot be reached); a libpq connection string, a "
                             "postgresql:// URI or a service name, without a password (default "
                             "$TOLVAREX_LINE)") +
                     (LineClient::InBuild() ? ""
                                            : "; not in this build, which has no line "
                                              "server client"))
      ->option_text("CONNINFO");
  app.add_option("--code-page", g.codePage,
                 "code page of project texts and serial strings: a number or an iconv name "
                 "(default 936, as the window)");
}

}  // namespace tolvarex::cli
