/*
 * Maps result codes to English or Simplified-Chinese text: 101 is Pass, codes from 103 index a
 * table, and anything else is Fail. RowResultText first catches the crashed-process codes.
 */
#include "front/result_texts.h"

#include <array>
#include <cstddef>

namespace tolvarex::front {
namespace {

struct TextPair {
  const char* english;
  const char* chinese;
};

constexpr int32_t kSuccess = 101;
constexpr int32_t kFirstResult = 103;
// Entry i belongs to code 103 + i, so 105 is "Connect error" and 124 is the last; the order of the
// entries matters.
constexpr std::array<TextPair, 22> kResults{{
    {"HID W/R error", "HID装置读写错误"},
    {"HID W/R error", "HID装置读写错误"},
    {"Connect error", "装置连接错误"},
    {"Update FW user cancel", "取消更新FW"},
    {"Update FW fail", "更新FW失败"},
    {"Status read error", "状态读取错误"},
    {"ID fail", "ID错误"},
    {"ID Locked", "ID加密上锁"},
    {"Not support PartNo", "不支援此型号"},
    {"Checksum error", "检验和错误"},
    {"Cancel", "取消"},
    {"Open file error", "开启文件错误"},
    {"AVJ file checksum error", "AVJ文件检验和错误"},
    {"AVJ buffer checksum error", "AVJ代码检验和错误"},
    {"AVJ file tool ID error", "AVJ文件工具码错误"},
    {"AVJ PartNo not support !", "AVJ芯片型号不支援"},
    {"Fail", "失败"},
    {"Power on fail", "上电失败"},
    {"Fail", "失败"},
    {"Info is empty", "设置是空的"},
    {"DUT no response", "蕊片无反应"},
    {"Update FW refused: stand-in image", "拒绝更新FW: 替代映像"},
}};
constexpr TextPair kPass{"Pass", "成功"};
constexpr TextPair kFail{"Fail", "失败"};

const char* Pick(const TextPair& pair, int32_t language) {
  return language == 0 ? pair.english : pair.chinese;
}

}  // namespace

const char* ResultText(int32_t code, int32_t language) {
  if (code == kSuccess) return Pick(kPass, language);
  // The subtraction is done in 64 bits so a code near INT32_MIN cannot overflow.
  const int64_t index = static_cast<int64_t>(code) - kFirstResult;
  if (index < 0 || index >= static_cast<int64_t>(kResults.size())) return Pick(kFail, language);
  return Pick(kResults[static_cast<size_t>(index)], language);
}

std::string RowResultText(int32_t code) {
  // Codes 1000 to 1255 carry an exit status of 0..255, as CrashedCode builds them; 1137 prints
  // "crashed (exit status 137)".
  if (code >= kCrashedCodeBase && code <= kCrashedCodeBase + 0xFF) {
    return "crashed (exit status " + std::to_string(code - kCrashedCodeBase) + ")";
  }
  return ResultText(code);
}

}  // namespace tolvarex::front
