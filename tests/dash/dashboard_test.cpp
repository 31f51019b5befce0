// tolvarex serve apart from the browser: what a request may ask, what it is told when the source
// fails, when the source is asked again, and what the HTTP side lets through.
#include "dash/dashboard.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "dash/dash_texts.h"
#include "dash/http_front.h"

namespace tolvarex::dash {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Rows as a source hands them over, and how often it was asked.
struct FakeSource final : DashSource {
  // Id that NewestId hands back. Raising it is how a test makes the dashboard see a new row.
  int64_t newest = 1;
  // When set, NewestId fails with an error text holding connection details and a statement. This
  // lets a test check which of them reach the answer and which reach only the log.
  bool fail = false;
  // Counts Summarize calls, so a test can tell a cached answer from a fresh query.
  int summaries = 0;
  record::RecordSummary summary;
  // Copy of the last window asked for, used to check the times the dashboard derived from its
  // clock.
  record::SummaryWindow lastWindow;

  [[nodiscard]] std::string Kind() const override { return "line"; }
  bool NewestId(int64_t* id, std::string* error) override {
    // The id is still written on failure; only the return value tells the caller it failed.
    if (fail) *error = "host=db.example password=hunter2: SELECT failed";
    *id = newest;
    return !fail;
  }
  bool Summarize(const record::SummaryWindow& window, record::RecordSummary* out,
                 std::string*) override {
    ++summaries;
    lastWindow = window;
    *out = summary;
    return true;
  }
  bool RecentFailures(const std::string&, int limit, std::vector<record::FailureRow>* rows,
                      std::string*) override {
    // Hands back exactly limit rows, all with the same code, so the size of "failures" in an
    // answer shows the limit the dashboard passed on.
    rows->assign(static_cast<size_t>(limit), record::FailureRow{});
    for (auto& r : *rows) r.resultCode = 102;
    return true;
  }
  bool StationStates(const std::string&, std::vector<record::StationState>*,
                     std::string*) override {
    return true;
  }
  bool SeriesStates(std::vector<record::SeriesState>*, std::string*) override { return true; }
};

// 2026-12-17T10:20:30.000Z
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 10h + 20min + 30s;

struct Fixture {
  // Plain pointer into the source the dashboard owns; it stays valid as long as dashboard lives.
  FakeSource* source = nullptr;
  std::vector<std::string> logged;
  std::unique_ptr<Dashboard> dashboard;
  // The log lambda captures this, so a Fixture must stay where it was built. The clock always
  // returns kNow, which makes every derived window time predictable.
  Fixture() {
    auto owned = std::make_unique<FakeSource>();
    source = owned.get();
    dashboard = std::make_unique<Dashboard>(
        std::move(owned), [this](const std::string& text) { logged.push_back(text); },
        [] { return kNow; });
  }
  // Looks query parameters up in params, giving nullopt for any name not given, and passes an
  // empty string as the last argument.
  Answer Get(const std::string& path, const std::map<std::string, std::string>& params = {}) {
    return dashboard->Get(
        path,
        [&](const std::string& name) -> std::optional<std::string> {
          const auto it = params.find(name);
          if (it == params.end()) return std::nullopt;
          return it->second;
        },
        "");
  }
};

TEST(DashboardTest, SummaryWindowsHoursAndStationTotals) {
  Fixture f;
  // Writers are grouped by station. Station A's two writers add up to hour {1,2}+{4,0}={5,2} and
  // shift {10,3}+{5,1}={15,4}, which the first station entry must show as passed and failed.
  f.source->summary.writers = {{"A", "W1", "/dev/hidraw1", {1, 2}, {10, 3}},
                               {"A", "W2", "/dev/hidraw2", {4, 0}, {5, 1}},
                               {"B", "W3", "/dev/hidraw3", {0, 0}, {7, 0}}};
  f.source->summary.hours = {{"2026-12-16T11", {3, 1}}, {"2026-12-17T10", {9, 2}}};
  // With now at 10:20:30, the hour window starts one hour back at 09:20:30 and a 12-hour shift at
  // 22:20:30 the day before. The day window starts at the top of the hour 23 hours before the
  // current one, so 24 whole hours end with the current hour.
  const Answer a = f.Get("/api/summary", {{"shift", "12"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(f.source->lastWindow.hourSince, "2026-12-17T09:20:30.000Z");
  EXPECT_EQ(f.source->lastWindow.shiftSince, "2026-12-16T22:20:30.000Z");
  EXPECT_EQ(f.source->lastWindow.daySince, "2026-12-16T11:00:00.000Z");
  const json j = json::parse(a.body);
  EXPECT_EQ(j["shift_hours"], 12);
  // Three writers but only two stations, A and B.
  ASSERT_EQ(j["stations"].size(), 2u);
  EXPECT_EQ(j["stations"][0], (json{{"station", "A"},
                                    {"hour", {{"passed", 5}, {"failed", 2}}},
                                    {"shift", {{"passed", 15}, {"failed", 4}}}}));
  EXPECT_EQ(j["stations"][1]["shift"]["passed"], 7);
  // Every one of the 24 hours is there, the first and the current one holding their rows.
  ASSERT_EQ(j["per_hour"].size(), 24u);
  // Index 0 is the oldest hour and index 23 the current one. Hours with no row, such as index 12,
  // come out as zeros.
  EXPECT_EQ(j["per_hour"][0],
            (json{{"hour", "2026-12-16T11:00:00.000Z"}, {"passed", 3}, {"failed", 1}}));
  EXPECT_EQ(j["per_hour"][23],
            (json{{"hour", "2026-12-17T10:00:00.000Z"}, {"passed", 9}, {"failed", 2}}));
  EXPECT_EQ(j["per_hour"][12]["passed"], 0);
}

TEST(DashboardTest, AsksTheSourceAgainOnlyForANewRow) {
  Fixture f;
  ASSERT_EQ(f.Get("/api/summary").status, 200);
  // The second identical request is served without another Summarize, because the newest id has
  // not changed.
  ASSERT_EQ(f.Get("/api/summary").status, 200);
  EXPECT_EQ(f.source->summaries, 1);
  f.source->newest = 2;
  std::this_thread::sleep_for(300ms);  // past the interval the newest row is looked for
  const Answer a = f.Get("/api/summary");
  EXPECT_EQ(f.source->summaries, 2);
  // The marker carries the newest id that caused the refresh.
  EXPECT_EQ(json::parse(a.body)["marker"], "2");
  // Another shift is another answer.
  ASSERT_EQ(f.Get("/api/summary", {{"shift", "4"}}).status, 200);
  // A shift of 4 is cached apart from the default shift, so it costs one more query.
  EXPECT_EQ(f.source->summaries, 3);
}

TEST(DashboardTest, RefusesAnythingOutsideItsBounds) {
  Fixture f;
  struct Case {
    const char* path;
    const char* name;
    const char* value;
    int status;
  };
  // Shift must be a whole number from 1 to 24 and limit at most 100, written in digits only. A
  // value with extra text, a sign or an exponent is refused rather than partly read. Unknown
  // paths, dot segments included, get 404.
  for (const Case& c :
       {Case{"/api/summary", "shift", "0", 400}, Case{"/api/summary", "shift", "25", 400},
        Case{"/api/summary", "shift", "8 OR 1=1", 400}, Case{"/api/summary", "shift", "-3", 400},
        Case{"/api/summary", "shift", "24", 200}, Case{"/api/failures", "limit", "101", 400},
        Case{"/api/failures", "limit", "1e3", 400}, Case{"/api/failures", "limit", "100", 200},
        Case{"/api/nothing", "x", "1", 404}, Case{"/../etc/passwd", "x", "1", 404}}) {
    const Answer a = f.Get(c.path, {{c.name, c.value}});
    EXPECT_EQ(a.status, c.status) << c.path << "?" << c.name << "=" << c.value;
    // Every answer, refusals included, is labelled as JSON.
    EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
  }
  // The fake fills as many rows as it is asked for, so 100 entries show the limit went through
  // unchanged.
  EXPECT_EQ(json::parse(f.Get("/api/failures", {{"limit", "100"}}).body)["failures"].size(), 100u);
}

TEST(DashboardTest, ASourceThatFailsIsNamedWithoutItsDetails) {
  Fixture f;
  f.source->fail = true;
  // NewestId fails first, so the request ends before any summary is asked for.
  const Answer a = f.Get("/api/summary");
  EXPECT_EQ(a.status, 503);
  // The body names only the kind of source, taken from Kind(), and none of the error text.
  EXPECT_EQ(json::parse(a.body), (json{{"error", "the line server does not answer"}}));
  ASSERT_EQ(f.logged.size(), 1u);  // the console is told what happened
  // The full error text, statement included, goes to the log only.
  EXPECT_NE(f.logged[0].find("SELECT"), std::string::npos);
  f.source->fail = false;
  // No failed state is kept: once the source answers again, the next request succeeds.
  EXPECT_EQ(f.Get("/api/summary").status, 200);
}

TEST(DashboardTest, FailureReasonsFollowTheResultCodes) {
  // Each result code maps to a named reason; a code outside the table, such as 250, falls to
  // "other".
  const std::pair<int32_t, std::string_view> cases[] = {
      {102, "chip"},      {123, "chip"},     {103, "link"}, {108, "link"},
      {105, "writer"},    {124, "writer"},   {114, "file"}, {119, "file"},
      {113, "cancelled"}, {1137, "crashed"}, {250, "other"}};
  for (const auto& [code, reason] : cases) EXPECT_EQ(FailureReason(code), reason) << code;
}

TEST(DashboardTest, TextsFollowTheBrowsersLanguage) {
  // The cases show a zh tag winning only when it is weighted above every English tag, whatever
  // other languages come first, with letter case ignored. An empty header means English.
  const std::pair<const char*, bool> cases[] = {{"", false},
                                                {"zh-CN,zh;q=0.9,en;q=0.8", true},
                                                {"en-US,en;q=0.9,zh-CN;q=0.8", false},
                                                {"de-DE,zh-TW;q=0.5", true},
                                                {"fr, en;q=0.2, zh;q=0.7", true},
                                                {"ZH-cn", true}};
  for (const auto& [header, chinese] : cases) EXPECT_EQ(WantsChinese(header), chinese) << header;
  // TextsJson chooses its texts by the same language header.
  EXPECT_EQ(json::parse(TextsJson("zh-CN"))["texts"]["passed"], "通过");
  EXPECT_EQ(json::parse(TextsJson("en"))["texts"]["passed"], "Passed");
}

TEST(HttpFrontTest, ListenAddressesAndWhoCanReachThem) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
    bool loopback;
  };
  for (const Case& c :
       {Case{"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
        Case{":9000", true, "127.0.0.1", 9000, true}, Case{"[::1]:80", true, "::1", 80, true},
        Case{"localhost:0", true, "localhost", 0, true},
        Case{"127.8.9.10:1", true, "127.8.9.10", 1, true},
        Case{"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
        Case{"192.168.1.5:8080", true, "192.168.1.5", 8080, false},
        Case{"127.0.0.1.evil.com:80", true, "127.0.0.1.evil.com", 80, false},
        Case{"[::]:80", true, "::", 80, false}, Case{"8080", false, "", 0, false},
        Case{"127.0.0.1:70000", false, "", 0, false}, Case{"127.0.0.1:80x", false, "", 0, false}}) {
    std::string error;
    const auto parsed = ParseListen(c.text, &error);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text << ": " << error;
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, c.host) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
    EXPECT_EQ(IsLoopback(parsed->host), c.loopback) << c.text;
  }
}

TEST(HttpFrontTest, TokenInAnyAcceptedForm) {
  const std::string token = "s3cret-token-0123456789";
  // "Basic " + base64("anyone:s3cret-token-0123456789") and of a wrong password.
  const std::string basicRight = "Basic YW55b25lOnMzY3JldC10b2tlbi0wMTIzNDU2Nzg5";
  const std::string basicWrong = "Basic YW55b25lOnMzY3JldA==";
  // Bearer needs the exact scheme case and exactly the whole token. Basic accepts any user name
  // when the password equals the token, and text that does not decode is refused.
  const std::pair<std::string, bool> cases[] = {{"Bearer " + token, true},
                                                {"Bearer " + token + "x", false},
                                                {"Bearer " + token.substr(1), false},
                                                {"bearer " + token, false},
                                                {token, false},
                                                {"", false},
                                                {basicRight, true},
                                                {basicWrong, false},
                                                {"Basic !!!", false}};
  for (const auto& [header, ok] : cases) EXPECT_EQ(Authorized(header, token), ok) << header;
}

// The real server on a free loopback port, asked as a browser or a script would.
TEST(HttpFrontTest, AnswersOnlyWithTheTokenAndOnlyToReads) {
  auto owned = std::make_unique<FakeSource>();
  // Only a source and a null log function are passed; this test exercises the HTTP layer.
  Dashboard dashboard(std::move(owned), nullptr);
  const std::string token = "0123456789abcdef-token";
  HttpFront front(dashboard, token);
  std::string error;
  // Port 0 lets the system choose a free port, which is read back with Port().
  ASSERT_TRUE(front.Bind({"127.0.0.1", 0}, &error)) << error;
  // Run blocks until Stop, so it serves on its own thread, joined at the end.
  std::thread serving([&] { front.Run(); });
  httplib::Client client("127.0.0.1", front.Port());

  auto refused = client.Get("/api/summary");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // The Basic challenge lets a browser prompt for the credentials.
  EXPECT_NE(refused->get_header_value("WWW-Authenticate").find("Basic"), std::string::npos);
  EXPECT_EQ(client.Get("/")->status, 401);  // the page itself too

  const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
  auto page = client.Get("/", bearer);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  const std::string policy = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
  // Scripts may come only from the page's own origin, with no inline scripts.
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(client.Get("/api/summary?shift=9", bearer)->status, 200);

  // Only reads are answered, so a POST carrying a valid token still gets 405.
  auto post = client.Post("/api/summary", bearer, "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  // A body beyond the bound is refused before anything reads it.
  auto big = client.Post("/api/summary", bearer, std::string(64 * 1024, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  // A URI of 20000 digits is refused by its length before any shift bound is checked.
  auto longUri = client.Get(("/api/summary?shift=" + std::string(20000, '1')).c_str(), bearer);
  ASSERT_TRUE(longUri);
  EXPECT_EQ(longUri->status, 414);

  // Stop must come before join, or join would wait on Run for ever.
  front.Stop();
  serving.join();
}

}  // namespace
}  // namespace tolvarex::dash
