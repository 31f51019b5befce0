// The update check against a real HTTP server on 127.0.0.1: the About and update dialog, the
// check at start, the download page and the settings file.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "about_dlg.h"
#include "language_texts.h"
#include "settings_file.h"
#include "tolvarex_ap_dlg.h"
#include "ui_services.h"
#include "update_check.h"
#include "version_check.h"
#include "version_server.h"
#include "window_driver.h"

using tolvarex::app::CAboutDlg;
using tolvarex::app::CheckOutcome;
using tolvarex::app::PublishedVersion;
using tolvarex::app::StartUpUpdateCheck;
using tolvarex::app::UpdateEnvironment;

namespace {

// These are the English texts the check shows for each outcome; the cases compare the dialog's
// label against them word for word.
const QString kLatest = QStringLiteral("Already the latest version !");
const QString kServerError = QStringLiteral("Server information error !");
const QString kNoServer = QStringLiteral("Can't connect server !");
// This text is shown when no server is configured, and it names the section and key to add.
const QString kNoServerSet = QStringLiteral(
    "No update server set: add UpdateServer=http://... to section [Setting] of Setting.ini !");
const QString kServerNotWeb = QStringLiteral(
    "UpdateServer in section [Setting] of Setting.ini is no http or https address !");
const QString kCannotWrite =
    QStringLiteral("Can't write tools_version.ini in the working folder !");

QString NewVersion(const QString& version) {
  return QStringLiteral("Have new version(v%1)\n Please click Download to update").arg(version);
}

QByteArray VersionFile(const QByteArray& version, const QByteArray& url) {
  QByteArray file = "; published\r\n[Tolvarex]\r\n";
  if (!version.isNull()) file += "Version=" + version + "\r\n";
  if (!url.isNull()) file += "URL=" + url + "\r\n";
  return file;
}

// Fills size bytes from a fixed-seed linear congruential sequence, keeping bits 24 to 31 of each
// state. Every run therefore sends the same bytes, and the cases expect them to read as no version
// at all.
QByteArray Noise(int size) {
  QByteArray bytes(size, '\0');
  uint32_t x = 12345;
  for (char& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Control 1217 is the dialog's label that holds the check's message.
QString MessageOf(const QDialog& dialog) { return Find<QLabel>(dialog, 1217)->text(); }

// The window's check at start, or none when the settings asked for none.
StartUpUpdateCheck* CheckOf(const QWidget& window) {
  return window.findChild<StartUpUpdateCheck*>();
}
bool CheckDone(const QWidget& window) {
  const StartUpUpdateCheck* check = CheckOf(window);
  // A window without a check object counts as done, so the cases whose settings start no check
  // pass QTRY_VERIFY at once.
  return check == nullptr || check->CurrentStage() == StartUpUpdateCheck::Stage::kDone;
}

}  // namespace

// Each case runs in a fresh temporary working folder with its own VersionServer on a local port.
// The user configuration folder is one temporary folder for the whole run. No browser is started:
// the environment's openUrl only records URLs in opened_.
class UpdateTest : public QObject {
  Q_OBJECT

 private:
  // XDG_CONFIG_HOME points here for the whole run, so UserSettings() resolves inside this folder.
  QTemporaryDir config_;
  QString previousDir_;
  std::unique_ptr<QTemporaryDir> work_;
  std::unique_ptr<VersionServer> server_;
  // This holds every URL the code under test asked to open, in order; init clears it.
  QList<QUrl> opened_;

  // The per-user Setting.ini is read or written when the working folder has none of its own, as
  // checkBoxWritesUpdateTipsAtOnce shows.
  static QString UserSettings() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/Setting.ini";
  }
  // The check writes what it downloads under this name in the working folder (see
  // unwritableLocalCopyIsSaidAsSuch). Most cases assert that it is gone once the check ends.
  static bool LocalCopyExists() { return QFile::exists(QStringLiteral("tools_version.ini")); }

  // openUrl records the URL and reports success. The 5000 ms timeout is the one that cases such as
  // silentServerEndsAtTheTimeOut shorten.
  UpdateEnvironment Environment(std::optional<QString> server) {
    UpdateEnvironment environment;
    environment.server = std::move(server);
    environment.openUrl = [this](const QUrl& url) {
      opened_ << url;
      return true;
    };
    environment.timeout = std::chrono::milliseconds(5000);
    return environment;
  }
  // Points the check at this case's own server.
  UpdateEnvironment Environment() { return Environment(server_->Base()); }

  // Sets what the server sends on the next request; mode chooses how it sends it, and kServe is a
  // plain complete answer.
  void Serve(const QByteArray& body, VersionServer::Mode mode = VersionServer::Mode::kServe) {
    server_->body = body;
    server_->mode = mode;
  }

  // The main window as the program starts it: built, then shown; its check runs after that.
  static std::unique_ptr<CTolvarex_APDlg> Start(tolvarex::app::UiServices& ui,
                                                const UpdateEnvironment& environment) {
    auto window = std::make_unique<CTolvarex_APDlg>(ui, nullptr, &GetBodyInfo, environment);
    // The start-up check may begin only after show(); startUpCheck waits before showing to prove
    // that nothing is asked earlier.
    window->show();
    return window;
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    // This is set once, before any window or dialog reads settings, so no case reads or writes the
    // real user folder.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    previousDir_ = QDir::currentPath();
  }
  // Every case in a fresh working directory, since the program works with relative paths.
  void init() {
    // A new folder per case, so that a Setting.ini or tools_version.ini one case leaves never
    // reaches the next.
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir::setCurrent(work_->path()));
    // Removes the per-user settings an earlier case wrote, since config_ outlives every case.
    QFile::remove(UserSettings());
    server_ = std::make_unique<VersionServer>();
    QVERIFY(server_->Listen());
    opened_.clear();
  }
  // The server goes first, then the old folder is made current again. This way the temporary
  // folder is no longer current when it is deleted.
  void cleanup() {
    server_.reset();
    QDir::setCurrent(previousDir_);
    work_.reset();
  }

  void decisionsOnVersionTexts_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("askAtStart");
    const int latest = static_cast<int>(CheckOutcome::kLatest);
    const int fresh = static_cast<int>(CheckOutcome::kNewVersion);
    const int bad = static_cast<int>(CheckOutcome::kServerInfoError);
    QTest::newRow("same") << "1.1.0.0"
                          << "http://h/" << latest << false;
    QTest::newRow("extra zero") << "1.1.0.00"
                                << "http://h/" << fresh << true;
    QTest::newRow("newer") << "1.1.0.1"
                           << "http://h/" << fresh << true;
    QTest::newRow("older") << "1.0.0.0"
                           << "http://h/" << fresh << true;
    QTest::newRow("any text") << "beta"
                              << "http://h/" << fresh << true;
    QTest::newRow("blank around") << " 1.1.0.0"
                                  << "http://h/" << fresh << true;
    QTest::newRow("no version") << "Fail"
                                << "http://h/" << bad << false;
    // A new version without a usable URL is classified as new, but the start-up question is not
    // asked for it.
    QTest::newRow("no url") << "1.2.0.0"
                            << "Fail" << fresh << false;
    QTest::newRow("nothing") << "Fail"
                             << "Fail" << bad << false;
  }
  // ClassifyCheck decides the dialog's message, and ShouldOfferAtStartUp decides whether the
  // start-up question is asked. Per the rows, the question is asked exactly when the outcome is
  // new and a URL is present.
  void decisionsOnVersionTexts() {
    QFETCH(QString, version);
    QFETCH(QString, url);
    QFETCH(int, outcome);
    QFETCH(bool, askAtStart);
    const PublishedVersion published{version.toStdString(), url.toStdString()};
    QCOMPARE(static_cast<int>(tolvarex::app::ClassifyCheck(published, "1.1.0.0")), outcome);
    QCOMPARE(tolvarex::app::ShouldOfferAtStartUp(published, "1.1.0.0"), askAtStart);
  }

  void localVersionText() {
    QCOMPARE(tolvarex::app::VersionText(0x01010000u), std::string("1.1.0.0"));
    QCOMPARE(tolvarex::app::VersionText(0xFFFEFD0Au), std::string("255.254.253.10"));
    QCOMPARE(tolvarex::app::LocalVersionText(), std::string("1.1.0.0"));
  }

  // Only http or https, in any letter case and with a host, are accepted. Other schemes, plain
  // paths, "http:" with no host, the "Fail" marker and an empty text are refused.
  void onlyWebAddressesCount_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    QTest::newRow("http") << "http://example.com/download" << true;
    QTest::newRow("https upper case") << "HTTPS://Example.com:8443/a?b=c" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("program path") << "/usr/bin/xterm" << false;
    QTest::newRow("ftp") << "ftp://example.com/x" << false;
    QTest::newRow("mailto") << "mailto:a@example.com" << false;
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("scheme only") << "http:" << false;
    QTest::newRow("missing key") << "Fail" << false;
    QTest::newRow("empty") << "" << false;
  }
  void onlyWebAddressesCount() {
    QFETCH(QString, address);
    QFETCH(bool, web);
    QCOMPARE(tolvarex::app::IsWebAddress(address), web);
    // OpenDownloadPage must accept exactly what IsWebAddress accepts, and it calls openUrl once
    // only for those addresses.
    QCOMPARE(tolvarex::app::OpenDownloadPage(Environment(), address), web);
    QCOMPARE(opened_.size(), web ? 1 : 0);
    if (web) QCOMPARE(opened_.first(), QUrl(address));
  }

  void versionFileAddress() {
    // VersionFileUrl joins the base with a fixed path to tools_version.ini. A trailing slash on
    // the base still gives a single slash, and surrounding blanks are trimmed, as the mirror case
    // shows.
    QCOMPARE(tolvarex::app::VersionFileUrl("http://127.0.0.1:8080/")->toString(),
             QStringLiteral("http://127.0.0.1:8080/upload/media/8051/Tools/tools_version.ini"));
    QCOMPARE(tolvarex::app::VersionFileUrl(" https://h/mirror ")->toString(),
             QStringLiteral("https://h/mirror/upload/media/8051/Tools/tools_version.ini"));
    // An empty base, a file URL, a host without a scheme and a javascript: address all give no
    // URL, and so no request.
    for (const char* base : {"", "file:///tmp", "127.0.0.1", "javascript:x"}) {
      QVERIFY2(!tolvarex::app::VersionFileUrl(base), base);
    }
  }

  // ReadVersionFile keeps at most 255 characters of a value and ends a value at its first NUL. A
  // file that is not in ini form reads as "Fail".
  void versionFileValuesAreCut() {
    const QByteArray longVersion(10000, '7');
    QByteArray nul("1.2.3.4");
    nul.append('\0').append("tail");
    WriteFile("long.ini", VersionFile(longVersion, "http://h/" + QByteArray(10000, 'u')));
    const PublishedVersion cut = tolvarex::app::ReadVersionFile("long.ini");
    QCOMPARE(cut.version, std::string(255, '7'));
    QCOMPARE(cut.url.size(), size_t{255});
    WriteFile("nul.ini", VersionFile(nul, QByteArray()));
    const PublishedVersion atNul = tolvarex::app::ReadVersionFile("nul.ini");
    QCOMPARE(atNul.version, std::string("1.2.3.4"));
    // The NUL file was written with a null url, so its URL key is missing and reads as "Fail".
    QCOMPARE(atNul.url, std::string("Fail"));
    WriteFile("noise.ini", Noise(4096));
    QCOMPARE(tolvarex::app::ReadVersionFile("noise.ini").version, std::string("Fail"));
  }

  // Each row gives what the server sends and how, the HTTP status line, then the expected message,
  // Download's state and the address the dialog leaves. Answers over the size cap fail as server
  // information errors. Errors of status or transport read as no connection.
  void dialogCheck_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("downloadEnabled");
    QTest::addColumn<QString>("address");
    const int serve = static_cast<int>(VersionServer::Mode::kServe);
    const int unsized = static_cast<int>(VersionServer::Mode::kServeUnsized);
    const int drop = static_cast<int>(VersionServer::Mode::kDropMidAnswer);
    const QByteArray ok = "200 OK";
    QTest::newRow("same version") << VersionFile("1.1.0.0", "http://d/") << serve << ok << kLatest
                                  << false << "http://d/";
    QTest::newRow("extra zero is new") << VersionFile("1.1.0.00", "http://d/") << serve << ok
                                       << NewVersion("1.1.0.00") << true << "http://d/";
    QTest::newRow("older is new") << VersionFile("1.0.0.0", QByteArray()) << serve << ok
                                  << NewVersion("1.0.0.0") << true << "Fail";
    QTest::newRow("no version") << VersionFile(QByteArray(), "http://d/") << serve << ok
                                << kServerError << false << "http://d/";
    QTest::newRow("empty answer") << QByteArray("") << serve << ok << kServerError << false
                                  << "Fail";
    QTest::newRow("binary") << Noise(3000) << serve << ok << kServerError << false << "Fail";
    // Oversized answers leave the address empty, while a small but unusable file leaves "Fail".
    QTest::newRow("huge, announced")
        << QByteArray(1 << 20, 'x') << serve << ok << kServerError << false << "";
    QTest::newRow("huge, only announced") << VersionFile("1.2.0.0", "http://d/")
                                          << static_cast<int>(VersionServer::Mode::kOverAnnounced)
                                          << ok << kServerError << false << "";
    // With no size announced, the cap is met while reading. The file plus 1 MiB of ';' fails, but
    // the file plus 60000 of them in the next row passes.
    QTest::newRow("huge, streamed")
        << VersionFile("1.2.0.0", "http://d/") + QByteArray(1 << 20, ';') << unsized << ok
        << kServerError << false << "";
    QTest::newRow("just under the cap")
        << VersionFile("1.2.0.0", "http://d/") + QByteArray(60000, ';') << unsized << ok
        << NewVersion("1.2.0.0") << true << "http://d/";
    QTest::newRow("10000-character values")
        << VersionFile(QByteArray(10000, '9'), "http://d/" + QByteArray(10000, 'u')) << serve << ok
        << NewVersion(QString(255, '9')) << true << "http://d/" + QString(246, 'u');
    // Markup in the version must appear literally; dialogCheck also asserts the label's PlainText
    // format.
    QTest::newRow("markup is shown as text") << VersionFile("<b>2</b>", "http://d/") << serve << ok
                                             << NewVersion("<b>2</b>") << true << "http://d/";
    // A 404 whose body is a valid file still counts as no connection, not as bad server
    // information.
    QTest::newRow("not found") << VersionFile("1.2.0.0", "http://d/") << serve
                               << QByteArray("404 Not Found") << kNoServer << false << "";
    QTest::newRow("dropped mid-answer")
        << VersionFile("1.2.0.0", "http://d/") + QByteArray(20000, ';') << drop << ok << kNoServer
        << false << "";
  }
  // The dialog must empty the address it is handed and start with Download (1218) disabled.
  // Clicking Check (1216) returns only once the outcome is shown, so the comparisons below see the
  // final state.
  void dialogCheck() {
    const int unsized = static_cast<int>(VersionServer::Mode::kServeUnsized);
    const int drop = static_cast<int>(VersionServer::Mode::kDropMidAnswer);
    QFETCH(QByteArray, body);
    QFETCH(int, mode);
    QFETCH(QByteArray, status);
    QFETCH(QString, message);
    QFETCH(bool, downloadEnabled);
    QFETCH(QString, address);
    Serve(body, static_cast<VersionServer::Mode>(mode));
    server_->status = status;
    int32_t tips = 0;
    QString downloadAddress = QStringLiteral("left over");
    CAboutDlg dialog(nullptr, 0, tips, downloadAddress, Environment());
    QVERIFY(downloadAddress.isEmpty());
    QVERIFY(!Find<QPushButton>(dialog, 1218)->isEnabled());
    bool blockedWhileWaiting = false;
    // This runs while the server handles the request, so it sees whether the dialog was disabled
    // during the check.
    server_->onRequest = [&] { blockedWhileWaiting = !dialog.isEnabled(); };

    Find<QPushButton>(dialog, 1216)->click();

    QCOMPARE(MessageOf(dialog), message);
    QCOMPARE(Find<QLabel>(dialog, 1217)->textFormat(), Qt::PlainText);
    QCOMPARE(Find<QPushButton>(dialog, 1218)->isEnabled(), downloadEnabled);
    QCOMPARE(downloadAddress, address);
    // One check; where the server ends the answer by closing, Qt may have sent it again
    // (at most three times more), which changes nothing the operator sees.
    const int resends = mode == unsized || mode == drop ? 3 : 0;
    QVERIFY2(server_->requests >= 1 && server_->requests <= 1 + resends,
             qPrintable(QString::number(server_->requests)));
    // Every request, resends included, must ask for the one version-file path.
    QCOMPARE(server_->paths,
             QStringList(server_->requests, "/upload/media/8051/Tools/tools_version.ini"));
    QVERIFY(blockedWhileWaiting);
    QVERIFY(dialog.isEnabled());
    // No tools_version.ini remains in the working folder, and the check itself opened no page.
    QVERIFY(!LocalCopyExists());
    QVERIFY(opened_.isEmpty());
  }

  // Once a new version is found, Download opens the URL only if it is a web address. Otherwise
  // nothing opens, and the message turns into the server-information error.
  void downloadButtonOpensOnlyWebPages_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no URL") << QByteArray() << false;
    QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QByteArray("javascript:alert(document.cookie)") << false;
    QTest::newRow("local program") << QByteArray("/usr/bin/xterm") << false;
    QTest::newRow("https") << QByteArray("https://example.com/get?v=2") << true;
  }
  void downloadButtonOpensOnlyWebPages() {
    QFETCH(QByteArray, url);
    QFETCH(bool, opens);
    Serve(VersionFile("1.2.0.0", url));
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, 0, tips, address, Environment());
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), NewVersion("1.2.0.0"));
    QVERIFY(Find<QPushButton>(dialog, 1218)->isEnabled());
    Find<QPushButton>(dialog, 1218)->click();
    if (opens) {
      QCOMPARE(opened_, QList<QUrl>{QUrl(QString::fromLatin1(url))});
      QCOMPARE(MessageOf(dialog), NewVersion("1.2.0.0"));
    } else {
      QVERIFY(opened_.isEmpty());
      QCOMPARE(MessageOf(dialog), kServerError);
    }
    QVERIFY(!LocalCopyExists());
  }

  void noServerToReach() {
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    // Closing frees the port again, so connecting there is refused instead of reaching a server.
    probe.close();
    // No setting at all, a setting that is no web address, and a closed port: each said as it
    // is, the first two naming the setting to change.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, kNoServerSet},
        {QStringLiteral("  "), kNoServerSet},
        {QStringLiteral("file:///etc"), kServerNotWeb},
        {closed, kNoServer},
    };
    // A fresh dialog per case, so nothing one case leaves in the message or the Download button
    // reaches the next.
    for (const auto& [server, message] : cases) {
      int32_t tips = 0;
      QString address;
      CAboutDlg dialog(nullptr, 0, tips, address, Environment(server));
      Find<QPushButton>(dialog, 1216)->click();
      QCOMPARE(MessageOf(dialog), message);
      QVERIFY(!Find<QPushButton>(dialog, 1218)->isEnabled());
      QVERIFY(dialog.isEnabled());
    }
    // None of the four cases reached this case's own server.
    QCOMPARE(server_->requests, 0);
  }

  // kSilent takes the request and never answers, so only the 300 ms timeout ends the wait. The
  // 4000 ms bound shows the 5000 ms default was not used.
  void silentServerEndsAtTheTimeOut() {
    Serve(VersionFile("1.2.0.0", "http://d/"), VersionServer::Mode::kSilent);
    UpdateEnvironment environment = Environment();
    environment.timeout = std::chrono::milliseconds(300);
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, 0, tips, address, environment);
    QElapsedTimer clock;
    clock.start();
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), kNoServer);
    QCOMPARE(server_->requests, 1);
    // It waited for the answer, and gave up at the time-out rather than the default's 5 s.
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY(clock.elapsed() < 4000);
    QVERIFY(dialog.isEnabled());
    // The window is usable again: the next check gets its answer.
    server_->mode = VersionServer::Mode::kServe;
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), NewVersion("1.2.0.0"));
  }

  // Language 1 gives the Chinese texts, while the key name UpdateServer stays untranslated inside
  // the message.
  void noServerIsSaidInChinese() {
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, 1, tips, address, Environment(std::nullopt));
    Find<QPushButton>(dialog, 1216)->click();
    QVERIFY(MessageOf(dialog).contains(QStringLiteral("UpdateServer")));
    QVERIFY(MessageOf(dialog).startsWith(QStringLiteral("未设定更新伺服器")));
  }

  // The server answered; only the local copy could not be made.
  void unwritableLocalCopyIsSaidAsSuch() {
    Serve(VersionFile("1.2.0.0", "http://d/"));
    // A folder named tools_version.ini leaves no way to write the local copy, while the server
    // still answers normally.
    QVERIFY(QDir().mkdir(QStringLiteral("tools_version.ini")));
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, 0, tips, address, Environment());
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), kCannotWrite);
    QCOMPARE(server_->requests, 1);
    // Download stays disabled after this failure, as after the others.
    QVERIFY(!Find<QPushButton>(dialog, 1218)->isEnabled());
  }

  // Answers that could hold the window: each ends by being refused, not by the limit, except
  // the one that is merely slow, which ends at the limit.
  void hostileAnswersEndWithinTheLimit_data() {
    // Each row is judged only by its outcome. Endless headers and gzip are refused as bad server
    // information, and trickle runs into the time-out and reads as no connection.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("endless headers")
        << static_cast<int>(VersionServer::Mode::kEndlessHeaders) << kServerError;
    QTest::newRow("gzip") << static_cast<int>(VersionServer::Mode::kGzip) << kServerError;
    QTest::newRow("trickle") << static_cast<int>(VersionServer::Mode::kTrickle) << kNoServer;
  }
  void hostileAnswersEndWithinTheLimit() {
    QFETCH(int, mode);
    QFETCH(QString, message);
    Serve(VersionFile("1.2.0.0", "http://d/"), static_cast<VersionServer::Mode>(mode));
    UpdateEnvironment environment = Environment();
    environment.timeout = std::chrono::milliseconds(400);
    // A timer on the same event loop, well past the limit: a check that outran the limit
    // would let it fire first.
    bool limitPassed = false;
    // scope owns the timer, so the callback is dropped when the case ends instead of writing to a
    // variable that is gone.
    QObject scope;
    // With 400 ms as the limit, the timer fires at 1600 ms.
    QTimer::singleShot(environment.timeout * 4, &scope, [&limitPassed] { limitPassed = true; });
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, 0, tips, address, environment);
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), message);
    // Had the check outlasted 1600 ms, the timer would have fired during its wait and set
    // limitPassed.
    QVERIFY(!limitPassed);
    QVERIFY(dialog.isEnabled());
    QVERIFY(!LocalCopyExists());
  }

  // With no server in the environment, the dialog reads UpdateServer from ./Setting.ini. The slash
  // added after the base still leads to the single expected path.
  void serverFromTheSettingsFile() {
    Serve(VersionFile("1.1.0.0", "http://d/"));
    WriteFile("Setting.ini", "[Setting]\r\nUpdateServer=" + server_->Base().toUtf8() + "/\r\n");
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, 0, tips, address, Environment(std::nullopt));
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), kLatest);
    QCOMPARE(server_->paths, QStringList{"/upload/media/8051/Tools/tools_version.ini"});
  }

  // Language 0 gives English and 1 gives Chinese; dialogTexts also saves a picture of each dialog
  // as about_0.png or about_1.png.
  void dialogTexts_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("English") << 0
                             << QStringList{"Check", "Download", "Show update message when start",
                                            "Already the latest version !"};
    QTest::newRow("Chinese") << 1
                             << QStringList{"检测", "下载", "开启时提示更新", "已经是最新版本 !"};
  }
  void dialogTexts() {
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    Serve(VersionFile("1.1.0.0", "http://d/"));
    int32_t tips = 0;
    QString address;
    CAboutDlg dialog(nullptr, language, tips, address, Environment());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Update Tolvarex test"));
    QCOMPARE(Find<QLabel>(dialog, 1214)->text(), QStringLiteral("Tolvarex test v1.1.0.0"));
    QCOMPARE(Find<QPushButton>(dialog, 1216)->text(), texts[0]);
    QCOMPARE(Find<QPushButton>(dialog, 1218)->text(), texts[1]);
    QCOMPARE(Find<QCheckBox>(dialog, 1220)->text(), texts[2]);
    Find<QPushButton>(dialog, 1216)->click();
    QCOMPARE(MessageOf(dialog), texts[3]);
    const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(dialog.grab().save(folder + QStringLiteral("/about_%1.png").arg(language)));
    // CheckMessage is called directly for the three outcomes this server answer cannot produce,
    // with "2" as the version.
    const QList<CheckOutcome> others{CheckOutcome::kNewVersion, CheckOutcome::kServerInfoError,
                                     CheckOutcome::kCantConnect};
    const QStringList expected = language == 0
                                     ? QStringList{NewVersion("2"), kServerError, kNoServer}
                                     : QStringList{"有新版本(v2)\n 请点击下载进行更新",
                                                   "伺服器资讯错误 !", "无法连接伺服器 !"};
    for (int i = 0; i < others.size(); ++i) {
      QCOMPARE(tolvarex::app::CheckMessage(others[i], "2", language), expected[i]);
    }
  }

  // Each click writes the settings file at once. It changes only the UpdateTips value and keeps
  // the file's other lines and line ends as they were.
  void checkBoxWritesUpdateTipsAtOnce() {
    // Without a Setting.ini here the user's own file is read and written.
    WriteFile("other.txt", "");
    QVERIFY(QDir().mkpath(QFileInfo(UserSettings()).path()));
    WriteFile(UserSettings(), "[Setting]\nLanguage=1\nUpdateTips=1\n");
    // The 7 shows that the constructor replaces tips with the file's value.
    int32_t tips = 7;
    QString address;
    CAboutDlg dialog(nullptr, 0, tips, address, Environment());
    auto* box = Find<QCheckBox>(dialog, 1220);
    QCOMPARE(tips, 1);
    QVERIFY(box->isChecked());
    box->click();
    QCOMPARE(tips, 0);
    QCOMPARE(ReadFile(UserSettings()), QByteArray("[Setting]\nLanguage=1\nUpdateTips=0\n"));
    box->click();
    QCOMPARE(tips, 1);
    QCOMPARE(ReadFile(UserSettings()), QByteArray("[Setting]\nLanguage=1\nUpdateTips=1\n"));
    QVERIFY(!QFile::exists("Setting.ini"));

    // A Setting.ini in the working directory takes over, and is the one written.
    WriteFile("Setting.ini", "[Setting]\r\nUpdateTips=5\r\n");
    // tips is 1 from the first dialog, and the local file's 5 replaces it. Only 1 checks the box,
    // so the box starts unchecked and a click writes 1.
    CAboutDlg local(nullptr, 0, tips, address, Environment());
    QCOMPARE(tips, 5);
    QVERIFY(!Find<QCheckBox>(local, 1220)->isChecked());
    Find<QCheckBox>(local, 1220)->click();
    QCOMPARE(ReadFile("Setting.ini"), QByteArray("[Setting]\r\nUpdateTips=1\r\n"));
    QCOMPARE(ReadFile(UserSettings()), QByteArray("[Setting]\nLanguage=1\nUpdateTips=1\n"));
  }

  // SettingsFilePath prefers ./Setting.ini when it is a file, and otherwise uses the per-user
  // path. Only kWrite creates the user folder.
  void settingsFileLocation() {
    using tolvarex::app::SettingsAccess;
    using tolvarex::app::SettingsFilePath;
    const std::string user = QFile::encodeName(UserSettings()).toStdString();
    QVERIFY(QDir(QFileInfo(UserSettings()).path()).removeRecursively());
    QCOMPARE(SettingsFilePath().string(), user);
    // Reading leaves the disk as it is; only a write makes the folder.
    QVERIFY(!QFileInfo::exists(QFileInfo(UserSettings()).path()));
    QCOMPARE(SettingsFilePath(SettingsAccess::kWrite).string(), user);
    QVERIFY(QFileInfo(QFileInfo(UserSettings()).path()).isDir());
    // A folder of that name is not a settings file.
    QVERIFY(QDir().mkdir("Setting.ini"));
    QCOMPARE(SettingsFilePath().string(), user);
    QVERIFY(QDir().rmdir("Setting.ini"));
    WriteFile("Setting.ini", "");
    QCOMPARE(SettingsFilePath().string(), std::string(".//Setting.ini"));
    QCOMPARE(SettingsFilePath(SettingsAccess::kWrite).string(), std::string(".//Setting.ini"));
  }

  // The environment wins over the file; the file only fills in what the environment leaves.
  void writerVendorFromTheSettingsFile_data() {
    QTest::addColumn<QByteArray>("environment");  // null: not set
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QByteArray>("seen");  // what the library then reads; null: not set
    QTest::newRow("key, no environment")
        << QByteArray() << QByteArray("[Setting]\r\nWriterVendorId=0x1234\r\n") << true
        << QByteArray("0x1234");
    QTest::newRow("environment wins")
        << QByteArray("0x4321") << QByteArray("[Setting]\r\nWriterVendorId=0x1234\r\n") << false
        << QByteArray("0x4321");
    QTest::newRow("no key") << QByteArray() << QByteArray("[Setting]\r\nLanguage=1\r\n") << false
                            << QByteArray();
    QTest::newRow("empty key") << QByteArray() << QByteArray("[Setting]\r\nWriterVendorId=\r\n")
                               << false << QByteArray();
    QTest::newRow("other section")
        << QByteArray() << QByteArray("[Other]\r\nWriterVendorId=1234\r\n") << false
        << QByteArray();
  }
  // ApplyWriterVendorSetting copies WriterVendorId from [Setting] into TOLVAREX_WRITER_VID and
  // returns true only when it set the variable. An existing variable, a missing or empty key, or
  // the key in another section leave the environment as it was.
  void writerVendorFromTheSettingsFile() {
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, settings);
    QFETCH(bool, handedOver);
    QFETCH(QByteArray, seen);
    // The variable is cleared before and after, so no row or later case sees another's value.
    qunsetenv("TOLVAREX_WRITER_VID");
    if (!environment.isNull()) qputenv("TOLVAREX_WRITER_VID", environment);
    WriteFile("Setting.ini", settings);
    QCOMPARE(tolvarex::app::ApplyWriterVendorSetting(tolvarex::app::SettingsFilePath()),
             handedOver);
    QCOMPARE(qEnvironmentVariableIsSet("TOLVAREX_WRITER_VID"), !seen.isNull());
    QCOMPARE(qgetenv("TOLVAREX_WRITER_VID"), seen.isNull() ? QByteArray() : seen);
    qunsetenv("TOLVAREX_WRITER_VID");
  }

  // Only UpdateTips=1 makes the window ask the server; 0, 2, a missing key or no file at all make
  // no request. The question is asked only for a new version that has a URL. Yes opens the page
  // only when that URL is a web address.
  void startUpCheck_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QList<QUrl>>("opened");
    const QByteArray newer = VersionFile("1.1.0.1", "https://example.com/get");
    const QStringList asked{NewVersion("1.1.0.1")};
    const QList<QUrl> page{QUrl("https://example.com/get")};
    QTest::newRow("no settings") << QByteArray() << newer << true << 0 << QStringList()
                                 << QList<QUrl>();
    QTest::newRow("tips absent") << QByteArray("[Setting]\nLanguage=0\n") << newer << true << 0
                                 << QStringList() << QList<QUrl>();
    QTest::newRow("tips 0") << QByteArray("[Setting]\nUpdateTips=0\n") << newer << true << 0
                            << QStringList() << QList<QUrl>();
    QTest::newRow("tips 2") << QByteArray("[Setting]\nUpdateTips=2\n") << newer << true << 0
                            << QStringList() << QList<QUrl>();
    QTest::newRow("newer, Yes") << QByteArray("[Setting]\nUpdateTips=1\n") << newer << true << 1
                                << asked << page;
    QTest::newRow("newer, No") << QByteArray("[Setting]\nUpdateTips=1\n") << newer << false << 1
                               << asked << QList<QUrl>();
    QTest::newRow("same version") << QByteArray("[Setting]\nUpdateTips=1\n")
                                  << VersionFile("1.1.0.0", "https://example.com/get") << true << 1
                                  << QStringList() << QList<QUrl>();
    QTest::newRow("no URL") << QByteArray("[Setting]\nUpdateTips=1\n")
                            << VersionFile("1.1.0.1", QByteArray()) << true << 1 << QStringList()
                            << QList<QUrl>();
    QTest::newRow("no version") << QByteArray("[Setting]\nUpdateTips=1\n")
                                << VersionFile(QByteArray(), "https://example.com/get") << true << 1
                                << QStringList() << QList<QUrl>();
    QTest::newRow("javascript, Yes")
        << QByteArray("[Setting]\nUpdateTips=1\n") << VersionFile("1.1.0.1", "javascript:alert(1)")
        << true << 1 << asked << QList<QUrl>();
    QTest::newRow("binary") << QByteArray("[Setting]\nUpdateTips=1\n") << Noise(5000) << true << 1
                            << QStringList() << QList<QUrl>();
  }
  void startUpCheck() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(int, requests);
    QFETCH(QStringList, questions);
    QFETCH(QList<QUrl>, opened);
    // A null settings row writes no file. With the user's file removed in init, the window then
    // has no settings.
    if (!settings.isNull()) WriteFile("Setting.ini", settings);
    Serve(body);
    ScriptedUiServices ui;
    bool shownAtRequest = false;
    std::unique_ptr<CTolvarex_APDlg> window;
    // This runs when the request arrives, so shownAtRequest records whether the window was on
    // screen by then.
    server_->onRequest = [&] { shownAtRequest = window && window->isVisible(); };
    window = std::make_unique<CTolvarex_APDlg>(ui, nullptr, &GetBodyInfo, Environment());
    // Nothing is asked of the server before the window is on screen.
    QTest::qWait(50);
    QCOMPARE(server_->requests, 0);
    window->show();
    // Spins the event loop until the check reaches kDone or QTRY's default limit fails the case.
    QTRY_VERIFY(CheckDone(*window));
    QCOMPARE(server_->requests, requests);
    if (requests > 0) QVERIFY(shownAtRequest);
    QCOMPARE(ui.messages, questions);
    // The question waits in pendingYesNo until it is answered here, so opened_ can only be
    // compared after this line.
    if (!questions.isEmpty()) ui.AnswerPending(answer);
    QCOMPARE(opened_, opened);
    QVERIFY(!LocalCopyExists());
    QVERIFY(window->isEnabled());
  }

  // While the server takes its time, the window is up and takes input; the check ends by the
  // limit and says nothing.
  void startUpCheckLeavesTheWindowFree_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("endless headers") << static_cast<int>(VersionServer::Mode::kEndlessHeaders);
    QTest::newRow("gzip") << static_cast<int>(VersionServer::Mode::kGzip);
    QTest::newRow("trickle") << static_cast<int>(VersionServer::Mode::kTrickle);
  }
  void startUpCheckLeavesTheWindowFree() {
    QFETCH(int, mode);
    WriteFile("Setting.ini", "[Setting]\nUpdateTips=1\n");
    Serve(VersionFile("1.1.0.1", "https://example.com/get"),
          static_cast<VersionServer::Mode>(mode));
    UpdateEnvironment environment = Environment();
    environment.timeout = std::chrono::milliseconds(400);
    ScriptedUiServices ui;
    bool windowFreeAtRequest = false;
    std::unique_ptr<CTolvarex_APDlg> window;
    // Records, at the request, that the window is shown, enabled and has no override cursor, so
    // the check is not holding it.
    server_->onRequest = [&] {
      windowFreeAtRequest = window && window->isVisible() && window->isEnabled() &&
                            QApplication::overrideCursor() == nullptr;
    };
    window = Start(ui, environment);
    QVERIFY(CheckOf(*window) != nullptr);
    QTRY_COMPARE(server_->requests, 1);
    QVERIFY(windowFreeAtRequest);
    QVERIFY(CheckOf(*window)->StartedAfterShow());
    bool limitPassed = false;
    // Parented to the window, so the timer cannot fire once the window is destroyed.
    QTimer::singleShot(environment.timeout * 4, window.get(),
                       [&limitPassed] { limitPassed = true; });
    // Waits for whichever comes first; the next line requires that the check ended before the
    // limit.
    QTRY_VERIFY(CheckDone(*window) || limitPassed);
    QVERIFY(!limitPassed);
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(!LocalCopyExists());
  }

  // What the server sends is shown as it is: markup in the version is text in the question.
  void startUpQuestionShowsMarkupAsText() {
    const QByteArray markup =
        "<h1 style='color:red'>SECURITY ALERT</h1><a href='http://evil/'>fix</a>"
        "<table><tr><td>x</td></tr></table>";
    WriteFile("Setting.ini", "[Setting]\nUpdateTips=1\n");
    Serve(VersionFile(markup, "https://example.com/get"));
    // The real UI services are used here, so an actual QMessageBox appears and its text format can
    // be read.
    tolvarex::app::QtUiServices ui;
    auto window = Start(ui, Environment());
    QMessageBox* box = nullptr;
    // Polls until the question box exists and is visible; the assignment keeps the pointer for the
    // lines below.
    QTRY_VERIFY((box = window->findChild<QMessageBox*>()) != nullptr && box->isVisible());
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->text(), NewVersion(QString::fromLatin1(markup)));
    // Answering No closes the box and opens no page.
    box->button(QMessageBox::No)->click();
    QTRY_VERIFY(window->findChild<QMessageBox*>() == nullptr);
    QVERIFY(opened_.isEmpty());
    QVERIFY(CheckDone(*window));
  }

  void startUpCheckIsSilentWithoutAnswer_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("silent") << static_cast<int>(VersionServer::Mode::kSilent);
    QTest::newRow("dropped") << static_cast<int>(VersionServer::Mode::kDropMidAnswer);
  }
  void startUpCheckIsSilentWithoutAnswer() {
    QFETCH(int, mode);
    WriteFile("Setting.ini", "[Setting]\nUpdateTips=1\n");
    // The 4000 ';' after the file make the answer long enough that kDropMidAnswer can break it off
    // partway.
    Serve(VersionFile("1.1.0.1", "https://example.com/get") + QByteArray(4000, ';'),
          static_cast<VersionServer::Mode>(mode));
    UpdateEnvironment environment = Environment();
    environment.timeout = std::chrono::milliseconds(300);
    ScriptedUiServices ui;
    auto window = Start(ui, environment);
    QTRY_VERIFY(CheckDone(*window));
    QCOMPARE(server_->requests, 1);
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(opened_.isEmpty());
    QVERIFY(window->isEnabled());
    // Action "16" is the menu command that runs the update dialog; it must stay usable after a
    // silent failure.
    QCOMPARE(window->findChild<QAction*>("16")->isEnabled(), true);
  }

  // The window is built without show(), so no start-up check runs. The menu command runs the
  // dialog through the scripted services, and the script clicks Check, Download and the box before
  // rejecting.
  void menuCommandOpensTheDialog() {
    WriteFile("Setting.ini", "[Setting]\nLanguage=1\n");
    Serve(VersionFile("1.1.0.1", "https://example.com/get"));
    ScriptedUiServices ui;
    auto window = std::make_unique<CTolvarex_APDlg>(ui, nullptr, &GetBodyInfo, Environment());
    QCOMPARE(server_->requests, 0);
    QString shown;
    ui.dialogScript = [&](QDialog& dialog) {
      QVERIFY(qobject_cast<CAboutDlg*>(&dialog) != nullptr);
      QCOMPARE(Find<QPushButton>(dialog, 1216)->text(), QStringLiteral("检测"));
      Find<QPushButton>(dialog, 1216)->click();
      shown = MessageOf(dialog);
      Find<QPushButton>(dialog, 1218)->click();
      // The settings file has no UpdateTips, so the box starts unchecked, and this click sets the
      // value to 1 in ./Setting.ini.
      Find<QCheckBox>(dialog, 1220)->click();
      dialog.reject();
    };
    QAction* about = window->findChild<QAction*>("16");
    QVERIFY(about->isEnabled());
    about->trigger();
    QCOMPARE(ui.dialogsRun, 1);
    QCOMPARE(shown, QStringLiteral("有新版本(v1.1.0.1)\n 请点击下载进行更新"));
    QCOMPARE(opened_, QList<QUrl>{QUrl("https://example.com/get")});
    QCOMPARE(window->UpdateTips(), 1);
    QVERIFY(ReadFile("Setting.ini").contains("UpdateTips=1\n"));
    // The next start checks, and asks.
    window.reset();
    ScriptedUiServices next;
    auto again = Start(next, Environment());
    QTRY_VERIFY(CheckDone(*again));
    // The dialog's check made the first request, and the new start-up check made the second.
    QCOMPARE(server_->requests, 2);
    QCOMPARE(next.messages, QStringList{"有新版本(v1.1.0.1)\n 请点击下载进行更新"});
  }
};

// QTEST_MAIN creates the QApplication and runs each private slot in turn, with init before it and
// cleanup after it.
QTEST_MAIN(UpdateTest)
#include "update_test.moc"
