/*
 * Checks the plain exports and the host hooks. GetDLLInfo writes a packed version word.
 * GetBodyInfo reports four entries and hands back the same array pointer on every call. With no
 * hooks installed, the host helpers answer no, cancel the save dialog and report CP936. Installed
 * hooks take their place until they are cleared.
 */
#include <gtest/gtest.h>

#include "host/host_hooks.h"
#include "tolvarex/tolvarex.h"

namespace {

TEST(InfoExports, VersionFromProjectVersion) {
  uint32_t v = 0;
  GetDLLInfo(&v);
  EXPECT_EQ(v, 0x01010000u);
}

TEST(InfoExports, BodyInfoTableIsStatic) {
  const BodyInfo* first = nullptr;
  const BodyInfo* second = nullptr;
  EXPECT_EQ(GetBodyInfo(&first), 4);
  EXPECT_EQ(GetBodyInfo(&second), 4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first[3].Name, "TQ47R210A4C2");
  EXPECT_EQ(first[0].SeriesMask, 1u);
}

TEST(HostHooks, DefaultsAnswerNoAndCancel) {
  SetHostHooks(nullptr);
  EXPECT_FALSE(tolvarex::host::AskYesNo("Update?"));
  EXPECT_FALSE(tolvarex::host::ChooseSavePath("d", "*.avj", "avj").has_value());
  EXPECT_EQ(tolvarex::host::AnsiCodePage(), "CP936");

  TolvarexHostHooks hooks{};
  hooks.AskYesNo = [](void*, const char*) -> int32_t { return 1; };
  hooks.ChooseSavePath = [](void*, const char*, const char*, const char*, char* path,
                            uint32_t size) -> int32_t {
    for (uint32_t i = 0; i < size; ++i) path[i] = 'x';  // no terminator on purpose
    return 1;
  };
  hooks.AnsiCodePage = "CP1252";
  SetHostHooks(&hooks);
  EXPECT_TRUE(tolvarex::host::AskYesNo("Update?"));
  // The hook fills the whole buffer with no terminator, yet the result has exactly one character
  // fewer than the buffer, so the copy is capped there.
  EXPECT_EQ(tolvarex::host::ChooseSavePath("d", "*.avj", "avj")->size(), TVX_PATH_TEXT_SIZE - 1u);
  EXPECT_EQ(tolvarex::host::AnsiCodePage(), "CP1252");
  // Clears the hooks so that later tests in the same process get the defaults again.
  SetHostHooks(nullptr);
}

}  // namespace
