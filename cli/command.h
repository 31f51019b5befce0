#pragma once
// One subcommand of tolvarex: its options, and what it does once the command line is parsed.
// A new subcommand is a class of its own in commands/, listed in commands.h.
#include <CLI/CLI.hpp>
#include <string>
#include <utility>

namespace tolvarex::cli {

struct Run;

class Command {
 public:
  Command(std::string name, std::string description)
      : name_(std::move(name)), description_(std::move(description)) {}
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The subcommand with its options, under parent (the program, or a group such as offline).
  // The command keeps the options' values, so it must outlive the parse.
  CLI::App* AddTo(CLI::App& parent) {
    CLI::App* sub = parent.add_subcommand(name_, description_);
    AddOptions(*sub);
    return sub;
  }

  // Runs once the command line is parsed and the writer chosen; the exit status.
  [[nodiscard]] virtual int Execute(Run& run) = 0;

  // Whether its chip operations add rows to the production record.
  [[nodiscard]] virtual bool Records() const { return false; }

 protected:
  virtual void AddOptions(CLI::App& sub) { (void)sub; }

 private:
  std::string name_;
  std::string description_;
};

}  // namespace tolvarex::cli
