// tolvarex: every chip operation of Tolvarex_DLL from a shell, on the same public exports as
// the window, with the window's log lines or a JSON event stream and exit statuses by family.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "core/win_files.h"
// windows.h first
#include <shellapi.h>
#endif
#include "core/wide_text.h"
#include "event_log.h"
#include "exit_status.h"
#include "front/auto_steps.h"
#include "front/image_checksum.h"
#include "front/image_files.h"
#include "front/offline_settings.h"
#include "front/part_record.h"
#include "front/result_texts.h"
#include "front/worker_run.h"
#include "gang.h"
#include "record/production_record.h"
#include "record/record_csv.h"
#include "record/record_location.h"
#include "record/record_time.h"
#include "record/writer_identity.h"
#include "serial_counter.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {
namespace {

using namespace tolvarex::front;

// A problem with what the caller asked for, found before any writer traffic: exit status 2.
struct UsageError {
  std::string text;
};

[[noreturn]] void Usage(std::string text) { throw UsageError{std::move(text)}; }

// The code page of the serial text and of the project texts, the window's as well, so that
// both front ends put the same bytes into a chip.
constexpr char kAnsiCodePage[] = "CP936";

// ---- Numbers: whole text or nothing, so "12x" is an error and not 12. ----

uint64_t ParseNumber(const std::string& text, int base, const char* option, uint64_t max) {
  std::string_view digits = text;
  if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value > max) {
    Usage(std::string("bad number for ") + option + ": '" + text + "' (" +
          (base == 16 ? "hexadecimal" : "decimal") + ", at most " +
          (base == 16 ? "0x" +
                            [&] {
                              char b[24];
                              std::snprintf(b, sizeof b, "%llX",
                                            static_cast<unsigned long long>(max));
                              return std::string(b);
                            }()
                      : std::to_string(max)) +
          ")");
  }
  return value;
}

uint32_t ParseHex32(const std::string& text, const char* option) {
  return static_cast<uint32_t>(ParseNumber(text, 16, option, 0xFFFFFFFFu));
}

std::string Hex(uint32_t value, int digits = 8) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// ---- Catalogue ----

struct Catalogue {
  const BodyInfo* rows = nullptr;
  int32_t count = 0;
};

const Catalogue& Parts() {
  static const Catalogue catalogue = [] {
    Catalogue c;
    c.count = GetBodyInfo(&c.rows);
    if (c.rows == nullptr || c.count < 0) c.count = 0;
    return c;
  }();
  return catalogue;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Present(const char* name) { return name != nullptr && std::strcmp(name, "NA") != 0; }

// ---- Settings shared by the subcommands ----

struct Globals {
  std::string part;
  std::string writer;
  std::string simState;
  std::string writerPath;
  std::string writerSerial;
  bool yesUpdate = false;
  bool noUpdate = false;
  bool json = false;
  std::string recordPath;
  std::string station;
  bool noRecord = false;
};

struct ImageOptions {
  std::string file;
  std::string at;
  std::vector<std::string> merges;
};

// Named option fields of write-options, auto and project save; empty = not given.
struct OptionFields {
  std::string swdp, iwdgMode, iwdgIntMask, iwdgOn, iwdgCnt;
  bool defaults = false;
  [[nodiscard]] bool Any() const {
    return defaults || !swdp.empty() || !iwdgMode.empty() || !iwdgIntMask.empty() ||
           !iwdgOn.empty() || !iwdgCnt.empty();
  }
};

// Serial numbers written on-line into each chip's image, numbers from a shared counter.
struct OnlineSerial {
  std::string serialString, serialNumber, serialAddress, counter;
  [[nodiscard]] bool Any() const {
    return !serialString.empty() || !serialNumber.empty() || !serialAddress.empty() ||
           !counter.empty();
  }
};

struct OfflineOptions {
  std::string maxCounter, serialString, serialNumber, serialAddress;
  bool autoIncrement = false;
};

struct Record;
struct Operation;

// The operation about to run, as its row of the production record will tell it.
struct RowNote {
  const Operation* op = nullptr;
  const Record* record = nullptr;
  std::optional<uint32_t> serialNumber;
};

struct Run {
  Globals globals;
  std::unique_ptr<EventLog> log;
  int32_t lastCode = TVX_RESULT_SUCCESS;
  std::string pendingSavePath;
  // The production record; null when it is off or the command records nothing.
  std::unique_ptr<record::ProductionRecord> record;
  std::string station;
  std::optional<record::WriterIdentity> writer;
  std::optional<RowNote> note;
  bool rowLost = false;
};

Run* g_run = nullptr;

// ---- Host hooks: no question may block a script ----

int32_t AskYesNo(void*, const char* text) {
  Run& run = *g_run;
  bool answer = false;
  const char* why = "default";
  if (run.globals.yesUpdate) {
    answer = true;
    why = "--yes-update";
  } else if (run.globals.noUpdate) {
    why = "--no-update";
  } else if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "\n%s [y/N] ", text);
    std::fflush(stderr);
    char line[16] = {};
    answer = std::fgets(line, sizeof line, stdin) != nullptr && (line[0] == 'y' || line[0] == 'Y');
    why = "terminal";
  }
  if (std::strcmp(why, "terminal") != 0) {
    std::fprintf(stderr, "\ntolvarex: %s -> %s (%s)\n", text, answer ? "Yes" : "No",
                 std::strcmp(why, "default") == 0 ? "no terminal; --yes-update answers Yes" : why);
  }
  run.log->Question(text, answer, why);
  return answer ? 1 : 0;
}

void ShowError(void*, const char* text) { g_run->log->Message(text); }

int32_t ChooseSavePath(void*, const char*, const char*, const char*, char* path, uint32_t size) {
  const std::string& chosen = g_run->pendingSavePath;
  if (chosen.empty() || chosen.size() + 1 > size) return 0;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return 1;
}

// ---- Writer selection, before the first export call ----

#ifdef _WIN32
// %LOCALAPPDATA%\tolvarex\virtual-writer.state, else the working folder.
std::string DefaultSimState() {
  namespace fs = std::filesystem;
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') return "virtual-writer.state";
  const fs::path dir = fs::path(local) / "tolvarex";
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return Utf8FromPath(dir / "virtual-writer.state");
}

// The library reads its settings with getenv; texts set here are UTF-8 like every path.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
void ClearEnvironment(const char* name) { _putenv_s(name, ""); }
#else
void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }
void ClearEnvironment(const char* name) { ::unsetenv(name); }

std::string DefaultSimState() {
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    dir = fs::path(xdg) / "tolvarex";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    dir = fs::path(home) / ".local" / "state" / "tolvarex";
  } else {
    return "virtual-writer.state";
  }
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return (dir / "virtual-writer.state").string();
}
#endif

// Without --writer the environment decides, as it does for the library.
void ChooseWriter(const Globals& g) {
  if (g.writer == "usb") {
    ClearEnvironment("TOLVAREX_WRITER");
    return;
  }
  const char* env = std::getenv("TOLVAREX_WRITER");
  if (g.writer != "sim" && (env == nullptr || std::string_view(env) != "sim")) return;
  SetEnvironment("TOLVAREX_WRITER", "sim");
  if (!g.simState.empty()) {
    SetEnvironment("TOLVAREX_SIM_STATE", g.simState.c_str());
  } else if (const char* state = std::getenv("TOLVAREX_SIM_STATE"); state == nullptr || !*state) {
    SetEnvironment("TOLVAREX_SIM_STATE", DefaultSimState().c_str());
  }
}

// ---- Records ----

int32_t PartIndexFor(const std::string& name) {
  const Catalogue& c = Parts();
  if (c.count == 0) Usage("the library has no parts (DLL does not have any body info !)");
  if (name.empty()) return 0;
  for (int32_t i = 0; i < c.count; ++i) {
    if (SameNoCase(name, c.rows[i].Name)) return i;
  }
  std::string known;
  for (int32_t i = 0; i < c.count; ++i) known += std::string(i ? ", " : "") + c.rows[i].Name;
  Usage("unknown part '" + name + "' (known: " + known + ")");
}

// What the window's record holds after a part is selected.
struct Record {
  WriterContext ctx{};
  uint16_t cell = 0;
  std::vector<uint8_t> image;

  explicit Record(int32_t partIndex) {
    ctx.PartIndex = partIndex;
    ctx.Status = &cell;
    if (partIndex >= 0 && partIndex < Parts().count) {
      const BodyInfo& row = Parts().rows[partIndex];
      SetUpPartRecord(ctx, row);
      SetDefaultOptions(ctx, row);
    } else {
      // No part, so no flash either: the serial address stays 0.
      SetUpPartRecord(ctx, BodyInfo{});
    }
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  [[nodiscard]] const BodyInfo& Row() const { return Parts().rows[ctx.PartIndex]; }
  void AttachImage() {
    ctx.ImageData = image.empty() ? nullptr : image.data();
    ctx.ImageLength = static_cast<uint32_t>(image.size());
    ctx.ImageStart = 0;
  }
};

void CopyText(char* out, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Runs one export. Long ones run on a worker while this thread follows the Status cell, as the
// window does, when anyone wants the progress; otherwise the export runs here.
int32_t RunExport(Run& run, int32_t (*exportFn)(WriterContext*), Record& record, bool longRunning) {
  record.cell = 0;
  int32_t code = 0;
  if (longRunning && run.log->WantsProgress()) {
    code = RunOnWorker([&] { exportFn(&record.ctx); }, &record.cell,
                       [&run](uint16_t percent) { run.log->Progress(percent); },
                       [](WorkerWait wait) {
                         // Nothing to serve here: the progress is all this thread shows.
                         if (wait == WorkerWait::kRunning) {
                           std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         } else {
                           std::this_thread::yield();
                         }
                       });
  } else {
    code = exportFn(&record.ctx);
  }
  run.lastCode = code;
  return code;
}

// ---- Option fields ----

struct FieldSpec {
  const char* option;   // command-line name
  const char* bitName;  // catalogue name
};
constexpr FieldSpec kBitFields[] = {{"swdp", "SWDP"},
                                    {"iwdg-mode", "IWDGMODE"},
                                    {"iwdg-int-mask", "IWDGINTMASK"},
                                    {"iwdg-on", "IWDGON"}};
constexpr const char* kCounterGroup = "IWDG_CNT";

void AddOptionFields(CLI::App* sub, OptionFields& f) {
  const auto onOff = CLI::IsMember({"on", "off", "1", "0"});
  sub->add_option("--swdp", f.swdp, "SWDP box: on = checked (SWD protected)")->check(onOff);
  sub->add_option("--iwdg-mode", f.iwdgMode, "IWDGMODE box: on = reset method")->check(onOff);
  sub->add_option("--iwdg-int-mask", f.iwdgIntMask,
                  "IWDGINTMASK box: on = IWDG does not mask the interrupt")
      ->check(onOff);
  sub->add_option("--iwdg-on", f.iwdgOn, "IWDGON box: on = no automatic IWDG start")->check(onOff);
  sub->add_option("--iwdg-cnt", f.iwdgCnt, "IWDG_CNT watchdog counter, hexadecimal, 20 bits");
  sub->add_flag("--defaults", f.defaults, "start from the part's default options");
}

int BitIndex(const BodyInfo& row, const char* bitName) {
  for (int k = 0; k < 8; ++k) {
    if (Present(row.Bits[k].BitName) && std::strcmp(row.Bits[k].BitName, bitName) == 0) return k;
  }
  return -1;
}

int GroupIndex(const BodyInfo& row, const char* groupName) {
  for (int g = 0; g < 4; ++g) {
    if (Present(row.Groups[g].GroupName) && std::strcmp(row.Groups[g].GroupName, groupName) == 0) {
      return g;
    }
  }
  return -1;
}

void ApplyOptionFields(const OptionFields& f, Record& record) {
  const BodyInfo& row = record.Row();
  if (f.defaults) SetDefaultOptions(record.ctx, row);
  const std::string* values[] = {&f.swdp, &f.iwdgMode, &f.iwdgIntMask, &f.iwdgOn};
  for (size_t i = 0; i < std::size(kBitFields); ++i) {
    if (values[i]->empty()) continue;
    const int k = BitIndex(row, kBitFields[i].bitName);
    if (k < 0) Usage(std::string("part ") + row.Name + " has no " + kBitFields[i].bitName);
    record.ctx.OptionBit[k] = (*values[i] == "on" || *values[i] == "1") ? 1 : 0;
  }
  if (!f.iwdgCnt.empty()) {
    const int g = GroupIndex(row, kCounterGroup);
    if (g != 0) Usage(std::string("part ") + row.Name + " has no " + kCounterGroup);
    record.ctx.GroupValue[0] =
        static_cast<uint32_t>(ParseNumber(f.iwdgCnt, 16, "--iwdg-cnt", 0xFFFFF));
  }
}

nlohmann::ordered_json OptionData(const WriterContext& ctx) {
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  if (ctx.PartIndex < 0 || ctx.PartIndex >= Parts().count) return data;
  const BodyInfo& row = Parts().rows[ctx.PartIndex];
  for (const FieldSpec& field : kBitFields) {
    const int k = BitIndex(row, field.bitName);
    if (k >= 0) data[field.option] = ctx.OptionBit[k] != 0 ? "on" : "off";
  }
  if (GroupIndex(row, kCounterGroup) == 0) data["iwdg-cnt"] = Hex(ctx.GroupValue[0], 5);
  return data;
}

// ---- Image loading ----

struct MergeSpec {
  std::string file;
  std::optional<uint32_t> address;
};

MergeSpec SplitMerge(const std::string& text) {
  const size_t at = text.rfind('@');
  if (at == std::string::npos || at == 0) return {text, std::nullopt};
  return {text.substr(0, at), ParseHex32(text.substr(at + 1), "--merge address")};
}

std::vector<uint8_t> ReadImageOrFail(const std::string& file, uint32_t address,
                                     uint32_t flashSize) {
  const ImageFormat format = FormatFromFileName(file);
  if (format == ImageFormat::kProject) Usage(file + ": a project file cannot be merged or placed");
  const ImageRead read = ReadImageFile(file, format, address, flashSize);
  switch (read.status) {
    case ImageReadStatus::kLoaded:
      return read.image;
    case ImageReadStatus::kOpenError:
      Usage(file + ": Open file error (" + read.detail + ")");
    case ImageReadStatus::kTooLarge:
      Usage(file + ": File is too large ! (" + read.detail + ")");
    case ImageReadStatus::kBadFormat:
      break;
  }
  Usage(file + ": " + read.detail);
}

std::string FileName(const std::string& path) {
  return Utf8FromPath(PathFromUtf8(path).filename());
}

// Loads an AVJ project through the exports into record (part, options, steps, image) and
// logs it as the window's Load File does; false when the library refused it.
bool LoadProject(Run& run, const std::string& file, Record& record, bool withImage = true) {
  CopyText(record.ctx.ProjectPath, sizeof record.ctx.ProjectPath, file);
  run.log->Start("load", "Load File");
  int32_t code = LoadAVJFooter(&record.ctx);
  if (code == TVX_RESULT_SUCCESS && withImage) {
    record.image.assign(record.ctx.ImageLength, 0xFF);
    record.ctx.ImageData = record.image.empty() ? nullptr : record.image.data();
    code = LoadAVJBuffer(&record.ctx);
  }
  record.ctx.Status = &record.cell;
  run.lastCode = code;
  if (code != TVX_RESULT_SUCCESS) {
    run.log->Result(code);
    return false;
  }
  nlohmann::ordered_json data{{"file", file},
                              {"part", record.Row().Name},
                              {"image", record.ctx.ImageName},
                              {"length", record.ctx.ImageLength},
                              {"checksum", Hex(record.ctx.ImageChecksum, 4)}};
  run.log->Result(code, data);
  return true;
}

// The record for a command that takes an image: the project's, or the part's with the image
// placed as the window's Load File and "Select Insert Area" place it.
std::unique_ptr<Record> RecordWithImage(Run& run, const ImageOptions& options) {
  const int32_t partIndex = PartIndexFor(run.globals.part);
  auto record = std::make_unique<Record>(partIndex);
  if (FormatFromFileName(options.file) == ImageFormat::kProject) {
    if (!options.at.empty() || !options.merges.empty()) {
      Usage(options.file + ": --at and --merge do not apply to a project file");
    }
    if (!LoadProject(run, options.file, *record)) return nullptr;
    if (!run.globals.part.empty() && record->ctx.PartIndex != partIndex) {
      Usage(options.file + " is a project for " + record->Row().Name + ", not " +
            Parts().rows[partIndex].Name);
    }
    record->AttachImage();
    return record;
  }
  const uint32_t flashSize = record->Row().FlashSize;
  const uint32_t at = options.at.empty() ? 0 : ParseHex32(options.at, "--at");
  // Parse every merge before reading, so a bad number is reported as such.
  std::vector<MergeSpec> merges;
  for (const std::string& m : options.merges) merges.push_back(SplitMerge(m));
  record->image = ComposeBuffer({}, ReadImageOrFail(options.file, at, flashSize), at, true);
  for (const MergeSpec& m : merges) {
    // Without an address a merged file goes where "IAP (Data)" proposes: the top 5 KiB.
    const uint32_t address = m.address.value_or(flashSize >= 0x1400 ? flashSize - 0x1400 : 0);
    record->image =
        ComposeBuffer(record->image, ReadImageOrFail(m.file, address, flashSize), address, false);
  }
  CopyText(record->ctx.ImageName, sizeof record->ctx.ImageName, FileName(options.file));
  record->AttachImage();
  return record;
}

void AddImageOptions(CLI::App* sub, ImageOptions& options, bool placement = true) {
  sub->add_option("FILE", options.file,
                  CanReadElf()
                      ? "image: .hex, .srec/.s19/.s28/.s37/.mot, .elf/.axf, .avj, else raw "
                        "binary"
                      : "image: .hex, .srec/.s19/.s28/.s37/.mot, .avj, else raw binary "
                        "(.elf/.axf not in this build: no libelf)")
      ->required();
  if (!placement) return;
  sub->add_option("--at", options.at,
                  "load address of FILE in the buffer, hexadecimal (default 0)");
  sub->add_option("--merge", options.merges,
                  "FILE[@ADDR]: merge another image into the buffer at ADDR (hexadecimal; "
                  "default flash size - 0x1400, the IAP data area); repeatable")
      ->allow_extra_args(false);
}

// ---- Operations ----

struct Operation {
  const char* op;
  const char* name;
  int32_t (*fn)(WriterContext*);
  bool longRunning;
  bool withImage;  // the record's image goes to the chip or comes from it
};

constexpr Operation kCheckId{"check-id", "Check ID", CheckID, false, false};
constexpr Operation kErase{"erase", "Erase", Erase, false, false};
constexpr Operation kBlankCheck{"blank-check", "Blank Check", BlankCheck, true, false};
constexpr Operation kProgram{"program", "Program", Program, true, true};
constexpr Operation kVerify{"verify", "Verify", Verify, true, true};
constexpr Operation kWriteOptions{"write-options", "Write Options", WriteOptions, false, false};
constexpr Operation kReadOptions{"read-options", "Read Options", ReadOptions, false, false};
constexpr Operation kWholeChipErase{"whole-chip-erase", "WholeChip Erase", WholeChipErase, false,
                                    false};
constexpr Operation kDump{"dump", "Dump Target", DumpTarget, true, true};
constexpr Operation kOffLine{"offline-download", "Off-Line Mode", OffLineMode, true, true};
constexpr Operation kReadInfo{"offline-info", "Read Info", ReadOffLineModeInfo, false, false};

// ---- Production record ----

// Names the operation about to run for its row, which the log's result hook then appends.
void NoteRow(Run& run, const Operation& op, const Record& record,
             std::optional<uint32_t> serialNumber = {}) {
  if (!run.record) return;
  // Asked before the first operation: after an unplug the writer would no longer be listed.
  if (!run.writer)
    run.writer = record::CurrentWriter(run.globals.writerPath, run.globals.writerSerial);
  run.note = RowNote{&op, &record, serialNumber};
}

// Before the result is printed: a result that anyone has seen has its row.
void AppendNotedRow(Run& run, int32_t code, double ms) {
  if (!run.note || !run.record) return;
  const RowNote note = *run.note;
  run.note.reset();
  const WriterContext& ctx = note.record->ctx;
  record::RecordRow row;
  row.station = run.station;
  row.writerPath = run.writer ? run.writer->path : "";
  row.writerSerial = run.writer ? run.writer->serial : "";
  if (ctx.PartIndex >= 0 && ctx.PartIndex < Parts().count)
    row.part = Parts().rows[ctx.PartIndex].Name;
  row.operation = note.op->name;
  if (note.op->withImage && ctx.ImageData != nullptr) {
    row.imageChecksum = ImageChecksum(std::span(ctx.ImageData, ctx.ImageLength));
    row.imageName = ctx.ImageName;
  }
  row.serialNumber = note.serialNumber;
  row.resultCode = code;
  row.milliseconds = static_cast<int64_t>(ms + 0.5);
  std::string error;
  if (!run.record->Append(row, &error)) {
    run.rowLost = true;
    run.log->Error("production record: " + error);
  }
}

int32_t Perform(Run& run, const Operation& op, Record& record, bool autoStep = false,
                std::optional<uint32_t> serialNumber = {}) {
  NoteRow(run, op, record, serialNumber);
  run.log->Start(op.op, op.name, autoStep);
  const int32_t code = RunExport(run, op.fn, record, op.longRunning);
  run.log->Result(code);
  return code;
}

// The operation an Auto step runs.
const Operation& OperationOf(AutoStep step) {
  switch (step) {
    case AutoStep::WholeChipErase:
      return kWholeChipErase;
    case AutoStep::Erase:
      return kErase;
    case AutoStep::BlankCheck:
      return kBlankCheck;
    case AutoStep::Program:
      return kProgram;
    case AutoStep::Verify:
      return kVerify;
    case AutoStep::WriteOptions:
      break;
  }
  return kWriteOptions;
}

uint8_t ParseSteps(const std::vector<std::string>& names) {
  uint8_t mask = 0;
  for (const std::string& list : names) {
    size_t start = 0;
    while (start <= list.size()) {
      const size_t comma = std::min(list.find(',', start), list.size());
      const std::string name = list.substr(start, comma - start);
      const auto step =
          std::find_if(kAutoSteps.begin(), kAutoSteps.end(),
                       [&](const AutoStepRow& s) { return name == OperationOf(s.step).op; });
      if (step == kAutoSteps.end()) {
        Usage("unknown step '" + name +
              "' (steps: whole-chip-erase, erase, blank-check, program, verify, write-options)");
      }
      mask |= step->mask;
      start = comma + 1;
    }
  }
  return mask;
}

std::string SaveTimeText(const WriterContext& ctx) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + ctx.SaveTime[0],
                ctx.SaveTime[1], ctx.SaveTime[2], ctx.SaveTime[3], ctx.SaveTime[4],
                ctx.SaveTime[5]);
  return text;
}

std::string SerialText(const uint8_t* bytes) {
  return SerialTextToUtf8(std::span(bytes, kSerialTextBytes), kAnsiCodePage);
}

// The serial text's 12 bytes in the code page. A character the code page cannot hold is
// refused, as the window refuses it at the keystroke: a '?' in the chip is no serial number.
// Text beyond the 12 bytes is cut and reported.
std::array<uint8_t, kSerialTextBytes> SerialBytes(Run* run, const std::string& text) {
  std::vector<Correction> fixes;
  const auto bytes = FitSerialText(text, kAnsiCodePage, fixes);
  for (const Correction& c : fixes) {
    if (c.fix != SettingFix::kTextCharReplaced) continue;
    Usage("--serial-string '" + text + "': " +
          (c.from > 0x10FFFF ? std::string("not valid UTF-8")
                             : "U+" + Hex(static_cast<uint32_t>(c.from), 4) +
                                   " cannot be held in code page " + kAnsiCodePage));
  }
  for (const Correction& c : fixes) {
    if (run != nullptr) {
      run->log->Correction("serial-string", text, SerialText(bytes.data()),
                           CorrectionReason(c.fix));
    }
  }
  return bytes;
}

nlohmann::ordered_json ProjectData(const WriterContext& ctx) {
  nlohmann::ordered_json data{{"part", Parts().rows[ctx.PartIndex].Name},
                              {"image", ctx.ImageName},
                              {"length", ctx.ImageLength},
                              {"checksum", Hex(ctx.ImageChecksum, 4)},
                              {"auto-steps", Hex(ctx.AutoSteps, 2)},
                              {"saved", SaveTimeText(ctx)},
                              {"isp", ctx.IspName}};
  data.update(OptionData(ctx));
  return data;
}

nlohmann::ordered_json OffLineData(const WriterContext& ctx) {
  nlohmann::ordered_json data{
      {"part",
       ctx.PartIndex >= 0 && ctx.PartIndex < Parts().count ? Parts().rows[ctx.PartIndex].Name : ""},
      {"start", "0x" + Hex(ctx.ImageStart)},
      {"size", ctx.ImageLength},
      {"checksum", Hex(ctx.StoredChecksum, 4)},
      {"serial", (ctx.SerialFlags & 1) != 0},
      {"auto-increment", (ctx.SerialFlags & 2) != 0},
      {"serial-address", "0x" + Hex(ctx.SerialAddress)},
      {"serial-string", SerialText(ctx.SerialString)},
      {"serial-number", "0x" + Hex(ctx.SerialNumber)},
      {"current-number", "0x" + Hex(ctx.CurrentNumber)},
      {"max-counter", ctx.MaxCounter},
      {"current-counter", ctx.CurrentCounter}};
  data.update(OptionData(ctx));
  return data;
}

void ApplyOffLineSettings(Run& run, const OfflineOptions& o, Record& record) {
  WriterContext& ctx = record.ctx;
  const BodyInfo& row = record.Row();
  if (!o.maxCounter.empty()) {
    std::vector<Correction> fixes;
    ctx.MaxCounter =
        FitMaxCounter(ParseNumber(o.maxCounter, 10, "--max-counter", 0xFFFFFFFFu), fixes);
    for (const Correction& c : fixes) {
      run.log->Correction("max-counter", std::to_string(c.from), std::to_string(c.to),
                          CorrectionReason(c.fix));
    }
  }
  if (!o.serialString.empty()) {
    const auto bytes = SerialBytes(&run, o.serialString);
    std::copy(bytes.begin(), bytes.end(), ctx.SerialString);
  }
  if (!o.serialNumber.empty()) ctx.SerialNumber = ParseHex32(o.serialNumber, "--serial-number");
  uint32_t address = ctx.SerialAddress;
  if (!o.serialAddress.empty()) address = ParseHex32(o.serialAddress, "--serial-address");
  std::vector<Correction> fixes;
  ctx.SerialAddress = FitSerialAddress(address, row.FlashSize, row.PageSize, true, fixes);
  for (const Correction& c : fixes) {
    run.log->Correction("serial-address", Hex(static_cast<uint32_t>(c.from)),
                        Hex(static_cast<uint32_t>(c.to)), CorrectionReason(c.fix));
  }
  if (!o.serialString.empty() || !o.serialNumber.empty() || !o.serialAddress.empty() ||
      o.autoIncrement) {
    ctx.SerialFlags |= 0x01;
  }
  if (o.autoIncrement) ctx.SerialFlags |= 0x02;
}

void AddOnlineSerialOptions(CLI::App* sub, OnlineSerial& s) {
  sub->add_option("--serial-string", s.serialString, "serial text, up to 12 characters");
  sub->add_option("--serial-number", s.serialNumber,
                  "first serial number of a new counter, hexadecimal (default 0)");
  sub->add_option("--serial-address", s.serialAddress,
                  "flash address of the 16 serial bytes, hexadecimal (default flash size - 16)");
  sub->add_option("--serial-counter", s.counter,
                  "counter file shared by every writer; each chip takes its next number");
}

// Codes with which Program gives up before the image goes out: the writer is missing or
// refused its firmware, or the chip did not answer its ID or power-on. Any other failure may
// come after bytes are in flash.
bool FailedBeforeWriting(int32_t code) {
  switch (code) {
    case TVX_RESULT_NO_WRITER:
    case TVX_RESULT_UPDATE_DECLINED:
    case TVX_RESULT_UPDATE_FAILED:
    case TVX_RESULT_STAND_IN_FIRMWARE:
    case TVX_RESULT_ID_FAIL:
    case TVX_RESULT_ID_LOCKED:
    case TVX_RESULT_PART_NOT_SUPPORTED:
    case TVX_RESULT_POWER_ON_FAIL:
      return true;
    default:
      return false;
  }
}

// Erase, Program and Verify with the next number of the counter in the image. The 16 bytes are the
// 12-byte text, then the number little-endian: the chip is a little-endian Cortex-M0+, and the
// address is a multiple of 4, so its firmware reads the number with one aligned word load.
int32_t ProgramWithSerial(Run& run, const OnlineSerial& o, Record& record) {
  if (o.counter.empty()) Usage("serial numbers need --serial-counter FILE");
  const BodyInfo& row = record.Row();
  std::array<uint8_t, kSerialTextBytes> text{};
  text.fill(0xFF);
  if (!o.serialString.empty()) text = SerialBytes(&run, o.serialString);
  const uint32_t first = o.serialNumber.empty() ? 0 : ParseHex32(o.serialNumber, "--serial-number");
  uint32_t address = row.FlashSize >= kSerialBytes ? row.FlashSize - kSerialBytes : 0;
  if (!o.serialAddress.empty()) address = ParseHex32(o.serialAddress, "--serial-address");
  std::vector<Correction> fixes;
  address = FitSerialAddress(address, row.FlashSize, row.PageSize, true, fixes);
  for (const Correction& c : fixes) {
    run.log->Correction("serial-address", Hex(static_cast<uint32_t>(c.from)),
                        Hex(static_cast<uint32_t>(c.to)), CorrectionReason(c.fix));
  }
  if (record.image.size() < address + kSerialBytes)
    record.image.resize(address + kSerialBytes, 0xFF);

  SerialCounter counter(o.counter);
  std::string error;
  const auto number = counter.Take(first, &error);
  // No chip has been touched: a counter that cannot be used is an input problem, not a failed
  // chip a line script would reject.
  if (!number) Usage(error);
  run.log->Serial(*number, "taken");
  std::copy(text.begin(), text.end(), record.image.begin() + address);
  for (int k = 0; k < 4; ++k) {
    record.image[address + kSerialTextBytes + k] = static_cast<uint8_t>(*number >> (8 * k));
  }
  record.AttachImage();
  // Flash bits only clear, so a number goes only into pages erased just before; a chip that
  // fails its erase has none of its bytes yet.
  int32_t code = Perform(run, kErase, record);
  bool nothingWritten = code != TVX_RESULT_SUCCESS;
  if (code == TVX_RESULT_SUCCESS) {
    code = Perform(run, kProgram, record, false, *number);
    nothingWritten = code != TVX_RESULT_SUCCESS && FailedBeforeWriting(code);
  }
  if (code == TVX_RESULT_SUCCESS) code = Perform(run, kVerify, record, false, *number);
  if (code == TVX_RESULT_SUCCESS) {
    run.log->Serial(*number, "written");
  } else if (nothingWritten) {
    if (counter.Give(*number, &error)) {
      run.log->Serial(*number, "returned");
    } else {
      run.log->Error(error);
    }
  } else if (counter.Spend(*number, &error)) {
    run.log->Serial(*number, "spent");
  } else {
    run.log->Error(error);
  }
  return code;
}

int Finish(Run& run, int32_t code) {
  int status = ExitStatusFor(code);
  if (status == kExitSuccess && run.rowLost) status = kExitRecordLost;
  // The library's reason, when it kept one (e.g. the writer's node could not be opened).
  if (code != TVX_RESULT_SUCCESS) {
    std::string reason(static_cast<size_t>(std::max<int32_t>(GetLastErrorText(nullptr, 0), 0)),
                       '\0');
    GetLastErrorText(reason.data(), static_cast<uint32_t>(reason.size() + 1));
    // An event as well: a gang's writers have no stderr anyone reads.
    if (!reason.empty()) run.log->Error(reason);
  }
  run.log->Summary(code, status);
  return status;
}

// ---- Writer firmware ----

std::string LibraryVersion() {
  uint32_t version = 0;
  GetDLLInfo(&version);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", version >> 24, (version >> 16) & 0xFF,
                (version >> 8) & 0xFF, version & 0xFF);
  return text;
}

constexpr uint16_t kBootLoaderProductId = 0x030B;

struct FirmwareProbe {
  int32_t code;  // the session's result; 0 when none was opened
  bool answers;
  std::string writer;    // whether the writer answers, or why not
  std::string firmware;  // which firmware it runs
};

// No export reports the writer's firmware version. A writer-only session opens only on the
// firmware this library carries and offers the update when the writer runs another one, so the
// session's outcome tells which firmware the writer has. Runs on the writer selected now.
FirmwareProbe ProbeFirmware(uint16_t productId) {
  if (productId == kBootLoaderProductId) {
    return {0, false, "boot loader (updating)",
            "none running: the boot loader waits for an update"};
  }
  Record probe(-1);
  const int32_t code = ReadOffLineModeInfo(&probe.ctx);
  if (code == TVX_RESULT_SUCCESS || code == TVX_RESULT_INFO_EMPTY) {
    return {code, true, "answers", "the one Tolvarex_DLL " + LibraryVersion() + " carries"};
  }
  const std::string notReady = std::string("not ready: ") + front::ResultText(code);
  switch (code) {
    case TVX_RESULT_UPDATE_DECLINED:
      return {code, false, notReady,
              "differs from the one Tolvarex_DLL " + LibraryVersion() + " carries (not updated)"};
    case TVX_RESULT_UPDATE_FAILED:
      return {code, false, notReady,
              "differs from the one Tolvarex_DLL " + LibraryVersion() + " carries (update failed)"};
    default:
      return {code, false, notReady, "unknown: the writer did not answer"};
  }
}

// The writers present now; keeps the selection the command line made.
std::vector<TolvarexWriterInfo> PresentWriters(const Globals& g) {
  std::vector<TolvarexWriterInfo> rows(64);
  const int32_t count = SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), rows.data(),
                                     static_cast<int32_t>(rows.size()));
  rows.resize(static_cast<size_t>(std::clamp<int32_t>(count, 0, 64)));
  return rows;
}

bool Selected(const Globals& g, const TolvarexWriterInfo& row) {
  return (g.writerPath.empty() || g.writerPath == row.Path) &&
         (g.writerSerial.empty() || g.writerSerial == row.Serial);
}

// ---- The production record's options ----

// --no-record, --record, $TOLVAREX_RECORD, else the default file: the record is on unless
// turned off, because a chip programmed without its row cannot be traced afterwards.
std::optional<std::string> RecordPath(const Globals& g) {
  if (g.noRecord) return std::nullopt;
#if !TOLVAREX_WITH_RECORD
  // Asked for by name, its absence is said; by default this build simply keeps none.
  if (!g.recordPath.empty() || std::getenv("TOLVAREX_RECORD") != nullptr) {
    Usage("this build keeps no production record (it has no SQLite)");
  }
  return std::nullopt;
#endif
  if (!g.recordPath.empty()) return g.recordPath;
  if (const char* env = std::getenv("TOLVAREX_RECORD"); env != nullptr && *env != '\0') {
    return record::RecordPathFrom(env);
  }
  return record::DefaultRecordPath();
}

std::unique_ptr<record::ProductionRecord> OpenRecordOrFail(
    const std::string& path, record::ProductionRecord::Access access) {
  std::string error;
  auto opened = record::ProductionRecord::Open(path, access, &error);
  if (!opened) {
    Usage("production record " + error +
          (access == record::ProductionRecord::Access::kAppend
               ? " (--record FILE names another, --no-record runs without)"
               : ""));
  }
  return opened;
}

struct LogQuery {
  std::string serial, since, until, result, csv;
};

std::string TimeBound(const std::string& text, const char* option) {
  const auto bound = record::ParseTimeBound(text);
  if (!bound) {
    Usage(std::string("bad date for ") + option + ": '" + text +
          "' (UTC: YYYY-MM-DD, optionally THH, :MM, :SS, .mmm)");
  }
  return *bound;
}

// tolvarex log: the rows that pass the filter as CSV, into a file or onto stdout, or as "row"
// events with --json.
int ShowRecord(Run& run, const LogQuery& q) {
  record::RecordFilter filter;
  if (!q.serial.empty()) filter.serialNumber = ParseHex32(q.serial, "--serial");
  if (!q.since.empty()) filter.since = TimeBound(q.since, "--since");
  if (!q.until.empty()) filter.until = TimeBound(q.until, "--until");
  if (SameNoCase(q.result, "pass")) {
    filter.result = record::RecordFilter::Result::kPass;
  } else if (SameNoCase(q.result, "fail")) {
    filter.result = record::RecordFilter::Result::kFail;
  } else if (!q.result.empty()) {
    filter.result = record::RecordFilter::Result::kCode;
    filter.code = static_cast<int32_t>(ParseNumber(q.result, 10, "--result", 0xFFFF));
  }
  const auto path = RecordPath(run.globals);
  if (!path) Usage("log: the production record is off here (--no-record or $TOLVAREX_RECORD)");
  const auto db = OpenRecordOrFail(*path, record::ProductionRecord::Access::kRead);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
  std::FILE* csv = nullptr;
  if (!q.csv.empty()) {
    file.reset(std::fopen(q.csv.c_str(), "wb"));
    if (!file) {
      run.log->Error(q.csv + ": Save file error (" + std::strerror(errno) + ")");
      run.log->Summary(TVX_RESULT_SUCCESS, kExitProjectFile);
      return kExitProjectFile;
    }
    csv = file.get();
  } else if (!run.globals.json) {
    csv = stdout;
  }
  const auto put = [&](const std::string& text) {
    if (csv != nullptr) std::fwrite(text.data(), 1, text.size(), csv);
  };
  put(record::CsvHeader());
  size_t rows = 0;
  std::string error;
  const bool read = db->Query(
      filter,
      [&](const record::RecordRow& row) {
        ++rows;
        put(record::CsvLine(row, front::ResultText(row.resultCode)));
        if (!run.globals.json) return;
        nlohmann::ordered_json fields{
            {"time", row.time},
            {"station", row.station},
            {"writer-path", row.writerPath},
            {"writer-serial", row.writerSerial},
            {"part", row.part},
            {"operation", row.operation},
            {"image-checksum",
             row.imageChecksum ? nlohmann::ordered_json(Hex(*row.imageChecksum, 4)) : nullptr},
            {"image-name", row.imageName},
            {"serial-number",
             row.serialNumber ? nlohmann::ordered_json(*row.serialNumber) : nullptr},
            {"code", row.resultCode},
            {"text", front::ResultText(row.resultCode)},
            {"ms", row.milliseconds}};
        run.log->Row(fields);
      },
      &error);
  if (!read) Usage("production record " + error);
  // Rows on standard output are an export too: a full disk or a closed pipe behind it is no
  // success.
  std::FILE* const out = q.csv.empty() ? stdout : csv;
  bool written = std::fflush(out) == 0 && !std::ferror(out);
  if (!q.csv.empty()) written = std::fclose(file.release()) == 0 && written;
  if (!written) {
    run.log->Error((q.csv.empty() ? std::string("standard output") : q.csv) +
                   ": Save file error (" + std::strerror(errno) + ")");
    run.log->Summary(TVX_RESULT_SUCCESS, kExitProjectFile);
    return kExitProjectFile;
  }
  if (!q.csv.empty() && !run.globals.json) {
    std::fprintf(stderr, "tolvarex: %zu rows written to %s\n", rows, q.csv.c_str());
  }
  run.log->Summary(TVX_RESULT_SUCCESS, kExitSuccess);
  return kExitSuccess;
}

// ---- The command line ----

int Main(int argc, char** argv) {
  Run run;
  g_run = &run;
  Globals& g = run.globals;

  CLI::App app{"tolvarex: command-line front end of Tolvarex_DLL for the 47R210 Series writer",
               "tolvarex"};
  app.set_version_flag("--version", std::string("tolvarex ") + TOLVAREX_CLI_VERSION);
  app.footer("\n" + ExitStatusTable());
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
  yes->excludes(no);
  app.add_flag("--json", g.json, "one JSON object per line per event on stdout, nothing else");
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

  std::vector<std::function<int()>> actions;
  const auto command = [&](CLI::App* sub, std::function<int()> action) {
    sub->callback([&actions, action] { actions.push_back(action); });
  };
  // The commands whose chip operations leave rows in the production record.
  std::vector<CLI::App*> recording;

  auto* info =
      app.add_subcommand("info", "library version, catalogue, the writer and the firmware it runs");
  command(info, [&] {
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < Parts().count; ++i) {
      const BodyInfo& row = Parts().rows[i];
      char text[96];
      std::snprintf(text, sizeof text, "%s flash %u page %u", row.Name, row.FlashSize,
                    row.PageSize);
      parts.push_back(text);
    }
    run.log->Start("info", "Read Info");
    const auto present = PresentWriters(g);
    const auto used = std::find_if(present.begin(), present.end(),
                                   [&](const TolvarexWriterInfo& w) { return Selected(g, w); });
    // Probed even in the boot loader: the session then offers the update, as every operation.
    const FirmwareProbe probe = ProbeFirmware(0);
    nlohmann::ordered_json data{{"library", LibraryVersion()},
                                {"parts", parts},
                                {"writer-path", used != present.end() ? used->Path : ""},
                                {"writer-serial", used != present.end() ? used->Serial : ""},
                                {"writer", probe.writer},
                                {"firmware", probe.firmware}};
    const int32_t code = probe.answers     ? TVX_RESULT_SUCCESS
                         : probe.code != 0 ? probe.code
                                           : TVX_RESULT_FAIL;
    run.lastCode = code;
    run.log->Result(code, data);
    return Finish(run, code);
  });

  for (const Operation* op : {&kCheckId, &kErase, &kBlankCheck, &kWholeChipErase}) {
    auto* sub = app.add_subcommand(op->op, std::string(op->name) + " on the target chip");
    recording.push_back(sub);
    command(sub, [&run, op] {
      Record record(PartIndexFor(run.globals.part));
      return Finish(run, Perform(run, *op, record));
    });
  }

  ImageOptions programImage, verifyImage;
  OnlineSerial programSerial;
  for (auto [op, options] : {std::pair{&kProgram, &programImage}, {&kVerify, &verifyImage}}) {
    auto* sub = app.add_subcommand(op->op, std::string(op->name) + " the image of FILE");
    recording.push_back(sub);
    AddImageOptions(sub, *options);
    if (op == &kProgram) AddOnlineSerialOptions(sub, programSerial);
    command(sub, [&run, op, options, &programSerial] {
      auto record = RecordWithImage(run, *options);
      if (!record) return Finish(run, run.lastCode);
      if (op == &kProgram && programSerial.Any()) {
        return Finish(run, ProgramWithSerial(run, programSerial, *record));
      }
      return Finish(run, Perform(run, *op, *record));
    });
  }

  auto* list = app.add_subcommand(
      "list", "the writers present: path, serial number, whether each answers, its firmware");
  command(list, [&] {
    run.log->Start("list", "List Writers");
    std::vector<TolvarexWriterInfo> rows(64);
    const int32_t count =
        SelectWriter(nullptr, nullptr, rows.data(), static_cast<int32_t>(rows.size()));
    nlohmann::ordered_json writers = nlohmann::ordered_json::array();
    for (int32_t i = 0; i < std::min<int32_t>(count, static_cast<int32_t>(rows.size())); ++i) {
      const TolvarexWriterInfo& row = rows[i];
      if (!Selected(g, row)) continue;
      SelectWriter(row.Path, nullptr, nullptr, 0);
      const FirmwareProbe probe = ProbeFirmware(row.ProductId);
      writers.push_back({{"path", row.Path},
                         {"serial", row.Serial},
                         {"writer", probe.writer},
                         {"firmware", probe.firmware}});
    }
    SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), nullptr, 0);
    const int32_t code = count < 0         ? TVX_RESULT_FAIL
                         : writers.empty() ? TVX_RESULT_NO_WRITER
                                           : TVX_RESULT_SUCCESS;
    run.lastCode = code;
    run.log->Result(code, nlohmann::ordered_json{{"writers", writers}});
    return Finish(run, code);
  });

  GangJob gangJob;
  std::vector<std::string> gangWriters, gangFaults;
  std::string gangOp = "program";
  ImageOptions gangImage;
  OnlineSerial gangSerial;
#ifdef _WIN32
  auto* gang = app.add_subcommand(
      "gang", "not in this Windows build: run one tolvarex per writer (--writer-serial)");
#else
  auto* gang = app.add_subcommand(
      "gang", "run OP (program, verify, blank-check, erase) on every writer of --writers at once");
#endif
  gang->add_option("OP", gangOp, "the job")
      ->check(CLI::IsMember({"program", "verify", "blank-check", "erase", "check-id"}))
      ->required();
  gang->add_option("FILE", gangImage.file, "image for program and verify");
  gang->add_option("--at", gangImage.at, "load address of FILE, hexadecimal");
  gang->add_option("--writers", gangWriters,
                   "comma list of sim:STATEFILE, usb:SERIAL or path:DEVICE, one per writer")
      ->delimiter(',')
      ->required();
  gang->add_option("--sim-faults", gangFaults,
                   "N=PLAN: fault plan for the N-th writer (a virtual one); repeatable")
      ->allow_extra_args(false);
  gang->add_option("--sim-latency", gangJob.simLatencyMs,
                   "report latency of the virtual writers, milliseconds");
  gang->add_option("--timeout", gangJob.timeoutSeconds,
                   "seconds after which a writer still running is stopped (default 600)");
  AddOnlineSerialOptions(gang, gangSerial);
  command(gang, [&] {
    for (const std::string& spec : gangWriters) {
      GangWriter w{};
      if (!ParseGangWriter(spec, w))
        Usage("bad writer '" + spec + "' (sim:FILE, usb:SERIAL, path:DEVICE)");
      // Two children on one writer would interleave their commands on it and record two chips
      // where there is one.
      for (const GangWriter& earlier : gangJob.writers) {
        if (earlier.kind == w.kind && earlier.value == w.value)
          Usage("writer '" + spec + "' is named twice in --writers");
      }
      gangJob.writers.push_back(w);
    }
    for (const std::string& item : gangFaults) {
      const size_t eq = item.find('=');
      const uint64_t index = ParseNumber(eq == std::string::npos ? item : item.substr(0, eq), 10,
                                         "--sim-faults", gangJob.writers.size());
      if (eq == std::string::npos || index == 0 ||
          gangJob.writers[index - 1].kind != GangWriter::Kind::Sim) {
        Usage("--sim-faults takes N=PLAN for a virtual writer N of --writers");
      }
      gangJob.writers[index - 1].faults = item.substr(eq + 1);
    }
    const bool withImage = gangOp == "program" || gangOp == "verify";
    if (withImage && gangImage.file.empty()) Usage("gang " + gangOp + ": FILE is required");
    if (gangSerial.Any() && gangOp != "program") Usage("serial numbers go with gang program");
    if (gangSerial.Any() && gangSerial.counter.empty()) {
      Usage("serial numbers need --serial-counter FILE, the counter every writer shares");
    }
    // Refused here once rather than by every writer.
    if (!gangSerial.serialString.empty()) (void)SerialBytes(nullptr, gangSerial.serialString);
    gangJob.childArgs = {gangOp};
    if (withImage) gangJob.childArgs.push_back(gangImage.file);
    if (!gangImage.at.empty())
      gangJob.childArgs.insert(gangJob.childArgs.end(), {"--at", gangImage.at});
    const std::pair<const char*, const std::string*> serialArgs[] = {
        {"--serial-string", &gangSerial.serialString},
        {"--serial-number", &gangSerial.serialNumber},
        {"--serial-address", &gangSerial.serialAddress},
        {"--serial-counter", &gangSerial.counter}};
    for (const auto& [name, value] : serialArgs) {
      if (!value->empty()) gangJob.childArgs.insert(gangJob.childArgs.end(), {name, *value});
    }
    if (!g.part.empty()) gangJob.globals.insert(gangJob.globals.end(), {"--part", g.part});
    if (g.yesUpdate) gangJob.globals.push_back("--yes-update");
    if (g.noUpdate) gangJob.globals.push_back("--no-update");
    // Every writer adds its rows to one record, made here so that they only append.
    if (const auto path = RecordPath(g)) {
      (void)OpenRecordOrFail(*path, record::ProductionRecord::Access::kAppend);
      gangJob.globals.insert(gangJob.globals.end(), {"--record", *path});
    } else {
      gangJob.globals.push_back("--no-record");
    }
    if (!g.station.empty()) gangJob.globals.insert(gangJob.globals.end(), {"--station", g.station});
    gangJob.json = g.json;
    gangJob.tty = ::isatty(STDOUT_FILENO) != 0;
    return RunGang(gangJob);
  });

  auto* readOptions = app.add_subcommand("read-options", "read the chip's option words");
  recording.push_back(readOptions);
  command(readOptions, [&] {
    Record record(PartIndexFor(g.part));
    std::fill(std::begin(record.ctx.OptionBit), std::end(record.ctx.OptionBit), 0);
    std::fill(std::begin(record.ctx.GroupValue), std::end(record.ctx.GroupValue), 0u);
    NoteRow(run, kReadOptions, record);
    run.log->Start(kReadOptions.op, kReadOptions.name);
    const int32_t code = RunExport(run, ReadOptions, record, false);
    run.log->Result(code, code == TVX_RESULT_SUCCESS ? OptionData(record.ctx) : nullptr);
    return Finish(run, code);
  });

  OptionFields writeFields;
  auto* writeOptions = app.add_subcommand(
      "write-options",
      "write the chip's option words: the named fields over the chip's present options, "
      "or over the part's defaults with --defaults");
  AddOptionFields(writeOptions, writeFields);
  recording.push_back(writeOptions);
  command(writeOptions, [&] {
    if (!writeFields.Any()) Usage("write-options: name at least one field, or --defaults");
    Record record(PartIndexFor(g.part));
    if (!writeFields.defaults) {
      // Fields not named keep what the chip holds.
      ApplyOptionFields(writeFields, record);  // checks the numbers before any traffic
      NoteRow(run, kReadOptions, record);
      run.log->Start(kReadOptions.op, kReadOptions.name);
      const int32_t read = RunExport(run, ReadOptions, record, false);
      run.log->Result(read);
      if (read != TVX_RESULT_SUCCESS) return Finish(run, read);
    }
    ApplyOptionFields(writeFields, record);
    NoteRow(run, kWriteOptions, record);
    run.log->Start(kWriteOptions.op, kWriteOptions.name);
    const int32_t code = RunExport(run, WriteOptions, record, false);
    run.log->Result(code, code == TVX_RESULT_SUCCESS ? OptionData(record.ctx) : nullptr);
    return Finish(run, code);
  });

  std::string dumpFile;
  auto* dump = app.add_subcommand(
      "dump", "read the whole flash into FILE (Intel HEX for .hex, else binary)");
  dump->add_option("FILE", dumpFile, "output file")->required();
  recording.push_back(dump);
  command(dump, [&] {
    Record record(PartIndexFor(g.part));
    record.image.assign(record.Row().FlashSize, 0xFF);
    record.AttachImage();
    // The row names the file the flash went to, as a program row names the one it came from.
    CopyText(record.ctx.ImageName, sizeof record.ctx.ImageName, FileName(dumpFile));
    NoteRow(run, kDump, record);
    run.log->Start(kDump.op, kDump.name);
    const int32_t code = RunExport(run, DumpTarget, record, true);
    if (code != TVX_RESULT_SUCCESS) {
      run.log->Result(code);
      return Finish(run, code);
    }
    // The chip was read; only the file failed, as the window's Save Buffer after a dump.
    if (!WriteImageFile(dumpFile, record.image)) {
      const int error = errno;
      run.log->Result(code);
      run.log->Error(dumpFile + ": Save file error (" + std::strerror(error) + ")");
      run.log->Summary(code, kExitProjectFile);
      return kExitProjectFile;
    }
    nlohmann::ordered_json data{{"file", dumpFile},
                                {"length", record.image.size()},
                                {"checksum", Hex(ImageChecksum(record.image), 4)}};
    data.update(OptionData(record.ctx));
    run.log->Result(code, data);
    return Finish(run, code);
  });

  auto* offline = app.add_subcommand(
      "offline", "off-line mode: download a project into the writer, read what it holds");
  offline->require_subcommand(1);
  ImageOptions offlineImage;
  OfflineOptions offlineSettings;
  auto* download = offline->add_subcommand("download", "download FILE with the off-line settings");
  AddImageOptions(download, offlineImage);
  download->add_option("--max-counter", offlineSettings.maxCounter,
                       "production limit, decimal (0..65535)");
  download->add_option("--serial-string", offlineSettings.serialString,
                       "serial text, up to 12 characters");
  download->add_option("--serial-number", offlineSettings.serialNumber,
                       "serial number, hexadecimal");
  download->add_option(
      "--serial-address", offlineSettings.serialAddress,
      "flash address of the 16 serial bytes, hexadecimal (default flash size - 16)");
  download->add_flag("--auto-increment", offlineSettings.autoIncrement,
                     "the number counts up by itself");
  recording.push_back(download);
  command(download, [&] {
    auto record = RecordWithImage(run, offlineImage);
    if (!record) return Finish(run, run.lastCode);
    ApplyOffLineSettings(run, offlineSettings, *record);
    if (record->image.empty()) Usage(offlineImage.file + ": Buffer is empty");
    return Finish(run, Perform(run, kOffLine, *record));
  });
  auto* offlineInfo = offline->add_subcommand("info", "what the writer holds for off-line mode");
  recording.push_back(offlineInfo);
  command(offlineInfo, [&] {
    Record record(-1);
    std::fill(std::begin(record.ctx.OptionBit), std::end(record.ctx.OptionBit), 0);
    record.ctx.GroupValue[0] = 0;
    NoteRow(run, kReadInfo, record);
    run.log->Start(kReadInfo.op, kReadInfo.name);
    const int32_t code = RunExport(run, ReadOffLineModeInfo, record, false);
    run.log->Result(code, code == TVX_RESULT_SUCCESS ? OffLineData(record.ctx) : nullptr);
    return Finish(run, code);
  });

  ImageOptions autoImage;
  std::vector<std::string> autoSteps;
  OptionFields autoFields;
  auto* autoRun = app.add_subcommand("auto", "run the Auto steps on FILE in their fixed order");
  AddImageOptions(autoRun, autoImage);
  autoRun
      ->add_option("--steps", autoSteps,
                   "comma list of whole-chip-erase, erase, blank-check, program, verify, "
                   "write-options (default: the project's steps, else all but erase)")
      ->allow_extra_args(false);
  AddOptionFields(autoRun, autoFields);
  recording.push_back(autoRun);
  command(autoRun, [&] {
    const uint8_t chosen = autoSteps.empty() ? 0 : ParseSteps(autoSteps);
    auto record = RecordWithImage(run, autoImage);
    if (!record) return Finish(run, run.lastCode);
    ApplyOptionFields(autoFields, *record);
    const uint8_t mask = autoSteps.empty() ? record->ctx.AutoSteps : chosen;
    run.log->AutoStart();
    int32_t code = TVX_RESULT_SUCCESS;
    for (const AutoStepRow& step : kAutoSteps) {
      if ((mask & step.mask) == 0) continue;
      code = Perform(run, OperationOf(step.step), *record, true);
      if (code != TVX_RESULT_SUCCESS) break;
    }
    run.log->AutoEnd();
    return Finish(run, code);
  });

  auto* project = app.add_subcommand("project", "AVJ project files");
  project->require_subcommand(1);
  std::string projectFile, projectOut;
  ImageOptions projectImage;
  std::vector<std::string> projectSteps;
  OptionFields projectFields;
  auto* save =
      project->add_subcommand("save", "save FILE.avj from --image with the part and options");
  save->add_option("FILE", projectFile, "project file to write")->required();
  save->add_option("--image", projectImage.file, "image file (hex, srec, elf or binary)")
      ->required();
  save->add_option("--at", projectImage.at, "load address of the image, hexadecimal");
  save->add_option("--merge", projectImage.merges, "FILE[@ADDR] merged into the image")
      ->allow_extra_args(false);
  save->add_option("--steps", projectSteps, "Auto steps stored with the project")
      ->allow_extra_args(false);
  AddOptionFields(save, projectFields);
  command(save, [&] {
    if (FormatFromFileName(projectImage.file) == ImageFormat::kProject) {
      Usage(projectImage.file + ": --image must be an image file, not a project");
    }
    const uint8_t steps = projectSteps.empty() ? kDefaultAutoSteps : ParseSteps(projectSteps);
    auto record = RecordWithImage(run, projectImage);
    ApplyOptionFields(projectFields, *record);
    record->ctx.AutoSteps = steps;
    run.pendingSavePath = projectFile;
    run.log->Start("project-save", "Save AVJ");
    const int32_t code = RunExport(run, SaveAVJ, *record, false);
    run.log->Result(code, code == TVX_RESULT_SUCCESS ? ProjectData(record->ctx) : nullptr);
    return Finish(run, code);
  });
  auto* show = project->add_subcommand("show", "show what FILE.avj holds");
  show->add_option("FILE", projectFile, "project file")->required();
  command(show, [&] {
    Record record(PartIndexFor(g.part));
    if (!LoadProject(run, projectFile, record, false)) return Finish(run, run.lastCode);
    run.log->Start("project-show", "Project");
    run.log->Result(TVX_RESULT_SUCCESS, ProjectData(record.ctx));
    return Finish(run, TVX_RESULT_SUCCESS);
  });
  auto* load =
      project->add_subcommand("load", "load FILE.avj and check its sums; --out writes its image");
  load->add_option("FILE", projectFile, "project file")->required();
  load->add_option("--out", projectOut, "write the image (Intel HEX for .hex, else binary)");
  command(load, [&] {
    Record record(PartIndexFor(g.part));
    if (!LoadProject(run, projectFile, record)) return Finish(run, run.lastCode);
    if (!projectOut.empty() && !WriteImageFile(projectOut, record.image)) {
      const int error = errno;
      run.log->Error(projectOut + ": Save file error (" + std::strerror(error) + ")");
      run.log->Summary(TVX_RESULT_SUCCESS, kExitProjectFile);
      return kExitProjectFile;
    }
    return Finish(run, TVX_RESULT_SUCCESS);
  });

  std::string logSerial, logSince, logUntil, logResult, logCsv;
  auto* logCommand = app.add_subcommand(
      "log", "rows of the production record as CSV (or JSON lines with --json), oldest first");
  logCommand->add_option("--serial", logSerial, "only this serial number, hexadecimal");
  logCommand->add_option("--since", logSince,
                         "only from this UTC date or time on: YYYY-MM-DD[THH[:MM[:SS[.mmm]]]]");
  logCommand->add_option("--until", logUntil,
                         "only up to the end of this UTC date or time (same forms)");
  logCommand->add_option("--result", logResult, "only pass, fail, or this result code");
  logCommand->add_option("--csv", logCsv, "write the CSV into FILE instead of stdout");
  command(logCommand, [&] {
    return ShowRecord(run, {logSerial, logSince, logUntil, logResult, logCsv});
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    // A mistyped command leaves the subcommand missing; naming the word helps more.
    const auto left = app.remaining();
    const std::string text = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && !left.empty()
                                 ? "unknown command '" + left.front() + "' (see tolvarex --help)"
                                 : std::string(e.what()) + " (see tolvarex --help)";
    // A script reading --json output gets its summary even when the command line is wrong.
    const bool json = std::any_of(argv + 1, argv + argc,
                                  [](const char* a) { return std::strcmp(a, "--json") == 0; });
    EventLog log(json, false);
    log.Error(text);
    if (json) log.Summary(0, kExitUsage);
    return kExitUsage;
  }

  run.log = std::make_unique<EventLog>(g.json, ::isatty(STDOUT_FILENO) != 0);
  ChooseWriter(g);
  if (!g.writerPath.empty() || !g.writerSerial.empty()) {
    SelectWriter(g.writerPath.c_str(), g.writerSerial.c_str(), nullptr, 0);
  }
  TolvarexHostHooks hooks{};
  hooks.AskYesNo = AskYesNo;
  hooks.ShowError = ShowError;
  hooks.ChooseSavePath = ChooseSavePath;
  hooks.AnsiCodePage = kAnsiCodePage;
  SetHostHooks(&hooks);

  try {
    const bool records = std::any_of(recording.begin(), recording.end(),
                                     [](const CLI::App* sub) { return sub->parsed(); });
    if (const auto path = records ? RecordPath(g) : std::nullopt) {
      run.record = OpenRecordOrFail(*path, record::ProductionRecord::Access::kAppend);
      run.station = g.station.empty() ? record::StationName() : g.station;
      run.log->SetBeforeResult([&run](int32_t code, double ms) { AppendNotedRow(run, code, ms); });
    }
    int status = kExitUsage;
    for (const auto& action : actions) status = action();
    return status;
  } catch (const UsageError& e) {
    run.log->Error(e.text);
    if (g.json) run.log->Summary(0, kExitUsage);
    return kExitUsage;
  }
}

}  // namespace
}  // namespace tolvarex::cli

int main(int argc, char** argv) {
#ifdef _WIN32
  // Windows hands main its arguments in the ANSI code page; paths and texts here are UTF-8.
  std::vector<std::string> utf8Args;
  std::vector<char*> utf8Argv;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc); wide != nullptr) {
    for (int i = 0; i < argc; ++i) utf8Args.push_back(tolvarex::Utf8FromWide(wide[i]));
    LocalFree(wide);
    for (std::string& a : utf8Args) utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();
  }
  // Lines end in "\n" as on Linux, so scripts read the same bytes on both.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
#ifndef _WIN32
  // A reader of the output that goes away must not kill a chip operation half-way: the writes
  // fail instead, and the operation and its production record row still finish.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    return tolvarex::cli::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvarex: %s\n", e.what());
    return 1;
  }
}
