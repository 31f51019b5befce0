// Writes seed inputs that only the library itself can make: projects saved by SaveAVJ,
// off-line records as the writer returns them, virtual writer states, the protocol's packets and
// answers, and report sequences of a session, a firmware update and a sub-controller update.
// Usage: make_seeds CORPUS_DIR (the fuzz/corpus folder)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "exports/offline_record.h"
#include "host/host_hooks.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace fs = std::filesystem;

namespace {

// Creates or truncates the file and writes all bytes in one call; nothing here creates the corpus
// subfolders, so they must exist already.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file as bytes; a file that does not open gives an empty vector.
std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The save-path hook hands this to SaveAVJ; main sets it before each SaveAVJ call.
std::string savePath;

namespace protocol = tolvarex::link;
namespace cmd = tolvarex::link::cmd;

// The bytes, then zeros up to length.
template <class Bytes>
std::vector<uint8_t> Padded(const Bytes& bytes, size_t length) {
  // The output is never shorter than bytes, so a length below bytes.size() keeps all of them: 3
  // bytes padded to 5 give b0 b1 b2 0 0, and padded to 2 (or 0 in the form below) give the 3 bytes
  // unchanged.
  std::vector<uint8_t> out(std::max(length, bytes.size()), 0);
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}
template <class Bytes>
std::vector<uint8_t> Padded(const Bytes& bytes) {
  return Padded(bytes, 0);
}

// Operations as writer_reports_fuzz reads them.
class Reports {
 public:
  // The sequence's first byte picks the mode, 0 for strict and 1 for not strict, which
  // writer_reports_fuzz reads from bit 0.
  explicit Reports(bool strict) : bytes_{static_cast<uint8_t>(strict ? 0 : 1)} {}
  template <class Bytes>
  Reports& Write(const Bytes& data, size_t length = protocol::kWriterReports.featureOut) {
    bytes_.push_back(0);
    bytes_.push_back(static_cast<uint8_t>(length));
    bytes_.push_back(protocol::kWriterReportId);
    const auto rest = Padded(data, length - protocol::kReportIdBytes);
    bytes_.insert(bytes_.end(), rest.begin(), rest.end());
    return *this;
  }
  Reports& Read(size_t length = protocol::kWriterReports.featureIn) {
    bytes_.push_back(1);
    // The fuzzer reads 5 n bytes for a feature read, so the length is stored divided by 5 and
    // rounded down: 64 becomes 12, which reads 60 bytes.
    bytes_.push_back(static_cast<uint8_t>(length / 5));
    return *this;
  }
  Reports& Status() {
    bytes_.push_back(2);
    // Operation 2 reads an input report of the writer's input length without waiting.
    bytes_.push_back(static_cast<uint8_t>(protocol::kWriterReports.input));
    return *this;
  }
  [[nodiscard]] const std::vector<uint8_t>& Sequence() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

WriterContext Project(int32_t part, size_t length, const char* isp) {
  // Every context returned points into this one buffer, which the next call resizes and refills,
  // so each context is used before the next call.
  static std::vector<uint8_t> image;
  image.resize(length);
  // A repeating pattern of i*29+5 taken modulo 256, so bytes 0, 1 and 9 hold 5, 34 and 10.
  for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 29 + 5);
  WriterContext ctx{};
  ctx.PartIndex = part;
  ctx.ImageData = image.data();
  ctx.ImageLength = static_cast<uint32_t>(length);
  ctx.AutoSteps = 0x1F;
  ctx.GroupValue[0] = 0x123;
  std::strcpy(ctx.ImageName, "firmware.hex");
  std::strcpy(ctx.IspName, isp);
  std::memcpy(ctx.CustomerString, "CUST", 4);
  return ctx;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 unless the corpus folder is the one argument, and with 1 when a save fails.
  if (argc != 2) return 2;
  const fs::path corpus = argv[1];

  TolvarexHostHooks hooks{};
  // Copies savePath into the caller's buffer, cut to size by snprintf, and returns 1 so the save
  // goes on.
  hooks.ChooseSavePath = [](void*, const char*, const char*, const char*, char* path,
                            uint32_t size) -> int32_t {
    std::snprintf(path, size, "%s", savePath.c_str());
    return 1;
  };
  SetHostHooks(&hooks);
  struct Saved {
    const char* name;
    int32_t part;
    size_t length;
    const char* isp;
  };
  const Saved projects[] = {
      {"small_part0.avj", 0, 64, "Default ISP"},
      {"empty_image_part2.avj", 2, 0, ""},
      {"chinese_names_part3.avj", 3, 300, "\xe5\x8a\xa0\xe8\xbd\xbd"},
  };
  // Each project is saved as an avj_file_fuzz seed, and the same file is copied in as an
  // avj_footer_fuzz seed.
  for (const Saved& s : projects) {
    WriterContext ctx = Project(s.part, s.length, s.isp);  // the image block is shared
    savePath = (corpus / "avj_file_fuzz" / s.name).string();
    if (SaveAVJ(&ctx) != TVX_RESULT_SUCCESS) return 1;
    fs::copy_file(savePath, corpus / "avj_footer_fuzz" / s.name,
                  fs::copy_options::overwrite_existing);
  }

  for (int part = 0; part < 4; ++part) {
    WriterContext ctx = Project(part, 0x1234, "");
    ctx.SerialFlags = 3;
    ctx.SerialAddress = 0xFFF0;
    ctx.SerialString[0] = 'S';
    ctx.SerialNumber = 0x100;
    ctx.MaxCounter = 500;
    const auto record = tolvarex::BuildOfflineRecord(tolvarex::PartRows()[part], ctx, 0xBEEF);
    // The record sits at the front of a full-sized read-back whose remaining bytes are 0xFF;
    // erased.bin below holds 0xFF only.
    std::vector<uint8_t> readBack(tolvarex::kOfflineReadSize, 0xFF);
    std::copy(record.begin(), record.end(), readBack.begin());
    Write(corpus / "offline_record_fuzz" / ("part" + std::to_string(part) + ".bin"), readBack);
  }
  Write(corpus / "offline_record_fuzz" / "erased.bin",
        std::vector<uint8_t>(tolvarex::kOfflineReadSize, 0xFF));

  tolvarex::link::FakeClock clock;
  tolvarex::sim::VirtualWriter writer(clock, 0x1209);
  // A flash small enough that a state stays under the length scripts/fuzz.sh lets inputs grow
  // to; a seed cut at that length would never get past the hash.
  writer.chip().flash.assign(4096, 0xFF);
  Write(corpus / "state_file_fuzz" / "fresh.state", writer.SerializeState());
  // The second state differs from fresh.state only in one flash byte and the locked flag.
  writer.chip().flash[16] = 0x42;
  writer.chip().locked = true;
  Write(corpus / "state_file_fuzz" / "locked.state", writer.SerializeState());

  const tolvarex::PartRow& part = tolvarex::PartRows()[0];
  const cmd::ConnectTarget connect{.idValue = part.IdValue,
                                   .targetParams = part.TargetParams,
                                   .optionFormat = part.OptionFormat};
  const std::vector<uint8_t> image(300, 0x5A);
  const fs::path codec = corpus / "protocol_codec_fuzz";
  // Command seeds are zero-padded to 128 bytes and the status report to 65; the relay, boot-start
  // and other answers stay at their encoded length.
  Write(codec / "connect.bin", Padded(connect.Encode(0x3C), 128));
  Write(codec / "program.bin", Padded(cmd::ProgramFlash{image}.Encode(0x11), 128));
  Write(codec / "relay.bin", Padded(cmd::RelayToSubController{image}.Encode(0x12)));
  Write(codec / "boot_start.bin", Padded(protocol::EncodeBootStart(0x12345, 0xBEEF)));
  Write(codec / "status.bin", Padded(protocol::EncodeStatusReport({0x3C, 0x07, 6}), 65));
  Write(codec / "firmware.bin", Padded(protocol::EncodeFirmwareReply({0x80040000, 0x0104, 4})));
  Write(codec / "sub_header.bin", Padded(protocol::EncodeSubImageHeader({0x102, 0x0304})));

  const fs::path reports = corpus / "writer_reports_fuzz";
  // A strict session: query the firmware and read the answer, connect, program the 300-byte image
  // in pieces of 128, 128 and 44 bytes, read it back and end, with a feature or status read after
  // each command.
  Write(reports / "session.bin", Reports(true)
                                     .Write(cmd::QueryFirmware{}.Encode(1))
                                     .Read()
                                     .Write(connect.Encode(2))
                                     .Status()
                                     .Write(cmd::ProgramFlash{image}.Encode(3))
                                     .Write(std::span(image).first(128))
                                     .Write(std::span(image).subspan(128, 128))
                                     .Write(std::span(image).subspan(256))
                                     .Status()
                                     .Write(cmd::ReadFlash{300}.Encode(4))
                                     .Read()
                                     .Write(cmd::EndTarget{}.Encode(5))
                                     .Status()
                                     .Sequence());
  // Boot loader reports use its own feature-out length: the start block carries the 100-byte
  // firmware's length and 16-bit byte sum, the data follows in 64 and 36 bytes, then the done
  // block, a read, the restart and a firmware query to the writer again.
  const size_t boot = protocol::kBootLoaderReports.featureOut;
  std::vector<uint8_t> firmware(100, 0x21);
  Write(reports / "firmware_update.bin",
        Reports(true)
            .Write(cmd::WriterFirmwareUpdate{}.Encode(6))
            .Write(protocol::EncodeBootStart(100, tolvarex::ByteSum16(firmware)), boot)
            .Write(std::span(firmware).first(64), boot)
            .Write(std::span(firmware).subspan(64), boot)
            .Write(protocol::EncodeBootBlock(protocol::kBootImageDone), boot)
            .Read(protocol::kBootLoaderReports.featureIn)
            .Write(protocol::EncodeBootBlock(protocol::kBootRestart), boot)
            .Write(cmd::QueryFirmware{}.Encode(7))
            .Read()
            .Sequence());
  // A non-strict sub-controller update: the header with length and sum, the firmware and the end
  // mark each go in one relay command, with status queries before and after.
  Write(reports / "sub_update.bin",
        Reports(false)
            .Write(cmd::SubControllerFirmwareUpdate{}.Encode(8))
            .Write(cmd::SubControllerStatus{}.Encode(9))
            .Read()
            .Write(cmd::RelayToSubController{
                protocol::EncodeSubImageHeader({100, tolvarex::ByteSum16(firmware)})}
                       .Encode(10))
            .Write(cmd::RelayToSubController{firmware}.Encode(11))
            .Write(cmd::RelayToSubController{protocol::kSubImageEnd}.Encode(12))
            .Write(cmd::SubControllerStatus{}.Encode(13))
            .Read()
            .Sequence());
  return 0;
}
