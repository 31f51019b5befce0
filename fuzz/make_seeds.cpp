// Writes seed inputs that only the library itself can make: projects saved by SaveAVJ,
// off-line records as the writer returns them, and virtual writer states.
// Usage: make_seeds CORPUS_DIR (the fuzz/corpus folder)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exports/offline_record.h"
#include "host/host_hooks.h"
#include "link/clock.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string savePath;

WriterContext Project(int32_t part, size_t length, const char* isp) {
  static std::vector<uint8_t> image;
  image.resize(length);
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
  if (argc != 2) return 2;
  const fs::path corpus = argv[1];

  TolvarexHostHooks hooks{};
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
    std::vector<uint8_t> readBack(tolvarex::kOfflineReadSize, 0xFF);
    std::copy(record.begin(), record.end(), readBack.begin());
    Write(corpus / "offline_record_fuzz" / ("part" + std::to_string(part) + ".bin"), readBack);
  }
  Write(corpus / "offline_record_fuzz" / "erased.bin",
        std::vector<uint8_t>(tolvarex::kOfflineReadSize, 0xFF));

  tolvarex::link::FakeClock clock;
  tolvarex::sim::VirtualWriter writer(clock, 0x1209);
  Write(corpus / "state_file_fuzz" / "fresh.state", writer.SerializeState());
  writer.chip().flash[16] = 0x42;
  writer.chip().locked = true;
  Write(corpus / "state_file_fuzz" / "locked.state", writer.SerializeState());
  return 0;
}
