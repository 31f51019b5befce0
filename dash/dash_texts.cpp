/*
 * Picks English or Simplified Chinese for the dashboard from the Accept-Language header and sends
 * the page's whole text table as JSON. The header is split on commas; only tags starting with zh
 * or en compete, by their q weight, and of two equal weights the first one keeps its language.
 * TextsJson then writes every key of kTexts in table order, taking the chosen column.
 */
#include "dash/dash_texts.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace tolvarex::dash {
namespace {

struct Text {
  const char* key;
  const char* english;
  const char* chinese;
};

// Keys must be unique: written into one JSON object, a repeated key would keep only the later
// text.
constexpr Text kTexts[] = {
    {"title", "Line at a glance", "产线看板"},
    {"source_line", "Line server", "产线服务器"},
    {"source_record", "Production record", "生产记录"},
    {"updated", "Updated", "更新于"},
    {"stale", "No answer from tolvarex serve: showing the last data",
     "tolvarex serve 无应答：显示的是上次的数据"},
    {"shift_hours", "Shift (hours)", "班次（小时）"},
    {"station", "Station", "工位"},
    {"writer", "Writer", "烧录器"},
    {"passed", "Passed", "通过"},
    {"failed", "Failed", "失败"},
    {"yield", "Yield", "良率"},
    {"last_hour", "Last hour", "最近一小时"},
    {"shift", "Shift", "班次"},
    {"stations", "Stations", "工位"},
    {"writers", "Writers", "烧录器"},
    {"per_hour", "Chips per hour, last 24 h", "最近 24 小时每小时芯片数"},
    {"failures", "Last failures", "最近的失败"},
    {"time", "Time", "时间"},
    {"operation", "Operation", "操作"},
    {"result", "Result", "结果"},
    {"reason", "Reason", "原因"},
    {"releases", "Release per station", "各工位的发布项目"},
    {"release", "Release", "发布项目"},
    {"image", "Image", "映像"},
    {"hash", "SHA-256", "SHA-256"},
    {"last_row", "Last row", "最后一条记录"},
    {"series", "Serial series", "序列号系列"},
    {"next", "Next", "下一个"},
    {"remaining", "Remaining", "剩余"},
    {"spent", "Spent", "已作废"},
    {"written", "Written", "已写入"},
    {"returned", "Returned", "已退回"},
    {"none", "None", "无"},
    {"reason_chip", "Chip", "芯片"},
    {"reason_link", "Link to the writer", "与烧录器的连接"},
    {"reason_writer", "Writer", "烧录器"},
    {"reason_file", "File", "文件"},
    {"reason_cancelled", "Cancelled", "已取消"},
    {"reason_crashed", "Process ended", "进程中止"},
    {"reason_other", "Other", "其他"},
};

// "zh-CN;q=0.8" -> weight 0.8; a tag without q weighs 1.
double Weight(std::string_view item) {
  // ";q=" is looked for anywhere in the tag, and parsing stops at the first character that is not
  // part of the number, so "zh;q=0.8;x" still weighs 0.8. A weight that does not parse counts as 0
  // and loses to any tag with a readable weight above zero.
  const size_t q = item.find(";q=");
  if (q == std::string_view::npos) return 1.0;
  double weight = 0;
  const std::string_view number = item.substr(q + 3);
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), weight);
  return ec == std::errc() ? weight : 0.0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // ORing with 0x20 lowercases ASCII letters, so "ZH-cn" matches; the prefix must therefore be
    // given in lower case.
    if ((text[i] | 0x20) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool WantsChinese(std::string_view header) {
  double best = -1;
  bool chinese = false;
  // "en;q=0.5, zh-CN;q=0.8": en sets best to 0.5, then zh at 0.8 beats it, giving Chinese.
  // "zh;q=0.5, en": en weighs 1 and wins. The comparison is strict, so the first of two equal
  // weights stays.
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const bool zh = StartsWithNoCase(item, "zh");
    // Other languages are skipped even at a higher weight; a header naming neither leaves chinese
    // false, so English.
    if (!zh && !StartsWithNoCase(item, "en")) continue;
    const double weight = Weight(item);
    if (weight > best) {
      best = weight;
      chinese = zh;
    }
  }
  return chinese;
}

std::string TextsJson(std::string_view acceptLanguage) {
  const bool chinese = WantsChinese(acceptLanguage);
  nlohmann::ordered_json texts = nlohmann::ordered_json::object();
  for (const Text& t : kTexts) texts[t.key] = chinese ? t.chinese : t.english;
  // The result is text; Dashboard::Get parses it back so it goes out through its JSON answer path.
  return nlohmann::ordered_json{{"lang", chinese ? "zh" : "en"}, {"texts", texts}}.dump();
}

}  // namespace tolvarex::dash
