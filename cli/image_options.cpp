/*
 * Turns a command's image arguments into a Record in one of three ways: a released project fetched
 * from the line server, a project file loaded as it is, or FILE placed with --at plus any --merge
 * images read into a buffer sized by the part's flash. AddImageOptions registers the options and
 * RequireOneImage checks them. RecordWithImage then picks the path, checking --release first and
 * then FILE's extension. Each path ends with AttachImage and the image's SHA-256 in loadedSha256.
 * Input that cannot be read or placed ends in Usage; a project the library refuses gives null.
 */
#include "image_options.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "base/wide_text.h"
#include "chip_record.h"
#include "event_log.h"
#include "exit_status.h"
#include "front/image_files.h"
#include "line_client.h"
#include "line_rows.h"
#include "parts.h"
#include "project_file.h"
#include "record/image_digest.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// FILE[@ADDR] of --merge.
struct MergeSpec {
  std::string file;
  std::optional<uint32_t> address;
};

MergeSpec SplitMerge(const std::string& text) {
  const size_t at = text.rfind('@');
  if (at == std::string::npos || at == 0) return {text, std::nullopt};
  return {text.substr(0, at), ParseHex32(text.substr(at + 1), "--merge address")};
}

// A project input is reported before its status is looked at. An open failure and an oversized
// file each get their own message. A bad format falls through to the reader's own detail text.
[[noreturn]] void RefuseImage(const front::BufferRead& read) {
  const std::string& file = read.file;
  if (read.format == front::ImageFormat::kProject) {
    Usage(file + ": a project file cannot be merged or placed");
  }
  switch (read.status) {
    case front::ImageReadStatus::kOpenError:
      Usage(file + ": Open file error (" + read.detail + ")");
    case front::ImageReadStatus::kTooLarge:
      Usage(file + ": File is too large ! (" + read.detail + ")");
    case front::ImageReadStatus::kLoaded:
    case front::ImageReadStatus::kBadFormat:
      break;
  }
  Usage(file + ": " + read.detail);
}

}  // namespace

void RequireOutputFormat(const std::string& path) {
  if (!front::OutputFormatFromFileName(path)) {
    Usage(path +
          ": the extension names no image format to write; use .hex (Intel HEX), "
          ".s19, .srec, .mot, .s28 or .s37 (S-record) or .bin (raw binary)");
  }
}

bool WriteOutputImage(Run& run, const std::string& path, std::span<const uint8_t> bytes) {
  std::error_code error;
  // WriteImageFile fills error only on failure; its message becomes the reason in the event.
  if (front::WriteImageFile(path, bytes, &error)) return true;
  run.log->Error(path + ": Save file error (" + error.message() + ")");
  return false;
}

std::string FileName(const std::string& path) {
  return base::Utf8FromPath(base::PathFromUtf8(path).filename());
}

void AddImageOptions(CLI::App* sub, ImageOptions& options, bool placement, bool releases) {
  CLI::Option* file = sub->add_option(
      "FILE", options.file,
      front::CanReadElf() ? "image: .hex, .srec/.s19/.s28/.s37/.mot, .elf/.axf, .avj, else raw "
                            "binary"
                          : "image: .hex, .srec/.s19/.s28/.s37/.mot, .avj, else raw binary "
                            "(.elf/.axf not in this build: no libelf)");
  // FILE is required only when --release is not offered. With releases, RequireOneImage checks
  // afterwards that exactly one of the two was given.
  if (releases) {
    sub->add_option("--release", options.release,
                    "a project released on the line server (--line), instead of FILE: fetched, "
                    "checked against its SHA-256, and named in every row")
        ->option_text("NAME");
  } else {
    file->required();
  }
  if (!placement) return;
  sub->add_option("--at", options.at,
                  "load address of FILE in the buffer, hexadecimal (default 0)");
  // allow_extra_args(false) makes each --merge take one value, so several merges need the option
  // repeated.
  sub->add_option("--merge", options.merges,
                  "FILE[@ADDR]: merge another image into the buffer at ADDR (hexadecimal; "
                  "default flash size - 0x1400, the IAP data area); repeatable")
      ->allow_extra_args(false);
}

void RequireOneImage(const ImageOptions& options) {
  // Neither FILE nor a release is refused first. Every later check applies only when a release is
  // named, and the name is checked locally before any connection is made.
  if (options.release.empty() && options.file.empty()) Usage("FILE or --release NAME is required");
  if (options.release.empty()) return;
  if (!options.file.empty()) {
    Usage("FILE and --release name two images; give one (" + options.file + " or release \"" +
          options.release + "\")");
  }
  if (!options.at.empty() || !options.merges.empty()) {
    Usage("--at and --merge do not apply to a released project");
  }
  std::string error;
  if (!LineClient::CheckReleaseName(options.release, &error)) Usage("--release: " + error);
}

namespace {

// The released project's bytes from the run's line server; a stop with the failure's own exit
// status when there is none, it is away, or it refuses (an unknown name, a digest that does not
// match).
std::vector<uint8_t> FetchRelease(Run& run, const std::string& name) {
  const auto conninfo = NamedLineServer(run.globals);
  if (!conninfo) {
    Stop(kExitLineNotNamed,
         "--release needs the line server: give --line CONNINFO or set "
         "TOLVAREX_LINE (a libpq connection string or a service name)");
  }
  LineFailure failure;
  // Reuses a connection the run already holds, so only the first fetch in a run connects.
  if (!run.line) run.line = LineClient::Connect(*conninfo, &failure);
  if (!run.line) Stop(failure.exitStatus, failure.text);
  auto bytes = run.line->FetchRelease(name, &failure);
  if (!bytes) {
    Stop(failure.exitStatus, "release \"" + name + "\" from the line server (" +
                                 run.line->Describe() + "): " + failure.text +
                                 "; nothing was sent to the writer");
  }
  return std::move(*bytes);
}

// The library reads a project from a file: the release goes into a folder of this process's
// own, readable by its user only, and is gone again once loaded.
bool LoadRelease(Run& run, const std::string& name, Record& record) {
  const std::vector<uint8_t> bytes = FetchRelease(run, name);
  std::error_code ec;
  // A fresh row uid in the folder name gives each load a folder name of its own.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(ec) / ("tolvarex-release-" + LineClient::NewRowUid());
  // An already existing folder is refused as well, because create_directory then returns false.
  if (ec || !std::filesystem::create_directory(folder, ec) || ec) {
    Usage("release \"" + name + "\": no private folder for it in the temporary directory (" +
          ec.message() + ")");
  }
  // Replaces the folder's permissions with the owner's read, write and search bits only, before
  // the project's bytes are written into it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  const std::filesystem::path file = folder / "release.avj";
  bool written = false;
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // written is true only if the stream is still good after the flush, so a failed or short write
    // counts as not written.
    written = static_cast<bool>(out.flush());
  }
  // LoadProject runs only on a completely written file, and the folder is removed afterwards
  // whether the load worked or not.
  const bool loaded = written && LoadProject(run, base::Utf8FromPath(file), record, true,
                                             "release \"" + name + "\"");
  std::filesystem::remove_all(folder, ec);
  // Reported only after the folder has been removed, since Usage does not come back.
  if (!written) Usage("release \"" + name + "\": cannot write it into " + folder.string());
  if (loaded) record.releaseName = name;
  return loaded;
}

}  // namespace

std::unique_ptr<Record> RecordWithImage(Run& run, const ImageOptions& options) {
  const int32_t partIndex = PartIndexFor(run.globals.part);
  auto record = std::make_unique<Record>(partIndex);
  if (!options.release.empty()) {
    RequireOneImage(options);
    if (!LoadRelease(run, options.release, *record)) return nullptr;
    // A project carries its own part. With --part given, the loaded part must be that one; without
    // --part, the project's part is accepted.
    if (!run.globals.part.empty() && record->ctx.PartIndex != partIndex) {
      Usage("release \"" + options.release + "\" is a project for " + record->Row().Name +
            ", not " + Parts().rows[partIndex].Name);
    }
    record->AttachImage();
    record->loadedSha256 = record::ImageSha256(record->image);
    return record;
  }
  if (front::FormatFromFileName(options.file) == front::ImageFormat::kProject) {
    if (!options.at.empty() || !options.merges.empty()) {
      Usage(options.file + ": --at and --merge do not apply to a project file");
    }
    if (!LoadProject(run, options.file, *record)) return nullptr;
    if (!run.globals.part.empty() && record->ctx.PartIndex != partIndex) {
      Usage(options.file + " is a project for " + record->Row().Name + ", not " +
            Parts().rows[partIndex].Name);
    }
    record->AttachImage();
    record->loadedSha256 = record::ImageSha256(record->image);
    return record;
  }
  // The part's flash size bounds the buffer that ReadImageBuffer fills, and it sets the default
  // address for merged files.
  const uint32_t flashSize = record->Row().FlashSize;
  // Every number is parsed before any file is read, so a bad one is reported as such.
  std::vector<front::ImagePlacement> files{
      {options.file, options.at.empty() ? 0 : ParseHex32(options.at, "--at")}};
  for (const std::string& m : options.merges) {
    const MergeSpec merge = SplitMerge(m);
    // Without an address a merged file goes where "IAP (Data)" proposes: the top 5 KiB.
    files.push_back(
        {merge.file, merge.address.value_or(flashSize >= 0x1400 ? flashSize - 0x1400 : 0)});
  }
  front::BufferRead read = front::ReadImageBuffer(files, flashSize);
  if (read.status != front::ImageReadStatus::kLoaded) RefuseImage(read);
  record->image = std::move(read.buffer);
  // The record is named after FILE alone, the image placed with --at, and never after a merged
  // file.
  CopyText(record->ctx.ImageName, sizeof record->ctx.ImageName, FileName(options.file));
  record->AttachImage();
  record->loadedSha256 = record::ImageSha256(record->image);
  return record;
}

}  // namespace tolvarex::cli
