// tolvarex line releases: the released projects on the line server, oldest first: a table for
// people, one "release" event each with --json.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "line_client.h"
#include "line_command.h"
#include "run.h"

namespace tolvarex::cli {
namespace {

// Columns line up by characters, not bytes: names are UTF-8.
size_t Width(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each character counts
  // once. For example, "é" is C3 A9, and only C3 counts, giving a width of 1.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, size_t width) {
  // The std::min keeps the subtraction from wrapping when the text is already wider than the
  // width. For example, with a width of 4, "SIZE1" (width 5) gets 0 spaces.
  return text + std::string(width - std::min(width, Width(text)), ' ');
}

class LineReleasesCommand final : public LineCommand {
 public:
  LineReleasesCommand()
      : LineCommand("releases",
                    "the released projects on the line server, oldest first: name, size, "
                    "SHA-256, who released each and when (UTC)") {}

 protected:
  int Talk(Run& run, LineClient& server) override {
    LineFailure failure;
    const auto releases = server.Releases(&failure);
    if (!releases) return Failed(run, failure);
    // With no releases, only this message is said: rows stays empty, so no header is printed, and
    // the command still succeeds.
    if (releases->empty()) {
      Say(run, "no project is released on the line server (" + server.Describe() + ")");
    }
    const std::vector<std::string> head{"NAME", "SIZE", "SHA-256", "RELEASED BY", "RELEASED AT"};
    std::vector<std::vector<std::string>> rows;
    for (const LineRelease& r : *releases) {
      // Each release is logged as its own item while the rows are collected, so --json gets one
      // event per release whether or not the table is printed.
      rows.push_back({r.name, std::to_string(r.size), r.sha256, r.releasedBy, r.time});
      run.log->Item("release", {{"release_name", r.name},
                                {"size", r.size},
                                {"sha256", r.sha256},
                                {"released_by", r.releasedBy},
                                {"released_at", r.time}});
    }
    if (!rows.empty()) {
      std::vector<size_t> widths(head.size());
      // The header goes in as the first row, so its widths count toward each column and it prints
      // first.
      rows.insert(rows.begin(), head);
      for (const auto& row : rows) {
        // Each column's width is the widest cell in it, the header included.
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
      }
      for (const auto& row : rows) {
        std::string line;
        // Columns are separated by two spaces. The last column is neither padded nor followed by a
        // separator.
        for (size_t i = 0; i + 1 < row.size(); ++i) line += Padded(row[i], widths[i]) + "  ";
        Say(run, line + row.back());
      }
    }
    return Succeeded(run);
  }
};

}  // namespace

std::unique_ptr<Command> MakeLineReleasesCommand() {
  return std::make_unique<LineReleasesCommand>();
}

}  // namespace tolvarex::cli
