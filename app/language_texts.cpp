/*
 * Holds every operator text in one table of English and Simplified-Chinese pairs, indexed by the
 * value of TextId, plus the lookups built on it. Text checks the id against the table and picks a
 * side by the language flag. ResultText passes result codes to front::ResultText after turning
 * success into the failure code. WindowTitle joins the maker and product texts with the four bytes
 * of the library version.
 */
#include "language_texts.h"

#include <array>
#include <cstdio>

#include "front/result_texts.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {
namespace {

// Entries match TextId by position alone, so each pair must sit at the index of its enumerator:
// inserting or deleting one here without the same change in the enum moves every later text onto
// the wrong id. Because kCount sizes the array, the compiler refuses a table with more entries
// than enumerators. Several texts are printf formats whose %s, %d, %08X or %02X slots the caller
// fills, and some carry their own \r\n.
constexpr std::array<TextPair, static_cast<size_t>(TextId::kCount)> kTexts{{
    {"Load File", "打开文件"},
    {"Save Buffer", "保存数据"},
    {"Save AVJ", "保存项目*.AVJ"},
    {"Dump Target", "读目标芯片"},
    {"Insert ISP-code", "插入ISP代码"},
    {"Off-Line Mode", "脱机模式"},
    {"Check ID", "ID检测"},
    {"Erase", "擦除"},
    {"Blank Check", "空检测"},
    {"Program", "编程"},
    {"Verify", "校验"},
    {"Auto", "自动"},
    {"Write Options", "写选项"},
    {"Read Options", "读选项"},
    {"WholeChip Erase", "整片擦除"},
    {"Clear Message", "清除消息框"},
    {"PartNo : ", "芯片型号 : "},
    {"File Path : ", "文件路径 : "},
    {"File Size : ", "文件大小 : "},
    {"Check Sum : ", "检验和 : "},
    {"Code Buffer", "代码缓冲区"},
    {"H/W Option", "硬件选项"},
    {"Message", "消息框"},
    {"Set", "设置"},
    {"Now", "读取"},
    {"DLL does not have any body info !", "DLL没有任何芯片信息"},
    {"Buffer is empty", "代码缓冲区是空的"},
    {"Pass", "成功"},
    {"Cancel", "取消"},
    {"Open file error", "开启文件错误"},
    {"File is too large !", "文件太大了"},
    {"Save file error", "保存文件错误"},
    {"Select Insert Area", "选择插入区域"},
    {"AP (Code)", "AP (程序)"},
    {"IAP (Data)", "IAP (资料)"},
    {"Address : 0x", "位置 : 0x"},
    {"Clear Buffer", "清除缓冲区"},
    {"OK", "确定"},
    {"Ardvelt", "Ardvelt科技"},
    {"Tolvarex test", "Tolvarex test"},
    {"Off-Line Mode setting", "脱机模式设置"},
    {"Max Counter", "最大次数"},
    {"Serial Number", "序列号"},
    {"Enable Serial Number", "启用序列号"},
    {"Auto Increment Number", "数字部份自动递增"},
    {"String", "字符串"},
    {"Number", "数字部份"},
    {"Start Address", "起始地址"},
    {"End Address", "结束地址"},
    {"Read Info", "读取设置"},
    {"STO code", "STO代码"},
    {"Size", "大小"},
    {"Address", "位置"},
    {"Current Number", "当前数字"},
    {"Current counter", "当前次数"},
    {"This character cannot be stored in the serial string", "序列号字符串不能保存此字符"},
    {"The serial string holds at most 12 bytes", "序列号字符串最多12个字节"},
    {"Run", "执行"},
    {"Customer string", "自定义字符串"},
    {"Ardvelt default ISP code", "Ardvelt提供的ISP代码"},
    {"User-defined ISP code", "用户自定义的ISP代码"},
    {"If you need \"AVJ Request Form\",", "如需要\"AVJ Request Form\"，"},
    {"please fill in the following information.", "请输入以下资讯。"},
    {"If you don't need it, please press \"Cancel\".", "如不需要请按\"取消\"。"},
    {"To : ", "收件人 : "},
    {"From : ", "寄件人 : "},
    {"Part No : ", "下单料号 : "},
    {"\"Part No\" is empty !", "\"下单料号\"是空的 !"},
    {"AVJ Request Form", "客户需求单"},
    {"Print", "打印"},
    {"Printer...", "打印机..."},
    {"PDF file...", "PDF文件..."},
    {"PDF File (*.pdf)", "PDF文件 (*.pdf)"},
    {"Check", "检测"},
    {"Download", "下载"},
    {"Show update message when start", "开启时提示更新"},
    {"Have new version", "有新版本"},
    {"Please click Download to update", "请点击下载进行更新"},
    {"Already the latest version", "已经是最新版本"},
    {"Server information error", "伺服器资讯错误"},
    {"Can't connect server", "无法连接伺服器"},
    {"Engineer", "Engineer"},
    {"Write", "Write"},
    {"Read", "Read"},
    {"Sync", "Sync"},
    {"Write Engineer OR", "写工程版选项"},
    {"Read Engineer OR", "读工程版选项"},
    {"ID pass", "ID pass"},
    {"PASS", "通过"},
    {"FAIL", "失败"},
    {"RUNNING", "运行中"},
    {"Writer error", "烧录器错误"},
    {"Pass: %d   Fail: %d", "通过: %d   失败: %d"},
    {"Reset", "清零"},
    {"File", "文件"},
    {"Save Log...", "保存日志..."},
    {"Recent Files", "最近的文件"},
    {"Text File (*.txt)", "文本文件 (*.txt)"},
    {"Part kept: %s", "保持型号: %s"},
    {"Exit", "退出"},
    {"An operation is running. Close the window when it has ended?",
     "操作正在进行。操作结束后关闭窗口吗？"},
    {"The operation has ended. Close the window now?", "操作已经结束。现在关闭窗口吗？"},
    {"Production programmer for the 47R210 Series", "47R210 系列量产编程器"},
    {"Close", "关闭"},
    {"Production record not written: %s\r\n", "生产记录未写入: %s\r\n"},
    {"WholeChip Erase erases the whole chip, a locked one too, and writes its default options. "
     "Go on?",
     "整片擦除将擦除整个芯片（包括已加密的芯片）并写入默认选项。继续吗？"},
    {"SWDP is checked: Write Options turns the chip's read protection on, and the debug port can "
     "no longer read it. Go on?",
     "已勾选SWDP：写选项将开启芯片读保护，调试端口将无法再读取芯片。继续吗？"},
    {"Reset the pass and fail counts to 0?", "将通过和失败次数清零吗？"},
    {"The code buffer holds %s. Replace it with the chip's contents?\n"
     "No keeps the buffer and saves the chip's contents to a file.",
     "代码缓冲区中是 %s。用芯片内容替换吗？\n选“否”则保留缓冲区，并将芯片内容保存到文件。"},
    {"The 16 serial bytes at %08X would replace image data (%02X at %08X). Download anyway?",
     "位于 %08X 的16个序列号字节将覆盖代码数据（%02X，地址 %08X）。仍然下载吗？"},
    {"%s has no valid value (empty or out of range); stopped",
     "%s 没有有效数值（为空或超出范围），已停止"},
    {"Setting.ini: CodePage=%s is not a code page this system converts; %s is used\r\n",
     "Setting.ini: CodePage=%s 不是本系统可转换的代码页，使用 %s\r\n"},
    {"Setting.ini: LineServer is not used: %s\r\n", "Setting.ini: 未使用 LineServer: %s\r\n"},
    {"Line server %s: %s. The rows wait as pending in the production record %s; a later row "
     "sends them, or: tolvarex line sync\r\n",
     "产线服务器 %s: %s。记录行在生产记录 %s 中等待上传；之后的记录行会发送它们，或运行: "
     "tolvarex line sync\r\n"},
    {"Open Released Project...", "打开已发布项目..."},
    {"Released Projects", "已发布项目"},
    {"Name|Size|SHA-256|Released at (UTC)", "名称|大小|SHA-256|发布时间 (UTC)"},
    {"No line server is set: LineServer= in Setting.ini names it.",
     "未设置产线服务器：请在 Setting.ini 中用 LineServer= 指定。"},
    {"The released projects cannot be listed: %s", "无法列出已发布项目: %s"},
    {"Released project \"%s\" not loaded: %s", "已发布项目“%s”未载入: %s"},
    {"Release: %s", "发布版本: %s"},
    {"no serial number from the line server: %s; nothing was sent to the writer",
     "未从产线服务器取得序列号: %s；未向烧录器发送任何数据"},
}};

// Only a flag of exactly 0 gives English; 1, 2 or -1 all give the Chinese side, so no flag value
// can pick a column the pair lacks.
const char* Pick(const TextPair& pair, int32_t language) {
  return language == 0 ? pair.english : pair.chinese;
}

}  // namespace

// An id at or past kCount, such as an out-of-range integer cast to TextId, gives "" instead of a
// read past the end of the table.
const char* Text(TextId id, int32_t language) {
  const auto index = static_cast<size_t>(id);
  return index < kTexts.size() ? Pick(kTexts[index], language) : "";
}

const char* ResultText(int32_t code, int32_t language) {
  // The window logs success with its own "Pass"; as a result text 101 is no outcome of its own.
  return front::ResultText(code == TVX_RESULT_SUCCESS ? TVX_RESULT_FAIL : code, language);
}

std::string WindowTitle(uint32_t version, int32_t language) {
  // snprintf cuts a title longer than 127 characters and still terminates it, so long maker or
  // product texts lose the end of the version rather than overrunning the buffer.
  char title[128];
  std::snprintf(title, sizeof title, "%s %s v%d.%d.%d.%d", Text(TextId::kMaker, language),
                Text(TextId::kProduct, language), static_cast<int>(version >> 24),
                static_cast<int>((version >> 16) & 0xFF), static_cast<int>((version >> 8) & 0xFF),
                static_cast<int>(version & 0xFF));
  return title;
}

}  // namespace tolvarex::app
