#pragma once
// The image a command works on: FILE (an image, or a project) with --at and --merge, loaded into
// the record as the window's Load File and "Select Insert Area" load it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolvarex::cli {

struct Record;
struct Run;

struct ImageOptions {
  std::string file;
  std::string at;
  std::vector<std::string> merges;
  std::string release;  // a released project on the line server, instead of FILE
};

// FILE, and with placement --at and --merge; with releases, --release NAME instead of FILE.
void AddImageOptions(CLI::App* sub, ImageOptions& options, bool placement = true,
                     bool releases = false);

// Refuses FILE and --release together, or neither, or --at and --merge with a release: which
// image is meant must be plain.
void RequireOneImage(const ImageOptions& options);

// The record for a command that takes an image: the project's, or the part's with the image
// placed. Null when the library refused the project (its code in run.lastCode); a usage error
// for an image that cannot be read or placed.
[[nodiscard]] std::unique_ptr<Record> RecordWithImage(Run& run, const ImageOptions& options);

// An image file the command will write: its extension must name a format (.hex, .s19, .srec,
// .mot, .s28, .s37, .bin), else a usage error before the writer is used.
void RequireOutputFormat(const std::string& path);

// Writes an image file in the format of its extension, replacing it whole. False, with
// "PATH: Save file error (reason)" as an error event, when it cannot.
[[nodiscard]] bool WriteOutputImage(Run& run, const std::string& path,
                                    std::span<const uint8_t> bytes);

// The last part of a UTF-8 path, which the record names the image by.
[[nodiscard]] std::string FileName(const std::string& path);

}  // namespace tolvarex::cli
