#pragma once
// What tolvarex prints: the window's log lines for people, or one JSON object per line for
// scripts (nothing else reaches stdout then). Notes for people (corrections, questions,
// messages from the library) go to stderr in both modes, and are events too with --json.
// Every event names its kind and its UTC time first; its other fields use the production
// record's names where they mean what a record field means (docs/tolvarex-events.schema.json).
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarex::cli {

// {"event": kind, "time": now}, the head every event starts with.
[[nodiscard]] nlohmann::ordered_json NewEvent(std::string_view kind);

class EventLog {
 public:
  // progressBar: draw a bar for long operations (only when stdout is a terminal).
  EventLog(bool json, bool progressBar);
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  [[nodiscard]] bool json() const { return json_; }
  // Whether a running operation's progress is wanted at all.
  [[nodiscard]] bool WantsProgress() const { return json_ || bar_; }

  // Head of an operation: "%03d - %s =>" with the running number, or the seven-blank head
  // of a step inside an Auto run. key is the command line's word for it ("program"), name the
  // window's and the record's ("Program").
  void Start(std::string_view key, const char* name, bool autoStep = false);
  void Progress(uint16_t percent);
  // Outcome and elapsed time; data goes into the JSON result, and as "  key : value" lines
  // below the log line for people.
  void Result(int32_t code, const nlohmann::ordered_json& data = nullptr);
  // Result with a text of its own instead of the code's.
  void ResultText(int32_t code, const char* text, const nlohmann::ordered_json& data = nullptr);

  // Called with an operation's outcome before anything of it is printed, so that whoever reads
  // the output sees a result only once the hook has done its work (the production record).
  void SetBeforeResult(std::function<void(int32_t code, double ms)> hook) {
    beforeResult_ = std::move(hook);
  }

  void AutoStart();
  void AutoEnd();

  // field: the name the output gives the setting (serial_address); from and to as the output
  // shows its values.
  void Correction(std::string_view field, const nlohmann::ordered_json& from,
                  const nlohmann::ordered_json& to, const char* reason);
  void Question(const char* text, bool answer, const char* why);
  void Message(std::string_view text);
  void Error(std::string_view text);
  // What became of the serial number of this chip: taken, written, returned or spent.
  void Serial(uint32_t number, std::string_view state);

  // One row of the production record: a "row" event with --json, nothing otherwise. The row
  // is an object of its own, since its time is not the event's.
  void Row(const nlohmann::ordered_json& row);
  // One thing a command lists or changes that is no chip operation (a release, the line
  // server's schema): an event of that kind with --json, nothing otherwise.
  void Item(std::string_view kind, const nlohmann::ordered_json& fields);

  // Last line: the final code, the exit status, the whole run's milliseconds. text replaces the
  // code's result text. A run that exits non-zero never gets "Pass": with code 101 its text says
  // what failed after the operations passed.
  void Summary(int32_t code, int exitStatus, const char* text = nullptr);

 private:
  void Emit(const nlohmann::ordered_json& event);
  void ClearBar();
  [[nodiscard]] static double MsSince(std::chrono::steady_clock::time_point start);

  bool json_;
  bool bar_;
  int counter_ = 0;
  int operations_ = 0;
  int passed_ = 0;
  std::string key_;
  std::string name_;
  std::string head_;
  int seq_ = -1;
  bool barShown_ = false;
  uint16_t lastPercent_ = 0;
  std::chrono::steady_clock::time_point runStart_;
  std::chrono::steady_clock::time_point opStart_;
  std::function<void(int32_t, double)> beforeResult_;
};

}  // namespace tolvarex::cli
