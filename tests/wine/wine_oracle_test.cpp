// One table of settings-file and code-page cases answered twice: by Wine's Windows API
// (oracle.c under Wine) and by the program's own code. Every row agrees unless it names a
// known difference, and those stay few.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ansi_code_page.h"
#include "ini_file.h"

namespace tolvarex {
namespace {

namespace fs = std::filesystem;
using app::IniFile;

// Known differences, each with its reason.
constexpr const char* kWineRewrites =
    "Wine rewrites the whole file with CRLF on every write (blank lines and blanks around '=' "
    "go); Windows and the program change only the key's line";
// Used only by the row that reads key "Top" from section "", since the line "Top=1" comes before
// the first section header.
constexpr const char* kKeysBeforeSections = "Wine reads keys before any section as section \"\"";
constexpr const char* kBom = "Wine takes a UTF-8 BOM as the file's encoding mark";
constexpr const char* kDecimalOnly = "the program reads integers as decimal only";
constexpr const char* kValueCap = "the program cuts values at 255 characters";
constexpr const char* kOnePerCharacter =
    "the program gives one '?' per character; Wine one per UTF-16 unit";
constexpr const char* kInvalidUtf8 =
    "Wine takes a bad lead byte with its first continuation byte as one invalid character; "
    "Windows gives one '?' per invalid byte";
constexpr const char* kBadTrail =
    "Wine swallows the byte after a lead byte that has no pair; the program keeps it, so a "
    "line end or an ASCII character is never lost";

// Each value becomes one oracle request letter when the requests are written: kRead is 'S', kInt
// is 'I' and kWrite is 'W'.
enum class Op { kRead, kInt, kWrite };

// One row of the settings table; the row's index i names its file "case<i>.ini" and picks answer
// line i, so the row order must match the answer order.
struct IniCase {
  Op op;
  const char* file;  // nullptr: no file
  const char* section;
  const char* key;
  const char* arg;  // read: the default; integer read: the default; write: the value
  // nullptr means the row must agree; otherwise it points at one of the reasons above, and a
  // mismatch is printed instead of failing the test.
  const char* known = nullptr;
};

// Covers quoting, blanks around '=', a key with no '=', a blank line, an empty value, numbers with
// trailing text, an overflow, a hex form, a plus sign, a blank-only value and tabs.
const std::string kCrlf =
    "[Setting]\r\nLanguage=1\r\nUpdateTips=0\r\n\r\n[Other]\r\nKey = value \r\n"
    "Quoted=\"two words\"\r\nSingle='x'\r\nOneQuote=\"x\r\nEmpty=\r\nFlagOnly\r\n"
    "Num=  -42abc\r\nBig=4294967297\r\nHex=0x10\r\nPlus=+7\r\nSpaces=   \r\nTab=\ta b\t\r\n";
// Drops the CR of each CRLF pair, searching again from the start after every erase; a lone CR
// stays, so "a\r\nb\rc" becomes "a\nb\rc".
std::string Lf(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}
// Same keys as kCrlf, with LF line ends only.
const std::string kLf = Lf(kCrlf);
// "[a]" repeats "[A]" with only the case changed, and the later copy holds "K=second" and "X=2",
// so rows show which copy a read or write uses.
const std::string kDuplicates = "[A]\r\nX=1\r\n[B]\r\nK=b\r\n[a]\r\nK=second\r\nX=2\r\n";
// Lines ended by a bare CR only, with no LF anywhere.
const std::string kCrOnly = "[A]\rK=cr\rL=2\r[B]\rK=b\r";
// Already in the form Wine writes back (CRLF, no blank lines, no blanks around '='), so writes to
// it carry no known difference and must match byte for byte.
const std::string kCanonical = "[Setting]\r\nLanguage=1\r\nUpdateTips=0\r\n[Other]\r\nA=b\r\n";
// The value is 300 characters long, beyond the 255 named in kValueCap.
const std::string kLong = "[S]\r\nK=" + std::string(300, 'v') + "\r\n";

// The c_str pointers point into namespace-scope strings that live for the whole run, so the
// returned rows never hold dangling pointers.
std::vector<IniCase> IniCases() {
  const char* crlf = kCrlf.c_str();
  const char* lf = kLf.c_str();
  const char* dup = kDuplicates.c_str();
  const char* cr = kCrOnly.c_str();
  const char* canon = kCanonical.c_str();
  return {
      // Reads, CRLF and LF alike.
      {Op::kRead, crlf, "Setting", "Language", "d"},
      {Op::kRead, crlf, "setting", "LANGUAGE", "d"},
      {Op::kRead, crlf, "Other", "Key", "d"},
      {Op::kRead, crlf, "Other", "Quoted", "d"},
      {Op::kRead, crlf, "Other", "Single", "d"},
      {Op::kRead, crlf, "Other", "OneQuote", "d"},
      {Op::kRead, crlf, "Other", "Empty", "d"},
      {Op::kRead, crlf, "Other", "FlagOnly", "d"},
      {Op::kRead, crlf, "Other", "Spaces", "d"},
      {Op::kRead, crlf, "Other", "Tab", "d"},
      {Op::kRead, crlf, "Other", "Missing", "def  "},
      {Op::kRead, crlf, "Other", "Missing", " d e "},
      {Op::kRead, crlf, "Other", "Missing", ""},
      {Op::kRead, crlf, "Nowhere", "Language", "Fail"},
      {Op::kRead, crlf, "Setting", "Key", "d"},
      {Op::kRead, lf, "Setting", "Language", "d"},
      {Op::kRead, lf, "Other", "Key", "d"},
      {Op::kRead, lf, "Other", "Quoted", "d"},
      {Op::kRead, lf, "Other", "FlagOnly", "d"},
      {Op::kRead, lf, "Other", "Empty", "d"},
      {Op::kRead, lf, "other", "tab", "d"},
      {Op::kRead, kLong.c_str(), "S", "K", "d", kValueCap},
      // Duplicate sections: only the first counts.
      {Op::kRead, dup, "A", "X", "d"},
      {Op::kRead, dup, "a", "X", "d"},
      {Op::kRead, dup, "A", "K", "d"},
      {Op::kRead, dup, "B", "K", "d"},
      // CR-only line ends.
      {Op::kRead, cr, "A", "K", "d"},
      {Op::kRead, cr, "A", "L", "d"},
      {Op::kRead, cr, "B", "K", "d"},
      // No file; stray lines.
      {Op::kRead, nullptr, "S", "K", "none"},
      {Op::kRead, "; comment\r\n[S]\r\n;K=x\r\nK=v\r\n", "S", "K", "d"},
      {Op::kRead, "[S]\r\ngarbage line\r\nK=v\r\n", "S", "K", "d"},
      {Op::kRead, "[ S ]\r\n  K  =  v  \r\n", "S", "K", "d"},
      {Op::kRead, "[S]\r\nK=first\r\nK=second\r\n", "S", "K", "d"},
      {Op::kRead, "[S]\r\nK=a=b\r\n", "S", "K", "d"},
      {Op::kRead, "[S]", "S", "K", "d"},
      {Op::kRead, "", "S", "K", "d"},
      {Op::kRead, "Top=1\r\n[S]\r\nK=v\r\n", "S", "K", "d"},
      {Op::kRead, "Top=1\r\n[S]\r\nK=v\r\n", "", "Top", "d", kKeysBeforeSections},
      {Op::kRead, "\xEF\xBB\xBF[S]\r\nK=v\r\n", "S", "K", "d", kBom},
      // Integer reads.
      {Op::kInt, crlf, "Setting", "Language", "7"},
      {Op::kInt, crlf, "Other", "Num", "7"},
      {Op::kInt, crlf, "Other", "Big", "7"},
      {Op::kInt, crlf, "Other", "Plus", "7"},
      {Op::kInt, crlf, "Other", "Empty", "7"},
      {Op::kInt, crlf, "Other", "FlagOnly", "7"},
      {Op::kInt, crlf, "Other", "Spaces", "7"},
      {Op::kInt, crlf, "Other", "Missing", "-3"},
      {Op::kInt, crlf, "Other", "Key", "7"},
      {Op::kInt, crlf, "Other", "Hex", "7", kDecimalOnly},
      {Op::kInt, lf, "Other", "Num", "7"},
      {Op::kInt, dup, "a", "X", "7"},
      {Op::kInt, cr, "A", "L", "7"},
      {Op::kInt, nullptr, "S", "K", "5"},
      // Writes. Files already in the form Wine writes back must come out byte for byte alike.
      {Op::kWrite, nullptr, "Setting", "Language", "1"},
      {Op::kWrite, "", "Setting", "Language", "1"},
      {Op::kWrite, canon, "Setting", "Language", "2"},
      {Op::kWrite, canon, "setting", "LANGUAGE", "2"},
      {Op::kWrite, canon, "Setting", "New", "x"},
      {Op::kWrite, canon, "Other", "A", "c"},
      {Op::kWrite, canon, "Added", "K", "v"},
      {Op::kWrite, canon, "Other", "B", "two words"},
      {Op::kWrite, dup, "A", "K", "w"},
      {Op::kWrite, dup, "a", "X", "3"},
      {Op::kWrite, crlf, "Setting", "Language", "2", kWineRewrites},
      {Op::kWrite, crlf, "Other", "FlagOnly", "1", kWineRewrites},
      {Op::kWrite, crlf, "Other", "Key", "new", kWineRewrites},
      {Op::kWrite, lf, "Setting", "Language", "2", kWineRewrites},
      {Op::kWrite, lf, "Setting", "New", "x", kWineRewrites},
      {Op::kWrite, lf, "Added", "K", "v", kWineRewrites},
      {Op::kWrite, cr, "A", "L", "3", kWineRewrites},
      {Op::kWrite, cr, "B", "M", "4", kWineRewrites},
      {Op::kWrite, "[S]\r\nK=v", "S", "L", "w"},
      {Op::kWrite, "[S]\r\nFlag\r\nFlag=0\r\n", "S", "Flag", "1"},
      {Op::kRead, "[S]\r\nFlag\r\nFlag=0\r\n", "S", "Flag", "d"},
  };
}

// One code-page conversion row; its answer sits at line iniCases.size() plus its own index.
struct TextCase {
  bool toAnsi;  // UTF-8 to CP936, else CP936 to UTF-8
  std::string bytes;
  const char* known = nullptr;
};

const std::vector<TextCase> kTextCases = {
    {true, "image.hex"},
    {true, "\xE5\x9B\xBE\xE5\x83\x8F.hex"},  // 图像
    {true, "caf\xC3\xA9"},
    {true, "\xE2\x82\xAC"},  // euro sign
    {true, "a\xD7\x90z"},    // no CP936 form
    {true, "\xC0\xAF"},      // overlong, two bytes
    {true, "\xE0\x80\x80", kInvalidUtf8},
    {true, "\xED\xA0\x80", kInvalidUtf8},
    {true, "\xF4\x90\x80\x80", kInvalidUtf8},
    {true,
     "\xE4\xB8"
     "A"},  // cut short
    {true, "A\xE4\xB8"},
    {true, "\xFF\x80z"},
    {true, "\xF0\x9F\x98\x80", kOnePerCharacter},
    {true, "\xEE\x80\x80"},              // U+E000
    {true, "\xEE\x88\xB3\xEE\x88\xB4"},  // U+E233, U+E234
    {true, "\xEE\x93\x86"},              // U+E4C6
    {true, "\xEE\x9D\xA6"},              // U+E766
    {true, "\xEE\xA1\xA4"},              // U+E864
    {true, "\xEE\xA1\xA5"},              // U+E865
    {true, "\xEF\xA3\xB5"},              // U+F8F5
    {false, "\xCD\xBC\xCF\xF1.hex"},
    {false, "\x80"},
    {false, "\xAA\xA1\xFE\xFE\xA1\x40"},
    {false, "\xA2\xAB\xD7\xFA\xFE\x50\xFE\xA0"},
    {false, "\xFF"},
    {false, "A\x81"},
    {false, "\x81\x30", kBadTrail},
    {false, "\xA1\xA1"},
};

// Two lower-case digits per byte, so "A\n" becomes "410a". An empty input gives "-" because the
// oracle splits fields on blanks, and an empty field would shift the ones after it; the oracle's
// Unhex turns "-" (one digit, zero pairs) back into "".
std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;  // never an empty field
}

// Reads digit pairs and ignores a trailing odd digit, so "-" and "" both give an empty string;
// std::stoi throws on a pair that is not hex.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Binary mode keeps CR bytes, so the byte-for-byte comparison of rewritten files sees the line
// ends as written.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the bytes unchanged; an empty text still creates an empty file, unlike a nullptr row,
// which writes no file at all.
void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The keys and sections of a file in order, for comparing with a file Wine rewrote.
std::string Normalized(const std::string& text) {
  std::string out;
  std::string line;
  auto flush = [&] {
    const auto trim = [](std::string s) {
      const size_t a = s.find_first_not_of(" \t");
      const size_t b = s.find_last_not_of(" \t");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    line = trim(line);
    if (const size_t eq = line.find('='); eq != std::string::npos && line[0] != '[') {
      line = trim(line.substr(0, eq)) + "=" + trim(line.substr(eq + 1));
    }
    if (!line.empty()) out += line + "\n";
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      flush();
    } else {
      line.push_back(c);
    }
  }
  // Flushes a last line that has no line end.
  flush();
  return out;
}

// Wine maps drive Z: to the host root, so "/tmp/w/a.ini" becomes "Z:\tmp\w\a.ini".
std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Single quotes keep a path with blanks as one shell word for std::system.
std::string Shell(const std::string& s) { return "'" + s + "'"; }

TEST(WineOracle, IniAndCodePageTablesAgree) {
  const std::string oracle = TVX_ORACLE_EXE;
  // An empty oracle path means the oracle was not built, so the test skips.
  if (oracle.empty()) GTEST_SKIP() << "mingw-w64 or Wine was missing at configure time";

  // Clears earlier runs so stale answers, files or prefix state cannot leak into this one.
  const fs::path work = fs::path(TVX_WORK_DIR) / "run";
  fs::remove_all(work);
  const fs::path prefix = work / "prefix";
  const fs::path wineDir = work / "wine";
  const fs::path ownDir = work / "own";
  // Each side gets its own copy of every case file, because write rows change the file they touch.
  fs::create_directories(wineDir);
  fs::create_directories(ownDir);

  const std::vector<IniCase> iniCases = IniCases();
  // Guards against the tables shrinking without notice.
  ASSERT_GE(iniCases.size(), 60u);
  ASSERT_GE(kTextCases.size(), 25u);

  std::ofstream requests(work / "requests.txt", std::ios::binary);
  for (size_t i = 0; i < iniCases.size(); ++i) {
    const IniCase& c = iniCases[i];
    const std::string name = "case" + std::to_string(i) + ".ini";
    // With no file text, neither side gets a file, so both see a missing file.
    if (c.file != nullptr) {
      WriteAll(wineDir / name, c.file);
      WriteAll(ownDir / name, c.file);
    }
    const char op = c.op == Op::kRead ? 'S' : c.op == Op::kInt ? 'I' : 'W';
    // The path is hex-encoded like every other field, so blanks or odd bytes in it cannot split
    // the request line.
    requests << op << ' ' << Hex(WindowsPath(wineDir / name)) << ' ' << Hex(c.section) << ' '
             << Hex(c.key) << ' ' << Hex(c.arg) << '\n';
  }
  for (const TextCase& c : kTextCases)
    requests << (c.toAnsi ? 'U' : 'A') << ' ' << Hex(c.bytes) << '\n';
  requests.close();

  // WINEDEBUG=-all silences Wine's debug channels, the empty DISPLAY gives no X display, and the
  // empty DLL overrides keep mscoree and mshtml from loading.
  const std::string env = "WINEPREFIX=" + Shell(prefix.string()) +
                          " WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES='mscoree,mshtml=' ";
  const std::string run = env + Shell(TVX_WINE) + " " + Shell(oracle) + " " +
                          Shell(WindowsPath(work / "requests.txt")) + " " +
                          Shell(WindowsPath(work / "answers.txt")) + " >" +
                          Shell((work / "wine.log").string()) + " 2>&1";
  const int status = std::system(run.c_str());
  // Waits for the wineserver to exit so the prefix is idle and the answers and files are fully
  // written before they are read or removed; it runs even when the oracle failed.
  std::system((env + Shell(TVX_WINESERVER) + " -w").c_str());
  ASSERT_EQ(status, 0) << ReadAll(work / "wine.log");

  std::ifstream answersFile(work / "answers.txt", std::ios::binary);
  std::vector<std::string> answers;
  for (std::string line; std::getline(answersFile, line);) {
    // The oracle writes in text mode, where the Windows C runtime turns '\n' into "\r\n", so the
    // CR is stripped before comparing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answers.push_back(line);
  }
  // One answer per request; a shorter file means the oracle stopped early.
  ASSERT_EQ(answers.size(), iniCases.size() + kTextCases.size());

  int known = 0;
  int knownAgreeing = 0;
  // Rows with no known difference must agree. Known rows are only counted and printed, with
  // agreeing ones marked, so a difference that has gone away shows up in the log.
  auto check = [&](size_t row, const char* difference, bool agree, const std::string& wine,
                   const std::string& own) {
    if (difference == nullptr) {
      EXPECT_TRUE(agree) << "row " << row << ": Wine " << wine << ", program " << own;
      return;
    }
    ++known;
    if (agree) ++knownAgreeing;
    std::printf("row %zu known difference (%s): Wine %s, program %s%s\n", row, difference,
                wine.c_str(), own.c_str(), agree ? " [agree]" : "");
  };

  for (size_t i = 0; i < iniCases.size(); ++i) {
    const IniCase& c = iniCases[i];
    const std::string& answer = answers[i];
    // Opened after Wine ran, on the program's own copy of the row's file.
    const IniFile own(ownDir / ("case" + std::to_string(i) + ".ini"));
    if (c.op == Op::kRead) {
      const std::string wine = answer == "" ? "" : Unhex(answer);
      const std::string mine = own.GetString(c.section, c.key, c.arg);
      check(i, c.known, wine == mine, "\"" + wine + "\"", "\"" + mine + "\"");
    } else if (c.op == Op::kInt) {
      // The default goes through std::atoi, as the oracle also reads it in decimal.
      const int32_t mine = own.GetInt(c.section, c.key, std::atoi(c.arg));
      check(i, c.known, std::to_string(mine) == answer, answer, std::to_string(mine));
    } else {
      // A copy of the const reader does the write; the result is read back from own.Path() and
      // compared with the file Wine left.
      IniFile writable = own;
      const bool ok = writable.WriteString(c.section, c.key, c.arg);
      const std::string wine = ReadAll(wineDir / ("case" + std::to_string(i) + ".ini"));
      const std::string mine = ReadAll(own.Path());
      // Both sides must report the same success, 1 or 0, even where the file bytes differ.
      EXPECT_EQ(answer, ok ? "1" : "0") << "row " << i;
      // Where Wine's rewrite is the only difference, the keys must still agree.
      if (c.known != nullptr) {
        // Even when only Wine's rewrite differs, both files must hold the same sections and keys
        // in the same order.
        EXPECT_EQ(Normalized(wine), Normalized(mine)) << "row " << i;
      }
      check(i, c.known, wine == mine, Hex(wine), Hex(mine));
    }
  }
  for (size_t i = 0; i < kTextCases.size(); ++i) {
    const TextCase& c = kTextCases[i];
    // Code-page answers follow all the settings answers.
    const std::string wine = Unhex(answers[iniCases.size() + i]);
    const std::string mine =
        c.toAnsi ? base::Utf8ToAnsi(c.bytes, "CP936") : base::AnsiToUtf8(c.bytes, "CP936");
    check(iniCases.size() + i, c.known, wine == mine, Hex(wine), Hex(mine));
  }
  std::printf("%zu rows, %d known differences (%d of them agree here)\n",
              iniCases.size() + kTextCases.size(), known, knownAgreeing);
  // On failure the work directory stays for inspection.
  if (!HasFailure()) fs::remove_all(work);  // the prefix alone is hundreds of megabytes
}

}  // namespace
}  // namespace tolvarex
