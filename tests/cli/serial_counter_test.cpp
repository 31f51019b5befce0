// The serial counter file: no number handed out twice, however many takers at once, and a
// damaged file refused rather than guessed at.
#include "serial_counter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace tolvarex::cli {
namespace {

namespace fs = std::filesystem;

class SerialCounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tvx-counter-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "serial.counter").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

TEST_F(SerialCounterTest, ReturnedNumbersComeBackLowestFirstAndSpentOnesNever) {
  SerialCounter counter(path_);
  std::string error;
  EXPECT_EQ(counter.Take(500, &error), 500u);
  EXPECT_EQ(counter.Take(0, &error), 501u) << "an existing counter ignores the first number";
  EXPECT_EQ(counter.Take(0, &error), 502u);
  EXPECT_TRUE(counter.Give(502, &error));
  EXPECT_TRUE(counter.Spend(501, &error));
  EXPECT_TRUE(counter.Give(500, &error));
  EXPECT_FALSE(counter.Give(500, &error)) << "returned twice";
  EXPECT_FALSE(counter.Give(501, &error)) << "a spent number cannot come back";
  EXPECT_FALSE(counter.Give(503, &error)) << "never handed out";
  EXPECT_EQ(counter.Take(0, &error), 500u);
  EXPECT_EQ(counter.Take(0, &error), 502u);
  EXPECT_EQ(counter.Take(0, &error), 503u);
  const auto state = counter.Read(&error);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->next, 504u);
  EXPECT_TRUE(state->returned.empty());
  EXPECT_EQ(state->spent, std::vector<uint32_t>{501});
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(SerialCounterTest, DamagedOrTamperedFilesAreRefused) {
  const char* texts[] = {
      "",                                       // emptied
      "next=12\nreturned=\n",                   // cut short
      "next=12x\nreturned=\nspent=\n",          // not a number
      "next=12\nreturned=3,,4\nspent=\n",       // empty item
      "next=12\nreturned=12\nspent=\n",         // returned but never handed out
      "next=4294967297\nreturned=\nspent=\n",   // past the pool
      "next=12\nnext=13\nreturned=\nspent=\n",  // repeated key
      "next=12\nreturned=\nspent=\nother=1\n",  // unknown key
  };
  for (const char* text : texts) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    SerialCounter counter(path_);
    std::string error;
    EXPECT_FALSE(counter.Take(0, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Lists that contradict each other would give one number to two chips: refused, saying which
// contradiction, and the file is left as it was for whoever mends it.
TEST_F(SerialCounterTest, ContradictoryListsAreRefusedAndNamed) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"next=5\nreturned=3,3\nspent=\n", "twice in returned"},
      {"next=5\nreturned=\nspent=2,1,2\n", "twice in spent"},
      {"next=5\nreturned=1,5\nspent=\n", "returned number 5 was never handed out"},
      {"next=5\nreturned=\nspent=9\n", "spent number 9 was never handed out"},
      {"next=5\nreturned=1,3\nspent=3\n", "number 3 is both returned and spent"},
  };
  for (const auto& c : cases) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.text;
    SerialCounter counter(path_);
    std::string error;
    EXPECT_FALSE(counter.Take(0, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(counter.Give(1, &error)) << c.text;
    EXPECT_FALSE(counter.Spend(1, &error)) << c.text;
    std::ifstream in(path_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    EXPECT_FALSE(SerialCounter::Parse(c.text)) << c.text;
  }
  const CounterState state{7, {2, 5}, {3}};
  EXPECT_EQ(SerialCounter::Format(state), "next=7\nreturned=2,5\nspent=3\n");
  const auto back = SerialCounter::Parse(SerialCounter::Format(state));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->returned, state.returned);
}

TEST_F(SerialCounterTest, TheLastNumberIsHandedOutOnceAndThenThePoolIsEmpty) {
  std::ofstream(path_, std::ios::binary) << "next=4294967295\nreturned=\nspent=\n";
  SerialCounter counter(path_);
  std::string error;
  EXPECT_EQ(counter.Take(0, &error), 0xFFFFFFFFu);
  EXPECT_FALSE(counter.Take(0, &error));
  EXPECT_NE(error.find("every serial number"), std::string::npos) << error;
}

TEST_F(SerialCounterTest, ConcurrentTakersNeverShareANumber) {
  constexpr int kThreads = 6;
  constexpr int kEach = 40;
  std::vector<std::vector<uint32_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has its own counter object and so its own lock descriptor, as processes do.
      SerialCounter counter(path_);
      for (int i = 0; i < kEach; ++i) {
        std::string error;
        const auto n = counter.Take(1000, &error);
        if (n) taken[t].push_back(*n);
        // Every third one fails before writing and comes back for someone else.
        if (n && i % 3 == 0) {
          counter.Give(*n, &error);
          taken[t].pop_back();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::multiset<uint32_t> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  const std::set<uint32_t> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size()) << "a number was kept by two takers";
  SerialCounter counter(path_);
  std::string error;
  const auto state = counter.Read(&error);
  ASSERT_TRUE(state) << error;
  // Kept plus still returned is every number handed out, each once.
  std::set<uint32_t> accounted = distinct;
  for (uint32_t n : state->returned) EXPECT_TRUE(accounted.insert(n).second) << n;
  EXPECT_EQ(accounted.size(), state->next - 1000);
  EXPECT_EQ(*accounted.begin(), 1000u);
  EXPECT_EQ(*accounted.rbegin(), state->next - 1);
}

}  // namespace
}  // namespace tolvarex::cli
