/*
 * Reports a run's events either as one JSON object per line on stdout or as human text, with
 * messages, corrections and serial states on stderr. Each operation goes Start, then any Progress,
 * then Result; Start sets the head text, key and timer that Progress and Result reuse, and
 * ClearBar wipes a drawn bar before other text lands on its line. counter_ numbers operations and
 * Auto starts, operations_ and passed_ count results, and Summary closes a JSON run with those
 * counts and the time since construction.
 */
#include "event_log.h"

#include <algorithm>
#include <cstdio>

#include "exit_status.h"
#include "front/result_texts.h"
#include "record/record_time.h"

namespace tolvarex::cli {
namespace {

// At 50 percent, Progress fills 15 of these 30 characters.
constexpr int kBarWidth = 30;

// Formats into a 256-byte buffer; snprintf cuts longer text to 255 characters.
std::string Format(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Strings print bare, without JSON quotes; other values are dumped with any invalid UTF-8
// replaced.
std::string ValueText(const nlohmann::ordered_json& value) {
  // A writer's path or serial number comes from the system and need not be UTF-8.
  return value.is_string()
             ? value.get<std::string>()
             : value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// Every event opens with its kind and the UTC time, in that order, since ordered_json keeps
// insertion order.
nlohmann::ordered_json NewEvent(std::string_view kind) {
  return {{"event", kind}, {"time", record::UtcNow()}};
}

// In JSON mode the bar is off whatever progressBar says, so bar text never mixes with JSON lines
// on stdout.
EventLog::EventLog(bool json, bool progressBar)
    : json_(json), bar_(progressBar && !json), runStart_(std::chrono::steady_clock::now()) {}

double EventLog::MsSince(std::chrono::steady_clock::time_point start) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // Keeps fractions of a millisecond: 1500 microseconds gives 1.5.
  return static_cast<double>(us) / 1000.0;
}

void EventLog::Emit(const nlohmann::ordered_json& event) {
  // Invalid UTF-8 from a file name must not end the run: it is replaced, not thrown.
  const std::string line =
      event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed per event so a reader gets each line as it happens.
  std::fflush(stdout);
}

void EventLog::Start(std::string_view key, const char* name, bool autoStep) {
  key_ = std::string(key);
  name_ = name;
  ++operations_;
  barShown_ = false;
  lastPercent_ = 0;
  opStart_ = std::chrono::steady_clock::now();
  // Auto steps are indented and take no number; other operations take counter_ and advance it, so
  // counter_ 7 gives "007 - name =>".
  if (autoStep) {
    head_ = Format("       %s =>", name);
  } else {
    seq_ = counter_;
    head_ = Format("%03d - %s =>", counter_++, name);
  }
  if (json_) {
    nlohmann::ordered_json event = NewEvent("start");
    event["operation"] = name_;
    event["operation_key"] = key_;
    if (!autoStep) event["seq"] = seq_;
    Emit(event);
    return;
  }
  // No newline, so the bar and the result text follow on the same line.
  std::fputs(head_.c_str(), stdout);
  std::fflush(stdout);
}

void EventLog::Progress(uint16_t percent) {
  // Zero, anything above 100 and a repeat of the last value are dropped, so a percent sent twice
  // gives one event or redraw.
  if (percent == 0 || percent > 100 || percent == lastPercent_) return;
  lastPercent_ = percent;
  if (json_) {
    nlohmann::ordered_json event = NewEvent("progress");
    event["operation"] = name_;
    event["operation_key"] = key_;
    event["percent"] = percent;
    Emit(event);
    return;
  }
  if (!bar_) return;
  // filled is percent * 30 / 100: 50 gives 15 '#' followed by 15 '.'.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  // The leading \r returns to the start of the line, so each redraw covers the last one.
  std::fprintf(stdout, "\r%s[%s] %3u%%", head_.c_str(), bar.c_str(), percent);
  std::fflush(stdout);
  barShown_ = true;
}

void EventLog::ClearBar() {
  if (!barShown_) return;
  // \033[K erases to the end of the line, then the head is printed again so the result follows it
  // as if no bar had been drawn.
  std::fprintf(stdout, "\r\033[K%s", head_.c_str());
  barShown_ = false;
}

void EventLog::Result(int32_t code, const nlohmann::ordered_json& data) {
  ResultText(code, front::ResultText(code), data);
}

void EventLog::ResultText(int32_t code, const char* text, const nlohmann::ordered_json& data) {
  const double ms = MsSince(opStart_);
  // The hook runs first, with the code and elapsed milliseconds, before anything is counted or
  // printed.
  if (beforeResult_) beforeResult_(code, ms);
  // Only code 101 counts as passed; Summary reads the same code as Pass.
  if (code == 101) ++passed_;
  if (json_) {
    nlohmann::ordered_json event = NewEvent("result");
    event["operation"] = name_;
    event["operation_key"] = key_;
    event["result_code"] = code;
    event["result_text"] = text;
    event["milliseconds"] = ms;
    if (!data.is_null()) event["data"] = data;
    Emit(event);
    return;
  }
  ClearBar();
  // The result text is followed by the elapsed time in seconds with three decimals.
  std::fprintf(stdout, "%s   [%.3f\"]\n", text, ms / 1000.0);
  if (data.is_object()) {
    for (const auto& [key, value] : data.items()) {
      // An array value prints one line per item under the same key.
      if (value.is_array()) {
        for (const auto& item : value)
          std::fprintf(stdout, "  %s : %s\n", key.c_str(), ValueText(item).c_str());
      } else {
        std::fprintf(stdout, "  %s : %s\n", key.c_str(), ValueText(value).c_str());
      }
    }
  }
  std::fflush(stdout);
}

void EventLog::AutoStart() {
  if (json_) {
    nlohmann::ordered_json event = NewEvent("auto");
    event["phase"] = "start";
    event["seq"] = counter_++;
    Emit(event);
    return;
  }
  // An Auto start uses up a sequence number just as a numbered operation does.
  std::fprintf(stdout, "%03d - %s ======>Start\n", counter_++, "Auto");
}

void EventLog::AutoEnd() {
  if (json_) {
    nlohmann::ordered_json event = NewEvent("auto");
    event["phase"] = "end";
    Emit(event);
    return;
  }
  std::fprintf(stdout, "         %s ======>End\n", "Auto");
}

void EventLog::Correction(std::string_view field, const nlohmann::ordered_json& from,
                          const nlohmann::ordered_json& to, const char* reason) {
  // People read the option they typed.
  std::string option(field);
  // serial_address prints as serial-address; the JSON event keeps the field name unchanged.
  std::replace(option.begin(), option.end(), '_', '-');
  std::fprintf(stderr, "tolvarex: %s %s corrected to %s: %s\n", option.c_str(),
               ValueText(from).c_str(), ValueText(to).c_str(), reason);
  if (json_) {
    nlohmann::ordered_json event = NewEvent("correction");
    event["field"] = field;
    event["from"] = from;
    event["to"] = to;
    event["reason"] = reason;
    Emit(event);
  }
}

// Questions appear only as JSON events; text mode prints nothing for them.
void EventLog::Question(const char* text, bool answer, const char* why) {
  if (json_) {
    nlohmann::ordered_json event = NewEvent("question");
    event["text"] = text;
    event["answer"] = answer;
    event["by"] = why;
    Emit(event);
  }
}

void EventLog::Message(std::string_view text) {
  // A drawn bar is cleared first so the message does not land on the bar's line.
  ClearBar();
  std::fprintf(stderr, "tolvarex: %.*s\n", static_cast<int>(text.size()), text.data());
  if (json_) {
    nlohmann::ordered_json event = NewEvent("message");
    event["text"] = text;
    Emit(event);
  }
}

void EventLog::Error(std::string_view text) {
  std::fprintf(stderr, "tolvarex: %.*s\n", static_cast<int>(text.size()), text.data());
  if (json_) {
    nlohmann::ordered_json event = NewEvent("error");
    event["text"] = text;
    Emit(event);
  }
}

void EventLog::Serial(uint32_t number, std::string_view state) {
  char hex[16];
  // Eight hex digits, so 255 prints as 000000FF; the JSON event carries the plain integer.
  std::snprintf(hex, sizeof hex, "%08X", number);
  ClearBar();
  std::fprintf(stderr, "tolvarex: serial number %s %.*s\n", hex, static_cast<int>(state.size()),
               state.data());
  if (json_) {
    nlohmann::ordered_json event = NewEvent("serial");
    event["serial_number"] = number;
    event["serial_outcome"] = state;
    Emit(event);
  }
}

void EventLog::Row(const nlohmann::ordered_json& row) {
  // Rows and items are JSON-only; text mode shows nothing for them.
  if (!json_) return;
  nlohmann::ordered_json event = NewEvent("row");
  event["row"] = row;
  Emit(event);
}

void EventLog::Item(std::string_view kind, const nlohmann::ordered_json& fields) {
  if (!json_) return;
  nlohmann::ordered_json event = NewEvent(kind);
  // Fields are copied after event and time, so a field named either one replaces that key.
  for (const auto& [key, value] : fields.items()) event[key] = value;
  Emit(event);
}

void EventLog::Summary(int32_t code, int exitStatus, const char* text) {
  if (!json_) return;
  // Code 0: the run ended before any operation gave one (a usage error).
  nlohmann::ordered_json codeValue = code != 0 ? nlohmann::ordered_json(code) : nullptr;
  if (text == nullptr) text = code != 0 ? front::ResultText(code) : "usage error";
  // A script that reads only the summary must not see Pass beside a failing exit status.
  if (exitStatus != 0 && code == 101) {
    text = exitStatus == kExitRecordLost ? "production record row not written" : "failed";
  }
  nlohmann::ordered_json event = NewEvent("summary");
  event["result_code"] = codeValue;
  event["result_text"] = text;
  event["exit_status"] = exitStatus;
  event["operations"] = operations_;
  event["passed"] = passed_;
  // Measured from construction, so it covers the whole run.
  event["milliseconds"] = MsSince(runStart_);
  Emit(event);
}

}  // namespace tolvarex::cli
